// The main window's compositing: the transition between displayed sources, pictures-in-picture
// (embedded in the output or on the screen), the grid of all sources, the displayed picture, and
// the region commands of the rubber-band menu.
#include <opencv2/imgcodecs.hpp>
#include "video/area_resize.h"  // OpenCV core, before any X11 header
#include "video/cubic_resize.h"
#include "video/frame_fingerprint.h"
#include <opencv2/imgproc.hpp>

#include <FL/Fl.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/my_win.h"
#include "common/clock.h"
#include "plugins/cmdline_plugins.h"
#include "sources/camera.h"
#include "ui/color_chooser.h"
#include "ui/palette.h"
#include "ui/standalone_window.h"
#include "video/quick_text.h"
#include "video/text_edit_window.h"

namespace {

// Draws an RGBA picture on the screen (FLTK takes the first three bytes of each pixel as red, green,
// blue); the picture must be continuous.
void draw_rgba(const cv::Mat& picture, int x, int y) {
  if (picture.empty() || picture.type() != CV_8UC4 || !picture.isContinuous()) return;
  fl_draw_image(picture.data, x, y, picture.cols, picture.rows, 4);
}

}  // namespace

bool MyWin::RunTransition(Camera& camera) {
  if (!settings_.single_stream || transition_.from < 0) return false;
  // Only the arriving picture changes, once per cycle: the other sources of the same size are left alone.
  if (sources_.At(sources_.displayed) != &camera) return false;
  Camera* from = sources_.FindById(transition_.from);
  if (!from || from == &camera) {
    transition_.from = -1;
    transition_.p = 0;
    return false;
  }
  TransitionFn plugin = transition_choice_.plugin ? transition_choice_.plugin : command_line_plugins().transition;
  return transition_step(transition_, camera.frame, from->frame, plugin, cycle_number_);
}

void MyWin::SourceRemoved(int source_id) {
  standalone_.erase(source_id);  // it would draw a frame that is gone
  PtzSourceRemoved(source_id);
  DetectionSourceRemoved(source_id);
  region_commands_.purge_source(source_id);
  ForgetProcessingWindows(source_id);
  if (transition_.from == source_id) {
    transition_.from = -1;
    transition_.p = 0;
  }
}

void MyWin::DrawRegionText(Camera& camera, int slot) {
  auto found = region_texts_.find(slot);
  if (found == region_texts_.end() || !found->second.widget || !camera.Cairo()) return;
  RegionText& text = found->second;
  const MiscCopy* command = region_commands_.at(slot);
  if (!command) return;
  // The input lies over the region as the picture is shown; the text follows it into the frame.
  text.widget->resize(picture_x_ + command->x, picture_y_ + command->y, std::max(command->w, 20),
                      std::max(command->h, 20));
  if (picture_w_ > 0 && !text.widget->visible()) text.widget->show();
  // The same environment as every other text of the operator's: "[image=]", "[pipe=]", "%frame"...
  TextEnvironment environment = camera.TextEnvironmentFor(camera.frame);
  text.widget->Draw(camera.Cairo(), picture_x_, picture_y_, TextContext(), environment);
}

void MyWin::SyncRegionTexts() {
  for (auto it = region_texts_.begin(); it != region_texts_.end();) {
    const MiscCopy* command = region_commands_.at(it->first);
    if (command && command->kind == kTextRegion) {
      ++it;
      continue;
    }
    // The command is gone: so are its input and, when it was being edited, the editing window's hold on it.
    if (text_edit_window_ && text_edit_window_->settings() == &it->second.settings) {
      text_edit_window_->set_settings(nullptr);
      text_edit_window_->hide();
    }
    if (it->second.widget) {
      remove(it->second.widget);
      Fl::delete_widget(it->second.widget);
    }
    it = region_texts_.erase(it);
  }
}

void MyWin::AddRegionText(int slot) {
  MiscCopy* command = region_commands_.at(slot);
  if (!command || command->kind != kTextRegion) return;
  RegionText& text = region_texts_[slot];
  text.settings.text = command->text;
  begin();
  text.widget = new QuickText(picture_x_ + command->x, picture_y_ + command->y, std::max(command->w, 20),
                              std::max(command->h, 20), &text.settings);
  end();
  text.widget->on_change([this, slot]() {
    auto found = region_texts_.find(slot);
    MiscCopy* c = region_commands_.at(slot);
    if (found != region_texts_.end() && c) c->text = found->second.settings.text;
    redraw();
  });
}

QuickText* MyWin::RegionTextInput(int slot) const {
  auto found = region_texts_.find(slot);
  return found == region_texts_.end() ? nullptr : found->second.widget;
}

bool MyWin::EditRegionText() {
  const int slot = region_commands_.selected_command;
  auto found = region_texts_.find(slot);
  if (found == region_texts_.end()) return false;
  if (!text_edit_window_) text_edit_window_ = std::make_unique<TextEditWindow>();
  text_edit_window_->set_settings(&found->second.settings);
  QuickText* widget = found->second.widget;
  text_edit_window_->on_change([this, widget]() {
    if (widget) widget->reflect();
    redraw();
  });
  text_edit_window_->show();
  return true;
}

void MyWin::DrawEmbeddedPIP() {
  Camera* shown = sources_.At(sources_.displayed);
  if (!shown || shown->frame.empty() || shown->frame.type() != CV_8UC4) return;
  const cv::Scalar outline(pip_settings_.red, pip_settings_.green, pip_settings_.blue);
  if (settings_.multipip == 0) {
    Camera* pip = sources_.FindById(shown->pip_source_id);
    if (!pip || pip == shown || !pip->on) return;
    pip->Capture(0);
    if (pip->frame.empty()) return;
    cv::Rect place;
    if (!place_main_pip(shown->frame.size(), pip->frame.size(), pip_settings_, place)) return;
    draw_embedded_pip(shown->frame, pip->frame, place, outline, pip_scratch_);
    shown->MarkDrawn();
    return;
  }
  int n = 0;
  for (const Pip& item : shown->pips.slots) {
    if (item.empty()) continue;
    Camera* pip = sources_.FindById(item.source_id);
    const int index = n++;
    if (!pip || pip == shown) continue;
    pip->Capture(0);
    if (pip->frame.empty()) continue;
    draw_pip_list_item(shown->frame, pip->frame, settings_.multipip, index, pip_settings_, pip_scratch_);
    shown->MarkDrawn();
  }
}

bool MyWin::TogglePipListEntry(int slot) {
  Camera* source = sources_.At(slot);
  Camera* shown = sources_.At(sources_.displayed);
  if (!source || !shown || source == shown) return false;
  shown->AddPIPByCamera(source);  // a source already in the list leaves it
  redraw();
  return true;
}

void MyWin::DrawPIP() {
  Camera* shown = sources_.At(sources_.displayed);
  if (!shown) return;
  Camera* pip = sources_.FindById(shown->pip_source_id);
  if (!pip || pip == shown || !pip->on) return;
  pip->Capture(0);
  if (pip->frame.empty() || pip->frame.type() != CV_8UC4) return;
  const int pw = pip->frame.cols / 2, ph = pip->frame.rows / 2;
  if (pw < 1 || ph < 1) return;
  cv::resize(pip->frame, pip_picture_, cv::Size(pw, ph), 0, 0, cv::INTER_LINEAR);
  const int x = w() - pw - 50, y = h() - ph - 50;
  draw_rgba(pip_picture_, x, y);
  fl_color(shown->highlight ? 70 : 69);
  fl_rect(x, y, pw, ph);
}

void MyWin::DrawPIPsAfter() {
  Camera* shown = sources_.At(sources_.displayed);
  if (!shown) return;
  int n = 0;
  for (const Pip& item : shown->pips.slots) {
    if (item.empty()) continue;
    Camera* pip = sources_.FindById(item.source_id);
    const int index = n++;
    if (!pip || pip == shown) continue;
    pip->Capture(0);
    if (pip->frame.empty() || pip->frame.type() != CV_8UC4) continue;
    const cv::Size size = pip_size(pip->frame.size(), pip_settings_.size);
    if (size.width < 1 || size.height < 1) continue;
    cv::resize(pip->frame, pip_picture_, size, 0, 0, cv::INTER_LINEAR);
    // Stacked along the chosen side of the window, as the embedded list is in the frame, so that
    // each stays visible.
    const cv::Point at = pip_list_position(settings_.multipip, index, size.width, size.height, w(), h());
    const int x = at.x, y = at.y;
    draw_rgba(pip_picture_, x, y);
    fl_color(shown->highlight ? 70 : 69);
    fl_rect(x, y, size.width, size.height);
  }
}

void MyWin::SplitScreen() {
  const int n = sources_.Count();
  split_tiles_ = split_tiles(n, cv::Size(w(), h()));
  split_slots_.clear();
  int drawn = 0;
  for (int i = 0; i < n; ++i) {
    Camera* c = sources_.At(i);
    if (!c) {
      split_reporter_.report(i, SplitSlotState::kNoPicture);
      continue;
    }
    if (!c->on || c->frame.empty() || c->frame.type() != CV_8UC4) {
      split_reporter_.report(i, c->on ? SplitSlotState::kNoPicture : SplitSlotState::kNotRunning);
      continue;
    }
    split_reporter_.report(i, SplitSlotState::kShown);
    if (drawn >= static_cast<int>(split_tiles_.size())) break;
    const cv::Rect tile = split_tiles_[drawn++];
    split_slots_.push_back(i);
    // The frame already carries the source's flips: a tile shows what the source shows.
    cv::resize(c->frame, split_tile_, tile.size(), 0, 0, cv::INTER_LINEAR);
    draw_rgba(split_tile_, tile.x, tile.y);
    const SplitBoxes boxes = split_boxes(tile);
    fl_color(70);
    fl_rect(boxes.close.x, boxes.close.y, boxes.close.width, boxes.close.height);
    fl_line(boxes.close.x, boxes.close.y, boxes.close.x + boxes.close.width - 1, boxes.close.y + boxes.close.height - 1);
    fl_line(boxes.close.x + boxes.close.width - 1, boxes.close.y, boxes.close.x, boxes.close.y + boxes.close.height - 1);
    fl_rect(boxes.record.x, boxes.record.y, boxes.record.width, boxes.record.height);
    if (c->recording) {
      fl_rectf(boxes.recording_mark.x, boxes.recording_mark.y, boxes.recording_mark.width,
               boxes.recording_mark.height, 72);
    }
  }
}

void MyWin::DisplayOutput(Camera* camera, const cv::Mat& frame, Camera* other) {
  if (!display_video || !camera) return;
  // With motion debug, a motion-triggered source shows its grey picture blended with the movement.
  const cv::Mat& picture = other ? other->frame : MotionDebugPicture(*camera, frame);
  if (picture.empty() || picture.type() != CV_8UC4) return;
  const double display_w = camera->display_width > 0 ? camera->display_width : picture.cols;
  const double display_h = camera->display_height > 0 ? camera->display_height : picture.rows;
  // A scale of 0 is the choice to fit the display size into the window.
  const double scale = image_display_scale > 0 ? image_display_scale
                                               : std::min(static_cast<double>(w()) / display_w,
                                                          static_cast<double>(h()) / display_h);
  DisplayPlacement place =
      display_placement(display_w, display_h, scale, cv::Size(w(), h()), cv::Point(fixed_picture_x, fixed_picture_y));
  // A display larger than the output in both directions shows an output-sized picture centred in it,
  // unscaled (a larger frame, of which the output is a part, fills the display).
  if (!other && picture.cols == OutputWidth() && picture.rows == OutputHeight())
    place = output_in_display(place, display_w, display_h, OutputWidth(), OutputHeight(), scale);
  const int dw = place.rect.width, dh = place.rect.height;
  if (dw < 1 || dh < 1) return;
  picture_x_ = place.rect.x;
  picture_y_ = place.rect.y;
  picture_w_ = dw;
  picture_h_ = dh;
  if (!other) {
    camera->image_sx = picture_x_;
    camera->image_sy = picture_y_;
  }
  const bool same = dw == picture.cols && dh == picture.rows;
  // The source's own picture was fingerprinted this cycle; another one (split view) is read here.
  uint64_t fingerprint = 0;
  if (!same) {
    const Camera* owner = other ? other : camera;
    fingerprint = owner->fingerprint_cycle == cycle_number_ && owner->frame.data == picture.data
                      ? owner->fingerprint
                      : frame_fingerprint(picture);
  }
  // Area averaging to shrink, bicubic to enlarge, optionally into the X server's channel order.
  const bool ours = place.interpolation == cv::INTER_AREA || place.interpolation == cv::INTER_CUBIC;
  const auto scale_into = [&](cv::Mat& out, bool server_order) {
    if (place.interpolation == cv::INTER_CUBIC) {
      if (!display_cubic_) display_cubic_ = std::make_unique<CubicResizer>();
      cubic_resize(picture, out, cv::Size(dw, dh), *display_cubic_, server_order);
    } else {
      if (!display_area_) display_area_ = std::make_unique<AreaResizer>();
      area_resize(picture, out, cv::Size(dw, dh), *display_area_, AreaKernel::fastest, server_order);
    }
  };
  cv::Mat target = blit_.Buffer(dw, dh);
  if (!same && !target.empty() && ours) {
    // Scaled straight into the X image; an unchanged picture is already there from the cycle before.
    const int noted = DisplayCache::kScaledIntoImage + place.interpolation;
    if (!display_cache_.Holds(fingerprint, noted) || target.data != blit_filled_ || target.size() != blit_filled_size_) {
      scale_into(target, true);
      display_cache_.Remember(fingerprint, noted);
    }
    blit_filled_ = target.data;
    blit_filled_size_ = target.size();
    blit_.Put(picture_x_, picture_y_);
    return;
  }
  const bool held =
      !same && display_cache_.Holds(fingerprint, display_scaled_.size() == cv::Size(dw, dh) ? place.interpolation : -1);
  if (!same && !held) {
    // The frame cycle runs faster than most sources deliver: an unchanged picture keeps its scaled copy.
    if (ours) scale_into(display_scaled_, false);
    else cv::resize(picture, display_scaled_, cv::Size(dw, dh), 0, 0, place.interpolation);
    display_cache_.Remember(fingerprint, place.interpolation);
  }
  const cv::Mat& shown = same ? picture : display_scaled_;
  if (!target.empty()) {
    // Straight into the X image, in the server's blue-green-red order; an unchanged scaled picture is
    // already there from the cycle before.
    if (!held || target.data != blit_filled_ || target.size() != blit_filled_size_)
      cv::cvtColor(shown, target, cv::COLOR_RGBA2BGRA);
    blit_filled_ = same ? nullptr : target.data;
    blit_filled_size_ = target.size();
    blit_.Put(picture_x_, picture_y_);
    return;
  }
  display_buffer_.resize(static_cast<size_t>(dw) * dh * 4);
  cv::Mat copy(dh, dw, CV_8UC4, display_buffer_.data());
  shown.copyTo(copy);
  fl_draw_image(display_buffer_.data(), picture_x_, picture_y_, dw, dh, 4);
}

int MyWin::AddMiscCopy(int kind, Camera* source, int x, int y, int w, int h, const cv::Scalar& colour) {
  if (!source || source->frame.empty()) return -1;
  const int slot = region_commands_.add(kind, source->id, x, y, w, h, source->frame, colour);
  // A live copy needs its source's picture on every cycle.
  if (kind == kDynamicCopy) source->copy_source = 1;
  return slot;
}

void MyWin::MiscPaste(int x, int y) {
  Camera* shown = sources_.At(sources_.displayed);
  if (shown) region_commands_.paste(shown->id, x, y);
}

bool MyWin::CopyRegionToClipboard(int x, int y, int w, int h) {
  Camera* shown = sources_.At(sources_.displayed);
  if (!shown || shown->frame.empty()) return false;
  // The region ends at most at the last column and row.
  w = std::min(w, shown->frame.cols - x);
  h = std::min(h, shown->frame.rows - y);
  cv::Mat region, rgb;
  if (crop_frame(shown->frame, region, x, y, w, h) != 0) return false;
  cv::cvtColor(region, rgb, cv::COLOR_RGBA2RGB);
  Fl::copy_image(rgb.data, rgb.cols, rgb.rows, 1);
  return true;
}

bool MyWin::SaveRegion(const std::string& file, int x, int y, int w, int h) {
  Camera* shown = sources_.At(sources_.displayed);
  if (!shown || shown->frame.empty() || file.empty()) return false;
  cv::Mat region, bgra;
  if (crop_frame(shown->frame, region, x, y, w, h) != 0) return false;
  cv::cvtColor(region, bgra, cv::COLOR_RGBA2BGRA);
  try {
    if (cv::imwrite(file, bgra)) return true;
  } catch (const cv::Exception& e) {
    std::fprintf(stderr, "Error: %s\n", e.what());
  }
  SetErrorMessage("Cannot Save Image", 3);
  return false;
}

bool MyWin::LoadRegion(const std::string& file, int x, int y) {
  Camera* shown = sources_.At(sources_.displayed);
  if (!shown || file.empty()) return false;
  cv::Mat picture = cv::imread(file, cv::IMREAD_UNCHANGED), rgba;
  if (picture.empty() || picture.depth() != CV_8U || (picture.channels() != 3 && picture.channels() != 4)) {
    SetErrorMessage("Cannot Load Image", 3);
    return false;
  }
  cv::cvtColor(picture, rgba, picture.channels() == 3 ? cv::COLOR_BGR2RGBA : cv::COLOR_BGRA2RGBA);
  region_commands_.add_picture(shown->id, x, y, rgba);
  MiscPaste(-1, -1);
  return true;
}

bool MyWin::RegionMenuAction(const std::string& label, int x, int y, int w, int h) {
  Camera* shown = sources_.At(sources_.displayed);
  if (!shown) return false;
  struct Kinded {
    const char* label;
    int kind;
  };
  static const Kinded kinds[] = {{"Dynamic Copy", kDynamicCopy}, {"Static Copy", kStaticCopy},
                                 {"Cut Out", kCutOut},           {"Crop", kCropRegion},
                                 {"Magnify", kMagnify},          {"Rectangle", kRectangleRegion},
                                 {"Border", kBorder},            {"Text", kTextRegion}};
  for (const Kinded& k : kinds) {
    if (label != k.label) continue;
    const int slot = AddMiscCopy(k.kind, shown, x, y, w, h, cv::Scalar(128, 128, 128, 255));
    if (slot >= 0 && k.kind == kTextRegion) AddRegionText(slot);
    return slot >= 0;
  }
  if (label == "Fill") {
    int r = 128, g = 128, b = 128, a = 255;
    if (ask_color) ask_color("Fill Color", r, g, b, a);
    return AddMiscCopy(kFillRegion, shown, x, y, w, h, cv::Scalar(r, g, b, a)) >= 0;
  }
  if (label == "Copy to Clipboard") return CopyRegionToClipboard(x, y, w, h);
  if (label == "Save" || label == "Load") {
    const std::string file = ask_file ? ask_file("Image File", "*", "./", false) : std::string();
    if (file.empty()) return false;
    return label == "Save" ? SaveRegion(file, x, y, w, h) : LoadRegion(file, x, y);
  }
  if (label == "Paste") {
    MiscPaste(-1, -1);
    return true;
  }
  if (label == "Paste from Clipboard") {
    clipboard_paste_at_ = cv::Point(x, y);
    Fl::paste(*this, 1, Fl::clipboard_image);
    return true;
  }
  if (label == "Select All") {
    region_selection = cv::Rect(shown->image_sx, shown->image_sy, shown->width, shown->height);
    return true;
  }
  if (label == "Remove") return region_commands_.remove_selected();
  if (label == "Remove All") return region_commands_.remove_all_of_source(shown->id) > 0;
  if (label == "Clear Rubberband Commands") {
    for (int id : region_commands_.clear_all()) {
      if (Camera* c = sources_.FindById(id)) c->copy_source = 0;
    }
    return true;
  }
  if (label == "Edit Text") return EditRegionText();
  if (label == "Move" || label == "Resize") {
    region_commands_.resize = label == "Resize";
    return true;
  }
  return false;
}

int MyWin::HandlePaste() {
  const char* type = Fl::event_clipboard_type();
  if (!type || std::strcmp(type, Fl::clipboard_image) != 0 || !Fl::event_clipboard()) {
    PasteRefused("the clipboard holds no picture");
    return 1;
  }
  auto* image = static_cast<Fl_RGB_Image*>(Fl::event_clipboard());
  // The toolkit leaves the type and picture of the last paste in place when it hands over text it
  // holds itself: both are cleared, so that a later text paste is never taken for this picture.
  Fl::e_clipboard_data = nullptr;
  Fl::e_clipboard_type = Fl::clipboard_plain_text;
  if (!clipboard_changed_) {
    // The same picture again: the region commands are pasted where asked.
    delete image;
    MiscPaste(clipboard_paste_at_.x, clipboard_paste_at_.y);
    redraw();
    return 1;
  }
  if (image && image->d() >= 3 && image->data() && image->data()[0]) {
    if (image->w() > kMaxPastedSide || image->h() > kMaxPastedSide) {
      PasteRefused("the picture is larger than " + std::to_string(kMaxPastedSide) + " pixels a side");
    } else {
      const int line = image->ld() ? image->ld() : image->w() * image->d();
      std::vector<unsigned char> packed(static_cast<size_t>(image->w()) * image->h() * image->d());
      for (int y = 0; y < image->h(); ++y)
        std::memcpy(&packed[static_cast<size_t>(y) * image->w() * image->d()],
                    reinterpret_cast<const unsigned char*>(image->data()[0]) + static_cast<size_t>(y) * line,
                    static_cast<size_t>(image->w()) * image->d());
      if (PasteClipboardImage(packed.data(), image->w(), image->h(), image->d())) clipboard_changed_ = false;
    }
  }
  delete image;
  return 1;
}

void MyWin::PasteRefused(const std::string& why) {
  std::fprintf(stderr, "Warning: Paste: %s\n", why.c_str());
  SetErrorMessage("Paste: " + why, 3);
  redraw();
}

bool MyWin::PasteClipboardImage(const unsigned char* pixels, int width, int height, int depth) {
  Camera* shown = sources_.At(sources_.displayed);
  if (!shown || !pixels || width <= 0 || height <= 0 || (depth != 3 && depth != 4)) return false;
  if (width > kMaxPastedSide || height > kMaxPastedSide) {
    PasteRefused("the picture is larger than " + std::to_string(kMaxPastedSide) + " pixels a side");
    return false;
  }
  const cv::Mat picture(height, width, depth == 3 ? CV_8UC3 : CV_8UC4, const_cast<unsigned char*>(pixels));
  cv::Mat rgba;
  if (depth == 3) cv::cvtColor(picture, rgba, cv::COLOR_RGB2RGBA);
  else picture.copyTo(rgba);
  region_commands_.add_picture(shown->id, std::max(0, clipboard_paste_at_.x), std::max(0, clipboard_paste_at_.y), rgba);
  MiscPaste(-1, -1);
  redraw();
  return true;
}

bool MyWin::PushToSelectColors(Camera* camera, int x, int y, int button, const ColorEntry& settings) {
  if (!camera) return false;
  if (button == FL_RIGHT_MOUSE) return camera->color_table.remove_newest();
  if (button != FL_LEFT_MOUSE || picture_w_ <= 0 || picture_h_ <= 0 || camera->frame.empty()) return false;
  // Window position to picture position, through the scale the picture is shown at.
  const int px = static_cast<int>((x - picture_x_) * static_cast<double>(camera->frame.cols) / picture_w_);
  const int py = static_cast<int>((y - picture_y_) * static_cast<double>(camera->frame.rows) / picture_h_);
  const int width = camera->width > 0 ? camera->width : camera->frame.cols;
  const int height = camera->height > 0 ? camera->height : camera->frame.rows;
  return pick_color(camera->color_table, camera->frame, px, py, width, height, settings);
}
