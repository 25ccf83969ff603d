// Defaults of the window interface that sources use.
#include "sources/camera_host.h"

#include "video/text_expand.h"

ExpandContext CameraHost::TextContext() { return ExpandContext::Now(); }
