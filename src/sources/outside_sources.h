// Sources whose pictures come from code outside the program: the pseudo camera and plug-in cameras,
// the HTML renderer and the 3-D scene renderer.
#pragma once
#include <string>
#include <vector>

#include "plugins/plugin_api.h"
#include "sources/source_feed.h"

class Camera;
struct PluginEntry;
namespace cv {
class Mat;
}

// The camera function a "plugin://" name means: "camera_" is put in front unless the name starts
// with it; of the registry entries with exactly that name, the last whose library has the symbol wins.
// Null when none does; `*function_name` gets the full name either way.
PseudoCameraFn resolve_plugin_camera_name(const std::vector<PluginEntry>& cameras, const std::string& name,
                                          std::string* function_name);

// A picture handed out by outside code, made a frame: sides 1..16384 and 3 or 4 bytes per pixel, 3 get
// alpha 255; false (frame unchanged) otherwise. `bgra` when it comes blue-green-red-alpha.
bool take_outside_picture(const unsigned char* pixels, int width, int height, int bytes_per_pixel, bool bgra,
                          cv::Mat& frame);

bool create_pseudo_camera_source(Camera& camera);
bool create_plugin_camera_source(Camera& camera);
void acquire_camera_function(Camera& camera);  // pseudo and plug-in cameras

bool create_html_source(Camera& camera);
void acquire_html(Camera& camera);
bool create_scene_source(Camera& camera);
void acquire_scene(Camera& camera);

// "html://", "http://", "https://" and "html source://" addresses: what goes to the renderer.
struct HtmlRequest {
  std::string location, page_text, style;
};
// False when the address has no location or page text.
bool html_request_of(const std::string& scheme, const std::string& path, HtmlRequest* request);
