// Entry-point types of user plug-in libraries and of the optional outside libraries (HTML renderer,
// 3-D scene renderer, NDI runtime). These are our own declarations of the calls the program makes.
#pragma once
#include <cstdint>

extern "C" {
// Filter plug-in: changes width x height x channels pixels in place.
typedef void (*FilterFn)(int width, int height, int channels, unsigned char* pixels);
// Audio filter plug-in: changes one block of interleaved int16 samples in place.
typedef int (*AudioFilterFn)(int frames, int channels, int sample_count, int hz, int buffer_bytes,
                             int16_t* block, double volume);
// Transition plug-in: draws the transition between `from` and `to` at progress p (0..1) into `to`.
typedef void (*TransitionFn)(int width, int height, int channels, unsigned char* from,
                             unsigned char* to, double progress);
// Plug-in camera: returns a malloc'd picture (3 or 4 bytes per pixel, common channel order) or null.
typedef unsigned char* (*PseudoCameraFn)(char* name, int* width, int* height, int* bytes_per_pixel);
// Interface (FLTK) plug-in: called with the main window object each time the operator starts it.
typedef void (*FltkPluginFn)(void* main_window);
// Sees every main-window event first; non-zero consumes it. `window` is the FLTK window.
typedef int (*HandleEventsFn)(void* window, int event);
// Screen-capture plug-in.
typedef int (*InitCaptureFn)(void);
typedef unsigned char* (*CaptureFn)(int* width, int* height);
typedef void (*FinishCaptureFn)(void);

// HTML renderer. The page object starts with this header; `pixels` stays null until the first
// picture (width x height x 4 bytes, blue-green-red-alpha) is ready.
struct HtmlPage {
  unsigned char* volatile pixels;
  int width;
  int height;
};
typedef int (*InitializeCefFn)(int renderer, int argc, char** argv);
typedef void (*ShutdownCefFn)(void);
typedef HtmlPage* (*MakeHtmlWindowFn)(const char* location, const char* page_text, int background,
                                      const char* style, int width, int height);
typedef void (*DeleteHtmlFn)(HtmlPage* page);
typedef void (*GetImageCefFn)(HtmlPage* page);

// 3-D scene renderer.
typedef void* (*OsgOpenFn)(int flag, const char* file_name, int width, int height);
// Advances the scene to `time` seconds and hands out its picture (4 bytes per pixel).
typedef unsigned char* (*OsgSceneDataFn)(void* scene, double time, int* width, int* height);
typedef void (*OsgTransformFn)(void* node, double x, double y, double z);

// NDI runtime function table, as returned by the runtime's loader entry.
struct NdiApi {
  bool (*initialize)(void);
  void (*destroy)(void);
  // Further entries (finders, receivers, senders, PTZ) are appended by the NDI layer.
};
typedef const NdiApi* (*NdiLoadFn)(void);
}
