// The optional outside libraries opened at start: the HTML renderer, the 3-D scene renderer and the
// NDI runtime. None is required; a missing one only removes its feature.
#pragma once
#include <string>

#include "plugins/plugin_api.h"

struct OutsideLibraries {
  void* html_handle = nullptr;
  InitializeCefFn initialize_cef = nullptr;
  ShutdownCefFn shutdown_cef = nullptr;
  MakeHtmlWindowFn make_html_window = nullptr;
  DeleteHtmlFn delete_html = nullptr;
  GetImageCefFn get_image_cef = nullptr;

  void* osg_handle = nullptr;
  OsgSceneDataFn osg_get_scene_data = nullptr;
  OsgTransformFn osg_translate = nullptr, osg_rotate = nullptr, osg_scale = nullptr;
  OsgOpenFn osg_open = nullptr;
  bool osg_enabled = false;

  void* ndi_handle = nullptr;
  const NdiApi* ndi = nullptr;
  bool ndi_initialized = false;

  // Opens the HTML renderer and calls initialize_cef(1, argc, argv) when all entries resolve.
  void LoadHtmlRenderer(const char* library, int argc, char** argv);
  void LoadSceneRenderer(const char* library);
  // Returns false only when the runtime loaded but its initialise entry failed.
  bool LoadNdi(const char* library);
  bool HtmlAvailable() const { return make_html_window && delete_html && get_image_cef; }

  // Calls the NDI destroy entry when NDI was initialised.
  void DestroyNdi();
  // Closes the NDI library, then shuts the HTML renderer down last of all.
  void Unload();
};

OutsideLibraries& outside_libraries();
