// Transitions window: the picture table below names each built-in button's kind, picture and tooltip;
// the marker is a frame drawn behind the chosen button.
#include "output/transitions_window.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_PNG_Image.H>
#include <FL/fl_draw.H>

#include <cstdint>

#include "ui/palette.h"
#include "video/transition.h"
#include "ui/my_button.h"
#include "ui/scale_widgets.h"

namespace {

struct BuiltIn {
  int kind;
  const char* picture;
  const char* tooltip;
  const char* text;  // shown when the picture is missing
};

// The order fixes each button's grid cell and the index kind_button() uses: kind_buttons_[i]
// belongs to kBuiltIns[i].
const BuiltIn kBuiltIns[] = {
    {kTransitionNone, "transition_none.png", "Abruptly transition from camera to camera", "None"},
    {kTransitionBlend, "transition_blend.png", "Dissolve images from one camera into the next", "Blend"},
    {kTransitionFadeToBlack, "transition_2black.png", "Fade to black", "To black"},
    {kTransitionWipeLeftToRight, "transition_wipe_l2r.png", "Wipe from left to right", "Wipe L-R"},
    {kTransitionWipeRightToLeft, "transition_wipe_r2l.png", "Wipe from right to left", "Wipe R-L"},
    {kTransitionWipeTopToBottom, "transition_wipe_t2b.png", "Wipe from the top to the bottom", "Wipe T-B"},
    {kTransitionWipeBottomToTop, "transition_wipe_b2t.png", "Wipe from the bottom to the top", "Wipe B-T"},
};

constexpr int kMargin = 10;
constexpr int kGap = 6;
constexpr int kMarkerWidth = 3;

// A thick frame in the highlight colour around the chosen button.
class Marker : public Fl_Box {
 public:
  Marker() : Fl_Box(0, 0, 1, 1) { color(kSlotHighlight); }
  // Draws kMarkerWidth nested one-pixel rectangles, each inset one pixel more, giving a frame
  // three pixels thick.
  void draw() override {
    fl_color(color());
    for (int i = 0; i < kMarkerWidth; ++i) fl_rect(x() + i, y() + i, w() - 2 * i, h() - 2 * i);
  }
};

// Cells fill rows of kColumns left to right: cell 8 is column 1, row 1, at x = 10 + 90 = 100 and y
// = 10 + 58 = 68.
int cell_x(int i) { return kMargin + (i % TransitionsWindow::kColumns) * (TransitionsWindow::kButtonWidth + kGap); }
int cell_y(int i) { return kMargin + (i / TransitionsWindow::kColumns) * (TransitionsWindow::kButtonHeight + kGap); }

}  // namespace

// The width holds seven buttons, six gaps and two margins, 20 + 588 + 36 = 644; the height is set
// below once the rows are known.
TransitionsWindow::TransitionsWindow(TransitionChoice* choice, TransitionState* state,
                                     std::vector<NamedTransition> plugins, std::string ini_file,
                                     std::string image_dir)
    : Fl_Double_Window(2 * kMargin + kColumns * kButtonWidth + (kColumns - 1) * kGap, 100, "Transitions"),
      choice_(choice),
      state_(state),
      plugins_(std::move(plugins)),
      ini_file_(std::move(ini_file)) {
  color(kSlotBackground);
  marker_ = new Marker();  // first child, so the buttons are drawn over it
  const int builtins = static_cast<int>(sizeof kBuiltIns / sizeof kBuiltIns[0]);
  for (int i = 0; i < builtins; ++i) {
    const BuiltIn& b = kBuiltIns[i];
    Fl_Button* button = new MyButton(cell_x(i), cell_y(i), kButtonWidth, kButtonHeight);
    button->tooltip(b.tooltip);
    Fl_PNG_Image* picture = new Fl_PNG_Image((image_dir + "/" + b.picture).c_str());
    // A picture that fails to load is deleted at once and the button shows text; only loaded
    // pictures go into images_ for the destructor.
    if (picture->fail()) {
      delete picture;
      button->label(b.text);
    } else {
      images_.push_back(picture);
      button->image(picture);
    }
    button->callback([](Fl_Widget* w, void* kind) {
      // The kind travels as the user-data pointer; window() gives the TransitionsWindow the button
      // belongs to.
      static_cast<TransitionsWindow*>(w->window())->Select(static_cast<int>(reinterpret_cast<intptr_t>(kind)));
    }, reinterpret_cast<void*>(static_cast<intptr_t>(b.kind)));
    kind_buttons_.push_back(button);
  }
  for (size_t p = 0; p < plugins_.size(); ++p) {
    // Plug-in buttons continue the grid after the built-ins, so the first plug-in takes cell 7,
    // the start of the second row.
    const int i = builtins + static_cast<int>(p);
    Fl_Button* button = new MyButton(cell_x(i), cell_y(i), kButtonWidth, kButtonHeight);
    const std::string& name = plugins_[p].name;
    // Drops the 11-character prefix; copy_label keeps its own copy because the substring is a
    // temporary.
    button->copy_label(name.compare(0, 11, "transition_") == 0 ? name.substr(11).c_str() : name.c_str());
    button->align(FL_ALIGN_INSIDE | FL_ALIGN_WRAP | FL_ALIGN_CLIP);
    button->tooltip("A custom transition");
    button->callback([](Fl_Widget* w, void* index) {
      static_cast<TransitionsWindow*>(w->window())->Select(kTransitionPlugin,
                                                          static_cast<int>(reinterpret_cast<intptr_t>(index)));
    }, reinterpret_cast<void*>(static_cast<intptr_t>(p)));
    plugin_buttons_.push_back(button);
  }
  const int cells = builtins + static_cast<int>(plugins_.size());
  // The close button sits one margin below the last row: with no plug-ins, cell 6 is in row 0, so
  // close_y = 10 + 52 + 10 = 72 and the window becomes 107 high.
  const int close_y = cell_y(cells - 1) + kButtonHeight + kMargin;
  close_ = new MyButton(w() - kMargin - 80, close_y, 80, 25, "Close");
  close_->tooltip("Close the window and apply any changes");
  close_->callback([](Fl_Widget* w, void*) { w->window()->hide(); });
  end();
  size(w(), close_y + 25 + kMargin);
  scale_widget_tree(this);
  // Marks the choice passed in, which may already have been loaded from the file.
  MoveMarker();
}

TransitionsWindow::~TransitionsWindow() {
  // The pictures are detached before they are deleted, since the buttons are destroyed later, by
  // the base class.
  for (Fl_Button* b : kind_buttons_) b->image(nullptr);
  for (Fl_Image* image : images_) delete image;
}

Fl_Button* TransitionsWindow::kind_button(int kind) const {
  for (size_t i = 0; i < kind_buttons_.size(); ++i)
    if (kBuiltIns[i].kind == kind) return kind_buttons_[i];
  return nullptr;
}

void TransitionsWindow::Select(int kind, int plugin) {
  if (kind == kTransitionPlugin) {
    // An out-of-range plug-in number changes nothing.
    if (plugin < 0 || plugin >= static_cast<int>(plugins_.size())) return;
    choice_->kind = kTransitionPlugin;
    choice_->plugin_name = plugins_[plugin].name;
    choice_->plugin = plugins_[plugin].fn;
  } else {
    // So does a kind without a button in the table.
    if (!kind_button(kind)) return;
    *choice_ = TransitionChoice{};
    choice_->kind = kind;
  }
  // A transition already running finishes as it began; the next change of source uses the new kind.
  state_->kind = choice_->kind;
  // A failed save is only reported; the choice still applies.
  save_transition_choice(ini_file_, *choice_);
  MoveMarker();
  if (on_change_) on_change_();
}

void TransitionsWindow::MoveMarker() {
  Fl_Button* chosen = nullptr;
  if (choice_->kind == kTransitionPlugin) {
    for (size_t p = 0; p < plugins_.size(); ++p)
      if (plugins_[p].name == choice_->plugin_name) chosen = plugin_buttons_[p];
  } else {
    chosen = kind_button(choice_->kind);
  }
  // A plug-in choice with no collected function has no button, so the marker is hidden.
  if (!chosen) {
    marker_->hide();
  } else {
    // The marker reaches four pixels past each button edge: three for the frame and one of space.
    const int m = kMarkerWidth + 1;
    marker_->resize(chosen->x() - m, chosen->y() - m, chosen->w() + 2 * m, chosen->h() + 2 * m);
    marker_->show();
  }
  redraw();
}
