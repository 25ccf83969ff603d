// Loading of the optional outside libraries with dlopen; absent libraries are not an error.
#include "plugins/outside_libraries.h"

#include <dlfcn.h>

namespace {

template <typename Fn>
Fn symbol(void* handle, const char* name) {
  // The result is null when the name is missing from the library.
  return reinterpret_cast<Fn>(dlsym(handle, name));
}

}  // namespace

OutsideLibraries& outside_libraries() {
  // A function-local static, so there is one instance, made on the first call.
  static OutsideLibraries libraries;
  return libraries;
}

void OutsideLibraries::LoadHtmlRenderer(const char* library, int argc, char** argv) {
  // RTLD_NOW resolves every undefined symbol when the library is opened, so an incomplete library
  // fails here rather than at a later call. On failure every function pointer stays as it was.
  html_handle = dlopen(library, RTLD_NOW);
  if (!html_handle) return;
  initialize_cef = symbol<InitializeCefFn>(html_handle, "initialize_cef");
  shutdown_cef = symbol<ShutdownCefFn>(html_handle, "shutdown_cef");
  make_html_window = symbol<MakeHtmlWindowFn>(html_handle, "MakeHTMLWindow");
  delete_html = symbol<DeleteHtmlFn>(html_handle, "delete_html");
  get_image_cef = symbol<GetImageCefFn>(html_handle, "get_image_cef");
  // Only initialize_cef must be present for the renderer to start; the other pointers may each be
  // null.
  if (initialize_cef) initialize_cef(1, argc, argv);
}

void OutsideLibraries::LoadSceneRenderer(const char* library) {
  osg_handle = dlopen(library, RTLD_NOW);
  if (!osg_handle) return;
  osg_get_scene_data = symbol<OsgSceneDataFn>(osg_handle, "OSG_get_scene_data");
  osg_translate = symbol<OsgTransformFn>(osg_handle, "OSG_Translate");
  osg_rotate = symbol<OsgTransformFn>(osg_handle, "OSG_Rotate");
  osg_scale = symbol<OsgTransformFn>(osg_handle, "OSG_Scale");
  osg_open = symbol<OsgOpenFn>(osg_handle, "OSG_open_osg");
  // Enabled only when four of the functions are found; OSG_get_scene_data is not required.
  osg_enabled = osg_translate && osg_rotate && osg_scale && osg_open;
}

// Returns true when the library is absent or unusable. It returns false only when initialize()
// reports failure.
bool OutsideLibraries::LoadNdi(const char* library) {
  ndi_handle = dlopen(library, RTLD_LAZY);
  if (!ndi_handle) return true;
  auto load = symbol<NdiLoadFn>(ndi_handle, "NDIlib_v3_load");
  if (!load) {
    // Without the load function the library is useless, so its handle is closed at once.
    dlclose(ndi_handle);
    ndi_handle = nullptr;
    return true;
  }
  ndi = load();
  // Here the handle stays open and only ndi is dropped.
  if (!ndi || !ndi->initialize) {
    ndi = nullptr;
    return true;
  }
  ndi_initialized = ndi->initialize();
  return ndi_initialized;
}

void OutsideLibraries::DestroyNdi() {
  // destroy runs only after a successful initialize, and ndi_initialized is reset so a second call
  // does nothing.
  if (ndi && ndi_initialized && ndi->destroy) ndi->destroy();
  ndi_initialized = false;
}

void OutsideLibraries::Unload() {
  // ndi is dropped before its library's handle is closed.
  ndi = nullptr;
  if (ndi_handle) dlclose(ndi_handle);
  ndi_handle = nullptr;
  // The renderer goes last; its handle stays open because its threads may still be winding down.
  if (shutdown_cef) shutdown_cef();
  // Nulled so a second Unload does not call shutdown_cef again.
  shutdown_cef = nullptr;
}
