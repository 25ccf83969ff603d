// The main window's pointer arithmetic: box zoom, guidelines, the picture menu per mode, wheel zoom,
// the audio-display cycle, resize-capture steps against a fake device, corner handles, split tiles
// and the screenshot's name.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "ui/pointer_rules.h"
#include "ui/sliding_element.h"

namespace {

TEST(PointerRules, BoxZoomGeometry) {
  const cv::Rect picture(0, 0, 1920, 1080);
  // 100 x 40 pixels over a 1920 x 1080 output: the smallest box, 320 x 180.
  auto box = box_zoom_rect({500, 300}, {600, 340}, {1920, 1080}, 1920, picture);
  ASSERT_TRUE(box);
  EXPECT_EQ(*box, cv::Rect(500, 300, 320, 180));
  // Corners in any order; the larger side rounded up to 16.
  box = box_zoom_rect({900, 700}, {500, 600}, {1920, 1080}, 1920, picture);
  ASSERT_TRUE(box);
  EXPECT_EQ(*box, cv::Rect(500, 600, 400, 225));
  EXPECT_FALSE(box_zoom_rect({1800, 1000}, {1810, 1010}, {1920, 1080}, 1920, picture)) << "does not fit";
  box = box_zoom_rect({0, 0}, {5000, 10}, {1920, 1080}, 1000, cv::Rect(0, 0, 1000, 1000));
  ASSERT_TRUE(box);
  EXPECT_EQ(box->width, 1000) << "at most the window width";
  EXPECT_FALSE(box_zoom_rect({0, 0}, {10, 10}, {0, 0}, 1000, picture));
}

TEST(PointerRules, GuidelineOffsets) {
  const cv::Rect picture(100, 50, 640, 360);
  EXPECT_EQ(guideline_offset(true, {110, 200}, picture), 10);
  EXPECT_EQ(guideline_offset(true, {99, 200}, picture), -1);
  EXPECT_EQ(guideline_offset(true, {740, 200}, picture), -1);
  EXPECT_EQ(guideline_offset(false, {5, 50}, picture), 0) << "horizontal ones look at y only";
  EXPECT_EQ(guideline_offset(false, {200, 410}, picture), -1);
}

TEST(PointerRules, PictureMenuFollowsTheMode) {
  MenuContext c;
  EXPECT_EQ(picture_menu_entries(c),
            (std::vector<std::string>{"Load", "Rubberband Mode", "Guideline Mode", "Reposition Mode"}));
  c.clipboard_image = true;
  c.split_source = true;
  EXPECT_EQ(picture_menu_entries(c), (std::vector<std::string>{"Paste from Clipboard", "Load", "Rubberband Mode",
                                                               "Guideline Mode", "Reposition Mode", "Blank"}));
  c.mode = kGuidelineMode;
  EXPECT_EQ(picture_menu_entries(c).size(), 11u);
  c = MenuContext();
  c.mode = kRubberbandMode;
  c.has_selection = true;
  const auto with_selection = picture_menu_entries(c);
  EXPECT_EQ(with_selection.size(), 16u);
  EXPECT_EQ(with_selection[3], "Source Camera");
  c.has_selection = false;
  c.has_region_commands = true;
  c.on_pasted_region = true;
  c.text_region = true;
  EXPECT_EQ(picture_menu_entries(c),
            (std::vector<std::string>{"Edit Text", "Move", "Remove", "Remove All", "Resize", "Load", "Select All",
                                      "Scroll Mode", "Reposition Mode", "Guideline Mode"}));
  c.on_pasted_region = false;
  EXPECT_EQ(picture_menu_entries(c)[0], "Paste");
  EXPECT_EQ(picture_menu_entries(c)[1], "Clear Rubberband Commands");
}

TEST(PointerRules, WheelZoomAndAudioDisplay) {
  bool reset = true;
  EXPECT_DOUBLE_EQ(wheel_zoom(1.0, true, &reset), 1.01);
  EXPECT_FALSE(reset);
  EXPECT_DOUBLE_EQ(wheel_zoom(3.995, true, &reset), 4.0);
  EXPECT_NEAR(wheel_zoom(1.5, false, &reset), 1.4, 1e-12);
  EXPECT_DOUBLE_EQ(wheel_zoom(1.05, false, &reset), 1.0);
  EXPECT_TRUE(reset);
  EXPECT_EQ(cycle_audio_display(0, false), 3);
  EXPECT_EQ(cycle_audio_display(3, true), 0);
  EXPECT_EQ(cycle_audio_display(1, true), 2);
}

// A fake capture device that delivers the largest size of its list not above the one asked for.
struct FakeDevice {
  std::vector<cv::Size> sizes;
  std::vector<cv::Size> asked;
  cv::Size current;
  cv::Size Request(cv::Size want) {
    asked.push_back(want);
    for (const cv::Size& s : sizes)
      if (s.width <= want.width && s.height <= want.height) current = s;
    return current;
  }
};

TEST(PointerRules, ResizeCaptureSteps) {
  FakeDevice device{{{320, 240}, {640, 480}, {1152, 648}, {1280, 720}}, {}, {1280, 720}};
  auto ask = [&](cv::Size s) { return device.Request(s); };
  // One step down from 1280 x 720 first asks for 1152 x 648, which the device delivers.
  EXPECT_EQ(resize_capture_step({1280, 720}, {1920, 1080}, false, ask), cv::Size(1152, 648));
  ASSERT_FALSE(device.asked.empty());
  EXPECT_EQ(device.asked[0], cv::Size(1152, 648));
  EXPECT_EQ(device.asked.size(), 1u);
  // At 320 x 240 nothing is asked.
  device.asked.clear();
  EXPECT_EQ(resize_capture_step({320, 240}, {1920, 1080}, false, ask), cv::Size(320, 240));
  EXPECT_TRUE(device.asked.empty());
  // Up from 640 x 480 in a 1000-wide window: asks 704 x 528, 774 x 580, 851 x 638, 936 x 701 (the
  // device keeps 640 x 480), then stops below the window width.
  device.current = {640, 480};
  device.asked.clear();
  EXPECT_EQ(resize_capture_step({640, 480}, {1000, 800}, true, ask), cv::Size(640, 480));
  EXPECT_EQ(device.asked, (std::vector<cv::Size>{{704, 528}, {774, 580}, {851, 638}, {936, 701}}));
}

TEST(PointerRules, CornerHandlesAndSplitTiles) {
  const cv::Rect picture(100, 100, 640, 360);
  CornerHandles h = corner_handles({110, 90}, picture, {1000, 700}, {640, 360});
  EXPECT_TRUE(h.move);
  h = corner_handles({745, 455}, picture, {1000, 700}, {640, 360});
  EXPECT_TRUE(h.resize);
  h = corner_handles({100, 460}, picture, {1000, 700}, {640, 360});
  EXPECT_FALSE(h.bottom_left) << "displayed at the source's own size";
  h = corner_handles({100, 460}, picture, {1000, 700}, {1280, 720});
  EXPECT_TRUE(h.bottom_left);
  h = corner_handles({745, 455}, picture, {640, 360}, {640, 360});
  EXPECT_FALSE(h.resize) << "a picture filling the window has no resize handle";

  EXPECT_EQ(split_source_tile({100, 100}, picture, 3, 3), 0);
  EXPECT_EQ(split_source_tile({739, 459}, picture, 3, 3), 8);
  EXPECT_EQ(split_source_tile({420, 280}, picture, 3, 3), 4);
  EXPECT_EQ(split_source_tile({99, 280}, picture, 3, 3), -1);
  EXPECT_EQ(split_source_tile({739, 459}, picture, 100, 100), 127);
}

TEST(PointerRules, ScreenshotNamesNeverRepeat) {
  std::tm t{};
  t.tm_year = 126;
  t.tm_mon = 11;
  t.tm_mday = 16;
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 7;
  std::set<std::string> existing;
  auto taken = [&](const std::string& n) { return existing.count(n) > 0; };
  EXPECT_EQ(screenshot_name(t, taken), "desktop_2026_12_16_09_05_07.png");
  existing.insert("desktop_2026_12_16_09_05_07.png");
  EXPECT_EQ(screenshot_name(t, taken), "desktop_2026_12_16_09_05_07_1.png");
  existing.insert("desktop_2026_12_16_09_05_07_1.png");
  EXPECT_EQ(screenshot_name(t, taken), "desktop_2026_12_16_09_05_07_2.png");
}

// Panels slide in and out ten pixels a step and stop exactly at their place; they start from just
// outside their own edge.
TEST(SlidingPanels, StepTowardTheTargetAndStartOutsideTheirEdge) {
  struct Step {
    int from, to, expect;
  };
  for (const Step& c : {Step{-258, 0, -248}, Step{-5, 0, 0}, Step{0, 0, 0}, Step{1000, 800, 990}, Step{805, 800, 800},
                        Step{0, -258, -10}, Step{-250, -258, -258}})
    EXPECT_EQ(slide_toward(c.from, c.to, 10), c.expect) << c.from << " -> " << c.to;
  EXPECT_EQ(slide_outside(SlideSide::left, 258, 560, 1000, 700), -258);
  EXPECT_EQ(slide_outside(SlideSide::right, 200, 700, 1000, 700), 1000);
  EXPECT_EQ(slide_outside(SlideSide::top, 400, 210, 1000, 700), -210);
  EXPECT_EQ(slide_outside(SlideSide::bottom, 400, 25, 1000, 700), 700);
}

}  // namespace
