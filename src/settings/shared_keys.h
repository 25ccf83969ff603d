// Key texts that several record types of the settings files use: each text is written once, here.
#pragma once

namespace shared_key {
// Each constant is the exact key text in the settings files. Several tables use the same one:
// kWidth names both the source record's width and the sub-window record's width, and kLayer serves
// both sub-window and shape records. A change of spelling here changes every one of those file
// formats together.
inline constexpr const char* kImmediate = "Immediate";
inline constexpr const char* kImmediateCount = "immediate cnt";
inline constexpr const char* kDisplayWidth = "display width";
inline constexpr const char* kDisplayHeight = "display height";
inline constexpr const char* kRequestedW = "requested w";
inline constexpr const char* kRequestedH = "requested h";
inline constexpr const char* kFilterPluginName = "filter plugin name";
inline constexpr const char* kFilterPluginCount = "filter plugin cnt";
inline constexpr const char* kFlipHorizontal = "flip horizontal";
inline constexpr const char* kFlipVertical = "flip vertical";
inline constexpr const char* kFont = "font";
// Used both as a bound source key and as a kept shape key, so the two stay spelled alike.
inline constexpr const char* kFontSize = "font sz";
inline constexpr const char* kWidth = "width";
inline constexpr const char* kHeight = "height";
inline constexpr const char* kLayer = "layer";
inline constexpr const char* kName = "name";
inline constexpr const char* kNdiCapture = "ndi capture";
inline constexpr const char* kType = "type";
}  // namespace shared_key
