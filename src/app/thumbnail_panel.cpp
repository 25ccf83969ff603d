// Thumbnail panel widgets: thin views over the main window's source table.
#include <opencv2/imgproc.hpp>

#include "app/thumbnail_panel.h"

#include <FL/Fl.H>
#include <FL/Fl_Input.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cstdlib>

#include "app/my_win.h"
#include "app/v4l_pad.h"
#include "sources/camera.h"
#include "sources/media_player.h"
#include "sources/media_source.h"
#include "ui/color_chooser.h"
#include "ui/palette.h"
#include "ui/my_button.h"
#include "ui/interface_scale.h"
#include "ui/scale_widgets.h"

namespace {

// Every widget that uses these callbacks is made inside a ThumbGroup's constructor, so its direct
// parent is that group.
ThumbGroup* group_of(Fl_Widget* w) { return static_cast<ThumbGroup*>(w->parent()); }

void remove_cb(Fl_Widget* w, void*) {
  ThumbGroup* g = group_of(w);
  MyWin* window = g->window;
  // The group is hidden before the main window removes the slot's source.
  g->hide();
  window->RemoveCameraFromThumbnail(g->slot);
}

void alias_button_cb(Fl_Widget* w, void*) { group_of(w)->ShowAliasEditor(); }
void alias_input_cb(Fl_Widget* w, void*) { group_of(w)->FinishAliasEdit(); }

void place_cb(Fl_Widget* w, void*) {
  ThumbGroup* g = group_of(w);
  // Shift-click toggles the slot in the picture-in-picture list instead of placing the source.
  if (Fl::event_state(FL_SHIFT)) g->window->TogglePipListEntry(g->slot);
  else g->window->PlaceCamera(g->slot, -1, -1, false);
}

void recording_cb(Fl_Widget* w, void*) {
  ThumbGroup* g = group_of(w);
  g->window->ToggleRecordingFromThumbnail(g->slot);
}

// The colour choosers start at 200, 200, 200 and set the source's background or text colour.
void colour_cb(Fl_Widget* w, void* which) {
  ThumbGroup* g = group_of(w);
  Camera* c = g->window->Sources().At(g->slot);
  if (!c) return;
  // The text button registers `this` and the background button registers null, so any non-null
  // pointer means the text colour; alpha is always 255.
  const bool text = which != nullptr;
  int r = 200, gr = 200, b = 200;
  my_color_chooser(text ? "Text Color" : "Background Color", r, gr, b);
  g->window->SetSourceColour(g->slot, RgbaColor{r, gr, b, 255}, text);
}

// "Pause"/"Resume" (0) and "Mute"/"Unmute" (1) of a media source's player.
void media_cb(Fl_Widget* w, void* which) {
  ThumbGroup* g = group_of(w);
  Camera* c = g->window->Sources().At(g->slot);
  MediaPlayer* player = c ? media_player_of(*c) : nullptr;
  if (!player) return;
  // The pause button passes 0, which arrives as null; the mute button passes 1.
  if (which == nullptr) player->SetPaused(!player->Paused());
  else player->SetMuted(!player->Muted());
  // Relabels the buttons so they show "Resume"/"Unmute" for the new player state.
  g->UpdateButtons(c);
  g->window->redraw();
}

// "M" and "O" switch their own source's motion or object trigger; the display stays as it is.
void kind_cb(Fl_Widget* w, void* kind) {
  ThumbGroup* g = group_of(w);
  // The pointer carries kTriggerMotion or kTriggerObject, cast through intptr_t at registration.
  g->window->ToggleTriggerKind(g->slot, static_cast<int>(reinterpret_cast<intptr_t>(kind)));
}

void instrument_cb(Fl_Widget* w, void*) {
  ThumbGroup* g = group_of(w);
  g->window->ShowInstruments(g->slot);
}

// Sizes are interface units; VideoThumbnailGroup scales the whole tree to pixels after building
// it.
Fl_Button* small_button(int x, int y, const char* label, const char* tip) {
  auto* b = new MyButton(x, y, 16, 16, label);
  b->tooltip(tip);
  b->labelsize(9);
  b->box(FL_FLAT_BOX);
  b->color(kSlotDarkGray);
  b->labelcolor(kSlotForeground);
  return b;
}

}  // namespace

ThumbButton::ThumbButton(int x, int y, ThumbGroup* group)
    : Fl_Button(x, y, kThumbWidth, kThumbHeight), group_(group) {
  tooltip("Select to view this camera");
  box(FL_NO_BOX);
}

void ThumbButton::draw() {
  Camera* c = group_->window->Sources().At(group_->slot);
  // The panel background is drawn when the slot has no source, the source is off, or SetImage has
  // produced no picture yet.
  if (!c || !c->on || group_->image.empty()) {
    fl_rectf(x(), y(), w(), h(), kSlotBackground);
  } else {
    // Draws the RGB copy made by SetImage, at 3 bytes per pixel.
    fl_draw_image(group_->image.data(), x(), y(), group_->image_size.width, group_->image_size.height, 3);
  }
  if (c && c->recording) {
    // Fills the recording button's rectangle in red from inside the picture's own draw.
    fl_rectf(group_->recording_button->x(), group_->recording_button->y(), group_->recording_button->w(),
             group_->recording_button->h(), kSlotRed);
  }
  // A source the displayed one is linked to (it records with it) is outlined.
  const Camera* shown = group_->window->Sources().At(group_->window->DisplayedSlot());
  // `linked` holds slot numbers; the displayed source itself is never outlined.
  if (shown && shown != c &&
      std::find(shown->linked.begin(), shown->linked.end(), group_->slot) != shown->linked.end()) {
    fl_color(kSlotCyan);
    fl_rect(x(), y(), w(), h());
  }
}

int ThumbButton::handle(int event) {
  MyWin* window = group_->window;
  switch (event) {
    case FL_ENTER:
      // No preview while a thumbnail is being dragged; leaving always clears the preview with -1.
      if (!window->DraggingThumbnail()) window->PreviewInPip(group_->slot);
      return 1;
    case FL_LEAVE:
      window->PreviewInPip(-1);
      return 1;
    case FL_PUSH:
      if (Fl::event_button() == FL_RIGHT_MOUSE) {
        window->ToggleCompanion(group_->slot);
        return 1;
      }
      // Root coordinates, so the drag threshold does not depend on where the window is.
      press_x_ = Fl::event_x_root();
      press_y_ = Fl::event_y_root();
      dragging_ = false;
      return 1;
    case FL_DRAG:
      // A drag starts only after more than 5 px of travel on either axis. For example, a press at
      // (100, 100) and a move to (104, 106) starts it on the y axis.
      if (!dragging_ && (std::abs(Fl::event_x_root() - press_x_) > 5 || std::abs(Fl::event_y_root() - press_y_) > 5)) {
        dragging_ = true;
        window->StartThumbnailDrag(group_->slot);
      }
      // Turns the root position into coordinates inside the main window.
      if (dragging_) window->MoveThumbnailDrag(Fl::event_x_root() - window->x_root(), Fl::event_y_root() - window->y_root());
      return 1;
    case FL_RELEASE:
      if (Fl::event_button() == FL_RIGHT_MOUSE) return 1;
      if (dragging_) {
        dragging_ = false;
        window->EndThumbnailDrag();
      } else if (Fl::event_inside(this)) {
        window->DisplayCamera(group_->slot);  // the thumbnail click
      }
      return 1;
    default:
      return Fl_Button::handle(event);
  }
}

// Positions are interface units. Several buttons share a spot: M, I, B and Pause at y+20, and O, T
// and Mute at y+38. UpdateButtons shows only those that fit the source's kind. The alias button
// and the alias input also share a rectangle, and only one of them is visible at a time.
ThumbGroup::ThumbGroup(int x, int y, int slot_index, MyWin* owner)
    : Fl_Group(x, y, kThumbGroupWidth, kThumbGroupHeight), slot(slot_index), window(owner) {
  box(FL_NO_BOX);
  name_repeated_group(this, "Thumbnail " + std::to_string(slot_index));
  picture = new ThumbButton(x + 2, y + 2, this);
  alias_button = new MyButton(x + 2, y + 90, kThumbWidth, 20);
  alias_button->tooltip("Edit the camera alias");
  alias_button->box(FL_FLAT_BOX);
  alias_button->color(kSlotBackground);
  alias_button->labelcolor(kSlotForeground);
  alias_button->labelsize(12);
  alias_button->callback(alias_button_cb);
  alias_input = new Fl_Input(x + 2, y + 90, kThumbWidth, 20);
  alias_input->tooltip("Edit the camera alias");
  // The callback runs on Enter even when the text did not change, so the editor always closes.
  alias_input->when(FL_WHEN_ENTER_KEY_ALWAYS);
  alias_input->callback(alias_input_cb);
  alias_input->hide();
  remove_button = small_button(x + 4, y + 4, "X", "Remove the camera");
  remove_button->callback(remove_cb);
  place_button = small_button(x + 20, y + 4, "@>", "Place the camera on the currently viewed video");
  place_button->callback(place_cb);
  recording_button = small_button(x + 157, y + 2, "R", "Record indicator and button");
  recording_button->callback(recording_cb);
  motion_button = small_button(x + 157, y + 20, "M", "Detecting motion");
  motion_button->callback(kind_cb, reinterpret_cast<void*>(static_cast<intptr_t>(kTriggerMotion)));
  objects_button = small_button(x + 157, y + 38, "O", "Detect and recognize objects");
  objects_button->callback(kind_cb, reinterpret_cast<void*>(static_cast<intptr_t>(kTriggerObject)));
  instrument_button = small_button(x + 157, y + 20, "I", "Instrument this camera for use with OSG");
  instrument_button->callback(instrument_cb);
  background_button = small_button(x + 157, y + 20, "B", "Set the background color");
  background_button->callback(colour_cb, nullptr);
  text_button = small_button(x + 157, y + 38, "T", "Set the text color");
  text_button->callback(colour_cb, this);
  pause_button = small_button(x + 157, y + 20, "Pause", "Pause an AV camera");
  pause_button->callback(media_cb, reinterpret_cast<void*>(0));
  mute_button = small_button(x + 157, y + 38, "Mute", "Muta an A/V camera");
  mute_button->callback(media_cb, reinterpret_cast<void*>(1));
  v4l_pad = new V4lPad(x + 176, y + 2, this);
  end();
}

// Hides every optional button first, then shows only those the kind allows. A null source leaves
// them all hidden and keeps the old alias label.
void ThumbGroup::UpdateButtons(Camera* source) {
  for (Fl_Button* b : {motion_button, objects_button, instrument_button, background_button, text_button,
                       pause_button, mute_button}) {
    b->hide();
  }
  v4l_pad->hide();
  if (!source) return;
  // FLTK keeps the label pointer without copying it, so the string lives in the member.
  alias_label_ = source->alias;
  alias_button->label(alias_label_.c_str());
  const int k = static_cast<int>(source->kind);
  // Text kinds also count as having no motion. For them, background and text colour buttons are
  // shown instead of M and O.
  const bool textual = k == 1 || k == 2 || (k >= 18 && k <= 21);
  const bool no_motion = textual || k == 4 || k == 5 || k == 17;
  if (!no_motion) {
    motion_button->show();
    // The object button only ever appears together with the motion button.
    if (window->ObjectsOffered()) objects_button->show();
  }
  // A kind that is on is marked.
  motion_button->color(source->detection.trigger_kinds & kTriggerMotion ? kSlotRed : kSlotDarkGray);
  objects_button->color(source->detection.trigger_kinds & kTriggerObject ? kSlotRed : kSlotDarkGray);
  if (source->kind == SourceKind::Scene3D) instrument_button->show();
  if (source->kind == SourceKind::StillImage || source->kind == SourceKind::Blank) background_button->show();
  if (textual) {
    background_button->show();
    text_button->show();
  }
  if (source->kind == SourceKind::Media) {
    const MediaPlayer* player = media_player_of(*source);
    pause_button->label(player && player->Paused() ? "Resume" : "Pause");
    mute_button->label(player && player->Muted() ? "Unmute" : "Mute");
    pause_button->show();
    mute_button->show();
  }
  // The node is asked only for capture devices, and the capability only when the focus reads.
  if (source->kind == SourceKind::Capture && source->V4L_Test() && source->V4L_Test2()) v4l_pad->show();
}

void ThumbGroup::SetImage(Camera* source) {
  // Any other frame type leaves the previous image in place.
  if (!source || source->frame.empty() || source->frame.type() != CV_8UC4) return;
  // At the size the picture button has on the screen (the interface scale's).
  image_size = cv::Size(picture->w(), picture->h());
  image.resize(static_cast<size_t>(image_size.area()) * 3);
  // `out` wraps `image`. It already has the size and type cvtColor produces, so the conversion
  // writes straight into the buffer. For example, a 200 x 100 picture needs 60000 bytes.
  cv::Mat out(image_size, CV_8UC3, image.data());
  cv::resize(source->frame, thumb_rgba_, image_size, 0, 0, cv::INTER_AREA);
  cv::cvtColor(thumb_rgba_, out, cv::COLOR_RGBA2RGB);
  picture->redraw();
}

void ThumbGroup::ShowAliasEditor() {
  // Starts from the alias that UpdateButtons last read from the source.
  alias_input->value(alias_label_.c_str());
  alias_button->hide();
  alias_input->show();
  alias_input->take_focus();
}

void ThumbGroup::FinishAliasEdit() {
  window->SetSourceAlias(slot, alias_input->value());
  alias_input->hide();
  alias_button->show();
  // Reloads the label from the source, so the button shows what was actually stored.
  UpdateButtons(window->Sources().At(slot));
}

void ThumbGroup::draw() {
  Fl_Group::draw();
  // The displayed source's group is outlined in the highlight colour, the companion's in blue.
  if (slot == window->DisplayedSlot()) {
    fl_color(kSlotHighlight);
    // The outline leaves out the bottom 19 units of the group.
    fl_rect(x(), y(), w(), h() - ui_px(19));
  } else if (slot == window->CompanionSlot()) {
    fl_color(kSlotBlue);
    fl_rect(x(), y(), w(), h() - ui_px(19));
  }
}

VideoThumbnailGroup::VideoThumbnailGroup(int x, int y, MyWin* owner)
    : Fl_Group(x, y, kThumbPanelWidth, kThumbPanelHeight), window_(owner) {
  box(FL_NO_BOX);
  for (int i = 0; i < static_cast<int>(groups.size()); ++i) {
    // Each group starts stacked in its row modulo the visible count and hidden; Layout decides
    // what is shown.
    groups[i] = new ThumbGroup(x, y + kThumbGroupHeight * (i % kThumbsShown), i, owner);
    groups[i]->hide();
  }
  end();
  scale_widget_tree(this);  // built in interface units
}

void VideoThumbnailGroup::Layout() {
  const int count = window_->Sources().Count();
  // Keeps first_shown within 0 to count-1, or 0 when there are no sources. For example, 12 with 10
  // sources becomes 9.
  if (first_shown > count - 1) first_shown = count > 0 ? count - 1 : 0;
  if (first_shown < 0) first_shown = 0;
  for (int i = 0; i < static_cast<int>(groups.size()); ++i) {
    ThumbGroup* g = groups[i];
    const int row = i - first_shown;
    // Only slots that have a source and fall in the visible rows are shown; all others are hidden.
    if (i >= count || row < 0 || row >= kThumbsShown) {
      if (g->visible()) g->hide();
      continue;
    }
    const int gy = y() + ui_px(kThumbGroupHeight) * row;
    // Moves and shows a group only when it differs, so that unchanged groups are not touched.
    if (g->x() != x() || g->y() != gy) g->position(x(), gy);
    if (!g->visible()) g->show();
  }
}

void VideoThumbnailGroup::ScrollToDisplayed() {
  const int displayed = window_->DisplayedSlot();
  // When the displayed slot is below the visible rows, the view jumps so it is near the bottom and
  // moves down at least one row. For example, with first_shown 0 and slot 7, first_shown becomes
  // 3.
  if (displayed >= first_shown + kThumbsShown) first_shown = std::max(displayed - 4, first_shown + 1);
  else if (displayed < first_shown) first_shown = displayed;
  Layout();
}

void VideoThumbnailGroup::UpdateAllButtons() {
  for (int i = 0; i < static_cast<int>(groups.size()); ++i) groups[i]->UpdateButtons(window_->Sources().At(i));
}

void VideoThumbnailGroup::draw() {
  Fl_Group::draw();
  int on = 0;
  for (int i = 0; i < window_->Sources().Count(); ++i) {
    Camera* c = window_->Sources().At(i);
    on += c && c->on;
  }
  // With six or more sources on, a highlight bar is drawn 15 units below the last visible row.
  if (on >= 6) {
    const int shown = std::min(kThumbsShown, window_->Sources().Count() - first_shown);
    fl_rectf(x(), y() + ui_px(kThumbGroupHeight) * shown + ui_px(15), ui_px(260), ui_px(10), kSlotHighlight);
  }
}

int VideoThumbnailGroup::handle(int event) {
  switch (event) {
    case FL_MOUSEWHEEL:
      if (!Fl::event_inside(this)) return 0;
      // Each wheel step scrolls one row, down to at most count-1 and up to at least 0.
      if (Fl::event_dy() > 0) first_shown = std::min(first_shown + 1, std::max(0, window_->Sources().Count() - 1));
      else if (Fl::event_dy() < 0) first_shown = std::max(first_shown - 1, 0);
      Layout();
      window_->redraw();
      return 1;
    case FL_PUSH:
      // A child gets the press first; only an unclaimed press starts moving the panel.
      if (Fl_Group::handle(event)) return 1;
      drag_.Start(*this);  // a press on the background starts moving the panel
      return 1;
    case FL_DRAG:
      // When no panel drag is in progress, the drag goes to the children.
      if (!drag_.Move(*this, *window_)) return Fl_Group::handle(event);
      Layout();
      window_->redraw();
      return 1;
    case FL_RELEASE:
      // A release that ends a panel drag is consumed; otherwise it goes to the children.
      if (drag_.End()) return 1;
      return Fl_Group::handle(event);
    default:
      return Fl_Group::handle(event);
  }
}
