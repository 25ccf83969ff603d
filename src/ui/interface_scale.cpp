// Interface scale holder.
#include "ui/interface_scale.h"

namespace {
double g_scale = 1.0;
}

double interface_scale() { return g_scale; }
void set_interface_scale(double scale) { g_scale = scale > 0 ? scale : 1.0; }
double auto_interface_scale(int physical_height) {
  return physical_height > 0 ? physical_height / 1080.0 : 1.0;
}
