// What a camera can do (its turning limits, zoom range and top speeds), kept per camera model in a
// small file beside the program and measured on the camera the first time the model is seen.
#pragma once
#include <functional>
#include <string>

#include "ptz/visca_protocol.h"

class ViscaLink;

struct PtzCameraRecord {
  visca::CameraInfo info;
  int address = 0;  // 0: no camera in this slot
  int pan_limit = 0, tilt_up_limit = 0, tilt_down_limit = 0, zoom_max = 0;
  int max_pan_speed = 24, max_tilt_speed = 20;
};

// "VISCA_CAMERA_<vendor>_<model>.specs", both in lower-case hexadecimal.
std::string specs_file_name(int vendor, int model);
// Six lines of one decimal integer each; false (the record unchanged) for anything else. The top
// speeds are brought into 20 to 24.
bool parse_specs_text(const std::string& text, PtzCameraRecord* record);
std::string specs_text(const PtzCameraRecord& record);

// Reads the camera's model, then its file in `dir`, or measures the camera (drives to each limit,
// about 30 s with the real waits) and writes the file (a temporary file renamed, only once every
// reading succeeded). `wait_ms` waits for the camera to move; `progress` tells what is measured.
// False when the camera could not be asked (the record keeps its defaults).
bool visca_specs(ViscaLink* link, int camera, PtzCameraRecord* record, const std::string& dir,
                 const std::function<void(int ms)>& wait_ms, const std::function<void(const std::string&)>& progress);
