// The "Lock PTZ to Camera" window under the test display: sources dragged with the pointer between
// camera rows and the unlocked column, the box drawn under the pointer while dragged, and what
// "Accept" and "Cancel" hand back.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/fl_draw.H>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ptz/ptz_lock_window.h"
#include "temp_work_dir.h"

namespace {

class PtzLockWindowGui : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs the test display";
    work_ = std::make_unique<TempWorkDir>();  // the buttons' stored shortcuts and labels are read from here
    ASSERT_TRUE(work_->ok());
    window_ = std::make_unique<PtzLockWindow>();
  }
  void TearDown() override {
    window_.reset();
    Fl::pushed(nullptr);
    Fl::belowmouse(nullptr);
    work_.reset();
  }
  void Open(const std::vector<PtzLockEntry>& entries) {
    window_->Open({"Cam1", "tcp://127.0.0.1:5678", "Back@Room"}, entries,
                  [this](const std::vector<PtzLockEntry>& result) {
                    ++accepted_;
                    result_ = result;
                  });
    for (int i = 0; i < 20; ++i) Fl::wait(0.02);
  }
  int Pointer(int event, int x, int y, int button = FL_LEFT_MOUSE) {
    Fl::e_x = x;
    Fl::e_y = y;
    Fl::e_x_root = window_->x() + x;
    Fl::e_y_root = window_->y() + y;
    Fl::e_keysym = FL_Button + button;
    Fl::e_state = event == FL_RELEASE ? 0 : FL_BUTTON1;
    return Fl::handle(event, window_.get());
  }
  // Drags entry `i` from a point near its left end to (x, y) in a few steps.
  void Drag(size_t i, int x, int y) {
    const Fl_Widget* box = window_->EntryBox(i);
    const int x0 = box->x() + 6, y0 = box->y() + box->h() / 2;
    ASSERT_EQ(Pointer(FL_PUSH, x0, y0), 1);
    for (int k = 1; k <= 4; ++k) Pointer(FL_DRAG, x0 + (x - x0) * k / 4, y0 + (y - y0) * k / 4);
    Pointer(FL_RELEASE, x, y);
  }
  static bool Within(const Fl_Widget* inner, const Fl_Widget* outer) {
    return inner->x() >= outer->x() && inner->y() >= outer->y() && inner->x() + inner->w() <= outer->x() + outer->w() &&
           inner->y() + inner->h() <= outer->y() + outer->h();
  }
  std::array<unsigned char, 3> Pixel(int x, int y) {
    window_->redraw();
    Fl::flush();
    for (int i = 0; i < 5; ++i) Fl::wait(0.02);
    window_->make_current();
    std::array<unsigned char, 3> p{};
    fl_read_image(p.data(), x, y, 1, 1);
    return p;
  }
  static std::array<unsigned char, 3> Rgb(Fl_Color c) {
    const unsigned v = Fl::get_color(c);
    return {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 8)};
  }

  std::unique_ptr<TempWorkDir> work_;
  std::unique_ptr<PtzLockWindow> window_;
  int accepted_ = 0;
  std::vector<PtzLockEntry> result_;
};

TEST_F(PtzLockWindowGui, DraggedSourcesAreLockedToTheirRowsOnAccept) {
  Open({{"Main", 0, 3}, {"Wide", -1, -1}, {"Desk", 2, -1}, {"Gone", 5, 0}, {"Side", 1, 6}});
  EXPECT_STREQ(window_->label(), "Lock PTZ to Camera");
  EXPECT_EQ(window_->w(), 620);
  EXPECT_EQ(window_->h(), 600);
  ASSERT_NE(window_->RowBox(20), nullptr);
  EXPECT_EQ(window_->RowBox(21), nullptr) << "seven rows for each of three interfaces";
  EXPECT_STREQ(window_->RowBox(0)->label(), "Cam1 : 1");
  EXPECT_STREQ(window_->RowBox(9)->label(), "tcp://127.0.0.1:5678 : 3");
  EXPECT_STREQ(window_->RowBox(14)->label(), "Back@@Room : 1") << "drawn as written";

  // Each source starts in the row of its lock; a lock to any slot or to a missing interface has none.
  const int rows[] = {3, PtzLockWindow::kNoRow, PtzLockWindow::kNoRow, PtzLockWindow::kNoRow, 13};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(window_->EntryRow(i), rows[i]) << i;
    if (rows[i] >= 0) {
      EXPECT_TRUE(Within(window_->EntryBox(i), window_->RowBox(rows[i]))) << i;
    }
  }

  // Wide into the row of interface 3 ("Back@Room"), slot 2; the box is drawn under the pointer while
  // it moves, above the title.
  const Fl_Widget* row15 = window_->RowBox(15);
  const Fl_Widget* wide = window_->EntryBox(1);
  const std::array<unsigned char, 3> box_colour = Rgb(wide->color());
  EXPECT_NE(Pixel(300, 10), box_colour);
  ASSERT_EQ(Pointer(FL_PUSH, wide->x() + 6, wide->y() + wide->h() / 2), 1);
  Pointer(FL_DRAG, 300, 10);
  EXPECT_EQ(Pixel(300, 10), box_colour);
  EXPECT_EQ(window_->EntryRow(1), PtzLockWindow::kNoRow) << "nothing moves before the release";
  Pointer(FL_DRAG, row15->x() + row15->w() - 40, row15->y() + row15->h() / 2);
  Pointer(FL_RELEASE, row15->x() + row15->w() - 40, row15->y() + row15->h() / 2);
  EXPECT_EQ(window_->EntryRow(1), 15);
  EXPECT_TRUE(Within(window_->EntryBox(1), row15));
  EXPECT_NE(Pixel(300, 10), box_colour) << "no box left behind";

  // Main out to the column; Side onto a row label shares Wide's row; Desk dropped on the title stays.
  const Fl_Widget* column = window_->EntryBox(2)->parent();
  Drag(0, column->x() + column->w() / 2, column->y() + column->h() - 20);
  EXPECT_EQ(window_->EntryRow(0), PtzLockWindow::kNoRow);
  Drag(4, row15->x() + 10, row15->y() + 5);
  EXPECT_EQ(window_->EntryRow(4), 15);
  EXPECT_TRUE(Within(window_->EntryBox(4), row15));
  EXPECT_FALSE(window_->EntryBox(4)->x() < window_->EntryBox(1)->x() + window_->EntryBox(1)->w() &&
               window_->EntryBox(1)->x() < window_->EntryBox(4)->x() + window_->EntryBox(4)->w())
      << "boxes in one row do not overlap";
  Drag(2, 300, 10);
  EXPECT_EQ(window_->EntryRow(2), PtzLockWindow::kNoRow);
  // A right press does not pick a box up.
  Pointer(FL_PUSH, window_->EntryBox(3)->x() + 6, window_->EntryBox(3)->y() + 5, FL_RIGHT_MOUSE);
  Pointer(FL_DRAG, row15->x() + 10, row15->y() + 5, FL_RIGHT_MOUSE);
  Pointer(FL_RELEASE, row15->x() + 10, row15->y() + 5, FL_RIGHT_MOUSE);
  EXPECT_EQ(window_->EntryRow(3), PtzLockWindow::kNoRow);

  window_->AcceptButton()->do_callback();
  EXPECT_FALSE(window_->shown());
  ASSERT_EQ(accepted_, 1);
  ASSERT_EQ(result_.size(), 5u);
  const int expected[][2] = {{-1, -1}, {2, 1}, {-1, -1}, {-1, -1}, {2, 1}};
  for (size_t i = 0; i < result_.size(); ++i) {
    EXPECT_EQ(result_[i].interface, expected[i][0]) << result_[i].label;
    EXPECT_EQ(result_[i].slot, expected[i][1]) << result_[i].label;
  }
  EXPECT_EQ(result_[1].label, "Wide");
}

TEST_F(PtzLockWindowGui, CancelAndEscapeDropTheChangesAndOpeningAgainStartsAfresh) {
  Open({{"Main", 0, 3}, {"Wide", -1, -1}});
  ASSERT_TRUE(window_->MoveEntry(1, 8));
  EXPECT_FALSE(window_->MoveEntry(1, 21)) << "no such row";
  EXPECT_FALSE(window_->MoveEntry(2, 0)) << "no such entry";
  window_->CancelButton()->do_callback();
  EXPECT_FALSE(window_->shown());
  EXPECT_EQ(accepted_, 0);

  Open({{"Only", 2, 6}});
  EXPECT_EQ(window_->EntryCount(), 1u);
  EXPECT_EQ(window_->EntryRow(0), 20);
  EXPECT_EQ(window_->EntryBox(1), nullptr);
  ASSERT_TRUE(window_->MoveEntry(0, 0));
  Fl::e_keysym = FL_Escape;
  Fl::e_state = 0;
  window_->handle(FL_KEYBOARD);
  EXPECT_FALSE(window_->shown());
  EXPECT_EQ(accepted_, 0);

  // Without interfaces every source waits in the column; Accept unlocks them all.
  window_->Open({}, {{"Main", 0, 3}}, [this](const std::vector<PtzLockEntry>& r) {
    ++accepted_;
    result_ = r;
  });
  EXPECT_EQ(window_->RowBox(0), nullptr);
  EXPECT_EQ(window_->EntryRow(0), PtzLockWindow::kNoRow);
  window_->Accept();
  ASSERT_EQ(accepted_, 1);
  ASSERT_EQ(result_.size(), 1u);
  EXPECT_EQ(result_[0].interface, -1);
  EXPECT_EQ(result_[0].slot, -1);
}

}  // namespace
