// The capture step of a source: the interval gate, acquisition by kind, conversion to RGBA and the
// processing chain, run once per frame cycle.
#include <opencv2/imgproc.hpp>

#include <cstdio>

#include "common/clock.h"
#include "plugins/cmdline_plugins.h"
#include "sources/camera.h"
#include "plugins/outside_libraries.h"
#include "sources/camera_host.h"
#include "sources/media_decoder.h"
#include "sources/source_table.h"
#include "video/cairo_paint.h"
#include "video/region_commands.h"
#include "video/timestamp.h"

void Camera::Capture(int acquire_only) {
  // Asked for again while its own capture runs (a source that shows itself through others): the
  // current frame is used as it is.
  if (in_capture_) return;
  // Asked for again in the same frame cycle (by a derived source, a picture-in-picture or a
  // sub-window): this cycle's result stands.
  const long long cycle = host_->CycleNumber();
  if (cycle >= 0 && cycle == captured_cycle_ && !acquire_only) return;
  in_capture_ = true;
  const bool was_clean = frame_is_clean_;
  was_clean_ = was_clean;
  frame_is_clean_ = false;

  const int64_t now = monotonic_us();
  if (first_capture_us_ == 0) first_capture_us_ = now;

  const bool due = last_acquire_us_ < 0 || now - last_acquire_us_ >= static_cast<int64_t>(capture_interval * 1e6);
  if (due) {
    last_acquire_us_ = now;
    new_frame = 1;
    // Pictures of their own (still, blank, vector) come first, even when a device opened them.
    AcquireFn acquire = source_kind_rules(kind).acquire;
    const bool own_picture =
        kind == SourceKind::StillImage || kind == SourceKind::Blank || kind == SourceKind::Vector;
    const bool device = CaptureOpen() || ndi_capture;
    if (frozen && !device && !clean_frame.empty()) {
      // A frozen generated or derived source stands on its last picture, as a frozen device does.
      clean_frame.copyTo(frame);
    } else if (acquire && own_picture) {
      acquire(*this);
    } else if (device) {
      AcquireFromDevice(was_clean);
    } else if (acquire) {
      acquire(*this);
    } else if (kind == SourceKind::Capture) {
      if (HasCapture()) {
        std::fprintf(stderr, "Error: Image is closed.\n");
        BecomeTextSource("Error: Camera closed unexpectedly.");
      } else {
        std::fprintf(stderr, "Error: Camera cap is NULL.\n");
        BecomeTextSource("Error: Camera capture device is NULL.");
        device_ = std::make_shared<CaptureDevice>();
      }
    } else if (!clean_frame.empty()) {
      clean_frame.copyTo(frame);
    }
  } else if (!clean_frame.empty()) {
    // Held back by the interval: start again from the clean frame so that effects never compound.
    clean_frame.copyTo(frame);
  }

  if (!acquire_only) {
    ProcessingChain();
    captured_cycle_ = cycle;
  }
  in_capture_ = false;
}

void Camera::AcquireFromDevice(bool was_clean) {
  if (device_->state.load() == 0 && !thread_.joinable()) {
    device_->state = 1;
    device_->grab_pause_us = grab_pause_us;
    try {
      thread_ = std::thread(capture_loop, device_);
    } catch (const std::system_error&) {
      std::fprintf(stderr, "Error: Cannot create a new thread.\n");
    }
    // Give the device up to a second for its first picture, and not a moment more than it needs.
    for (int waited = 0; waited < 1000 && !device_->HasNewest(); waited += 5) sleep_us(5000);
  }
  if (!taken_picture_) {
    taken_picture_ = std::make_unique<MediaPicture>();
    rgba_converter_ = std::make_unique<RgbaConverter>();
  }
  bool rgba = false;
  bool fresh = device_->Take(taken_, &rgba, taken_picture_.get());
  if (fresh && !taken_picture_->empty()) {
    // A decoded picture is converted only now that it is taken; one that cannot be is passed over.
    fresh = !frozen && !muted && rgba_converter_->Convert(*taken_picture_, taken_);
    if (!fresh) taken_.release();  // never mistaken for a picture later
    rgba = true;
    taken_picture_->clear();
  }

  if (frozen) {
    if (clean_frame.empty() || clean_picture_ == 0) {
      frame.create(host_->PreferredHeight(), host_->PreferredWidth(), CV_8UC4);
      frame.setTo(cv::Scalar(0, 0, 0, 255));
    } else {
      clean_frame.copyTo(frame);
      frame_is_clean_ = true;
    }
    return;
  }
  if (muted) {
    frame.create(host_->PreferredHeight(), host_->PreferredWidth(), CV_8UC4);
    frame.setTo(cv::Scalar(0, 0, 0, 255));
    return;
  }
  if (taken_.empty() && clean_frame.empty()) {
    // Nothing arrived yet: a slow camera or stream is still starting. Its thread keeps grabbing, and
    // the source shows the disrupted-signal picture until the first picture comes.
    if (!IsMediaFile()) {
      if (waiting_frame_.empty())
        make_disrupted_frame(waiting_frame_, device_->width > 0 ? device_->width : host_->PreferredWidth(),
                             device_->height > 0 ? device_->height : host_->PreferredHeight());
      cv::cvtColor(waiting_frame_, frame, cv::COLOR_BGRA2RGBA);
    }
    return;
  }
  // Without a fresh frame the chain starts again from the clean frame, so that effects never compound.
  // A frame that nothing drew on since the last capture step still holds the clean picture.
  if (!fresh && !clean_frame.empty()) {
    const bool holds_clean = was_clean && frame.size() == clean_frame.size() && frame.type() == clean_frame.type();
    if (!holds_clean) clean_frame.copyTo(frame);
    frame_is_clean_ = clean_picture_ != 0;
    return;
  }
  if (fresh && rgba && taken_.type() == CV_8UC4) {
    // Already RGBA: the picture becomes the clean frame as it is, and the old clean buffer is reused
    // for a later picture.
    std::swap(taken_, clean_frame);
    clean_frame.copyTo(frame);
    ++clean_picture_;
    frame_is_clean_ = true;
    return;
  }
  frame_is_clean_ = ConvertIntoFrame(taken_);
}

bool Camera::ConvertIntoFrame(const cv::Mat& source) {
  switch (source.channels()) {
    case 4: cv::cvtColor(source, frame, cv::COLOR_BGRA2RGBA); break;
    case 3: cv::cvtColor(source, frame, cv::COLOR_BGR2RGBA); break;
    case 1: cv::cvtColor(source, frame, cv::COLOR_GRAY2RGBA); break;
    case 2: {  // grey with alpha, as pictures may be stored
      frame.create(source.size(), CV_8UC4);
      const int from_to[] = {0, 0, 0, 1, 0, 2, 1, 3};
      cv::mixChannels(&source, 1, &frame, 1, from_to, 4);
      break;
    }
    default:
      // Everything downstream draws on 4 channels: keep the previous frame rather than this one.
      std::fprintf(stderr, "Error: Unusable color depth: %d\n", source.channels());
      return false;
  }
  frame.copyTo(clean_frame);
  ++clean_picture_;
  return true;
}

void Camera::ProcessingChain() {
  // Whatever draws on the frame clears `frame_is_clean_`; a step at its neutral settings keeps it.
  bool drew = false;
  // Plug-ins see the frame first: the source's own, then the ones loaded at start-up.
  if (!frame.empty() && frame.type() == CV_8UC4) {
    for (const auto& plugin : filter_plugins) {
      if (plugin.second) drew = true, plugin.second(frame.cols, frame.rows, 4, frame.data);
    }
    for (FilterFn filter : command_line_plugins().filter_functions) {
      if (filter) drew = true, filter(frame.cols, frame.rows, 4, frame.data);
    }
  }
  if (frame.empty() || capture_effects != 1) {
    if (drew) frame_is_clean_ = false;
    return;
  }

  if (!filters.empty()) drew = true;
  RunFilters();

  const bool fitted = host_->FrameScaling() == 1 || host_->CropScaling() == 1;
  try {
    if (width > 0 && height > 0 && !fitted && (frame.cols != width || frame.rows != height)) {
      drew = true;
      cv::resize(frame, scaled_, cv::Size(width, height), 0, 0, cv::INTER_LINEAR);
      std::swap(frame, scaled_);
    }
    if (capture_scaling != 1.0 && capture_scaling > 0) {
      const int w = static_cast<int>(frame.cols * capture_scaling), h = static_cast<int>(frame.rows * capture_scaling);
      if (w > 0 && h > 0 && w <= 16384 && h <= 16384) {
        drew = true;
        cv::resize(frame, scaled_, cv::Size(w, h), 0, 0, cv::INTER_LINEAR);
        std::swap(frame, scaled_);
      }
    }
  } catch (const cv::Exception& e) {
    std::fprintf(stderr, "Error: resizing failed: %s\n", e.what());
  }
  if (fitted) {
    orig_width = frame.cols;
    orig_height = frame.rows;
    const int W = host_->OutputWidth(), H = host_->OutputHeight();
    if (!frame_fit_is_identity(frame.size(), W, H, host_->CropScaling(), forced_aspect_x, forced_aspect_y))
      drew = true;
    frame_image(frame, frame, W, H, host_->FrameScaling(), host_->CropScaling(), forced_aspect_x, forced_aspect_y,
                fit, fit_scratch_);
  }
  if (frame.empty()) {
    frame_is_clean_ = false;
    return;
  }

  if (VideoEffects()) drew = true;
  host_->FrameForDetection(*this);
  SetCairo();
  // Overlays by layer: sub-windows, then (on the same layer) annotations.
  for (int layer = 0; layer < kSubWindowLayers; ++layer) {
    if (!layer_visible[layer]) continue;
    for (const auto& window : sub_windows) {
      if (!window || window->layer != layer || window->buttonize) continue;
      Camera* shown = host_->Sources().FindById(window->source_id);
      if (!shown || shown == this) continue;
      shown->Capture(0);
      if (shown->frame.empty()) continue;
      drew = true;
      const cv::Scalar outline(shown->text_color.r, shown->text_color.g, shown->text_color.b, shown->text_color.a);
      draw_sub_window(frame, cairo_, shown->frame, *window, outline, sub_window_scratch_);
    }
  }
  if (color_table.count() > 0) drew = true;
  ColorIt();
  const RegionCommands* region_list = host_->RegionCommandList();
  if (region_list && !region_list->slots.empty()) drew = true;
  MiscCopyCommands();
  if (!shapes.empty()) drew = true;
  DrawShapes();
  const TimestampSettings* stamp = host_->Timestamp();
  if (stamp && stamp->on) {
    drew = true;
    SetCairo();
    TimestampFrame();
  }
  if (drew) frame_is_clean_ = false;
  host_->FrameProcessed(*this);
}

void Camera::RunFilters() {
  if (frame.empty()) return;
  FilterRunResult result;
  if (!filters.empty()) {
    FilterContext context;
    context.frame_of = [this](const std::string& name) -> const cv::Mat* {
      Camera* other = host_->Sources().FindByAlias(name);
      return other && !other->frame.empty() ? &other->frame : nullptr;
    };
    result = run_filters(frame, filters, context, filter_scratch_);
  }
  if (result.cropped) {
    // The crop decides the size while it is in effect; the size before it comes back afterwards.
    if (pre_crop_width_ < 0) {
      pre_crop_width_ = width;
      pre_crop_height_ = height;
    }
    width = result.width;
    height = result.height;
  } else if (pre_crop_width_ >= 0) {
    width = pre_crop_width_;
    height = pre_crop_height_;
    pre_crop_width_ = pre_crop_height_ = -1;
  }
}

bool Camera::VideoEffects() {
  if (frame.empty()) return false;
  effects.image_sx = image_sx;
  effects.image_sy = image_sy;
  effects.display_width = display_width;
  effects.display_height = display_height;
  effects.pan_x = host_->PanX();
  effects.pan_y = host_->PanY();
  const bool ran = video_effects(frame, effects, effect_scratch_);
  const bool blended = host_->RunTransition(*this);
  return ran || blended;
}

void Camera::ZoomBoxDisplay() {
  effects.image_sx = image_sx;
  effects.image_sy = image_sy;
  effects.display_width = display_width;
  effects.display_height = display_height;
  zoom_box_display(frame, effects, effect_scratch_);
}

void Camera::ColorIt() {
  if (color_table.count() == 0 || frame.empty()) return;
  flush_target(cairo_);
  color_it(frame, color_table, color_scratch_);
  mark_target_dirty(cairo_);
}

void Camera::MiscCopyCommands() {
  RegionCommands* list = host_->RegionCommandList();
  if (!list || list->slots.empty() || frame.empty()) return;
  SetCairo();
  flush_target(cairo_);
  // Text commands are drawn in their place in the list, through this source's own context (made anew
  // when a command before gave the frame new memory).
  const auto draw_text = [this](int slot) {
    SetCairo();
    mark_target_dirty(cairo_);
    host_->DrawRegionText(*this, slot);
    flush_target(cairo_);
  };
  const RegionPassResult result = apply_region_commands(*list, id, frame, cairo_, host_->OutputWidth(),
                                                        host_->OutputHeight(), region_scratch_, draw_text);
  mark_target_dirty(cairo_);
  if (result.frame_replaced) SetCairo();
}

void Camera::DrawShapes() {
  if (shapes.empty() || frame.empty()) return;
  SetCairo();
  flush_target(cairo_);
  draw_shapes(frame, cairo_, shapes);
  flush_target(cairo_);
}

void Camera::RunInstruments() {
  if (instruments.empty()) return;
  InstrumentCalls calls;
  const OutsideLibraries& outside = outside_libraries();
  auto bind = [](OsgTransformFn fn) -> std::function<void(const std::string&, double, double, double)> {
    if (!fn) return nullptr;
    return [fn](const std::string& node, double x, double y, double z) {
      fn(const_cast<char*>(node.c_str()), x, y, z);
    };
  };
  if (outside.osg_enabled) {
    calls.translate = bind(outside.osg_translate);
    calls.rotate = bind(outside.osg_rotate);
    calls.scale = bind(outside.osg_scale);
  }
  run_instruments(instruments, calls);
}
