// Creating a source into a table (the acceptance rule), and removing sources with everything derived
// from them. Independent of the user interface so that it can be tested headless.
#pragma once
#include <string>

#include "sources/camera.h"

class CameraHost;
class SourceTable;

// Creates a source and appends it to the host's table when it is accepted; null otherwise (the caller
// reports "Cannot Open Camera"). The alias is `alias` when given, else the one the address gave,
// else one made from the address.
Camera* setup_camera(CameraHost& host, const std::string& address, const std::string& alias, int width,
                     int height, int font_size, const std::string& font_name, const RgbaColor& background,
                     const RgbaColor& text_color, int chroma_color);

// True when some source's path names the same file as `path` (through symbolic links and relative
// parts); locations that are not files never match.
bool scan_for_duplicate_paths(const SourceTable& table, const std::string& path);

// Whether a freshly created source is kept.
bool source_accepted(const Camera& camera);

// Deletes the source and every source derived from it, then closes the gaps. With null: deletes every
// source that is not derived from another.
void remove_camera(SourceTable& table, Camera* camera);
// Deletes the source in `slot` (not the last remaining source); the later ones move down.
void remove_source(SourceTable& table, int slot);
// Deletes a source that is no longer in the table; nothing keeps pointing at it.
void delete_source(SourceTable& table, Camera* camera);
