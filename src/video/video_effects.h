// A source's own colour and geometry effects (saturation, hue, intensity, contrast, channel gains,
// brightness, flips, zoom box and digital zoom), applied to its frame after the filters.
#pragma once
#include <opencv2/core/mat.hpp>

// The settings the effects read; each is skipped at its neutral value.
struct EffectSettings {
  double saturation = 1, hue = 1, intensity = 1;  // HSV factors
  double contrast = 0.5, brightness = 0.5;
  double gains[4] = {1, 1, 1, 1};  // channels 0..3
  int flip_horizontal = 0, flip_vertical = 0;
  int zoom_box_display = 0;
  int zoom_box_x = 0, zoom_box_y = 0, zoom_box_w = 0, zoom_box_h = 0;  // in main-window coordinates
  int image_sx = 0, image_sy = 0;                                      // the picture's origin there
  double display_width = 0, display_height = 0;
  double zoom = 1;          // digital zoom, 1..4
  int pan_x = 0, pan_y = 0;  // the main window's pan offset of the zoomed picture
};

// Buffers reused from frame to frame (one per source). After the zoom box the frame shares the pixels
// of `boxed`, which keeps its size from frame to frame.
struct EffectScratch {
  cv::Mat boxed;   // the enlarged zoom box
  cv::Mat zoomed;  // the enlarged picture of the digital zoom
};

// Steps in order: saturation, hue, intensity, contrast, channel gains, brightness, flips, zoom box,
// digital zoom. An empty or non-RGBA frame is left alone; a step whose library call fails is skipped.
// True when any step ran (the frame may have changed).
bool video_effects(cv::Mat& frame, const EffectSettings& settings, EffectScratch& scratch);

// The frame becomes the zoom box (moved by the picture's origin and cut at the frame's edges),
// enlarged with area interpolation to the display size. False when the box or the size is empty.
bool zoom_box_display(cv::Mat& frame, const EffectSettings& settings, EffectScratch& scratch);

// Enlarges the frame by `zoom` (area interpolation) and keeps a window of the frame's own size: centred,
// moved by the pan offset and held inside the enlarged picture. False when zoom is not above 1.
bool digital_zoom(cv::Mat& frame, double zoom, int pan_x, int pan_y, EffectScratch& scratch);
