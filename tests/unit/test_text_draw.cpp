// Text drawing into RGBA frames: colours land in the right channels, sizes, tabs, pictures, outside
// text that cannot run commands, pipes that start once and are reaped, code points, clocks.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cairo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "common/reaper.h"
#include "video/text_draw.h"
#include "video/timestamp.h"

namespace {

// A cairo context over an RGBA frame, as sources draw.
struct Canvas {
  cv::Mat frame;
  cairo_surface_t* surface;
  cairo_t* cr;
  Canvas(int w, int h) : frame(h, w, CV_8UC4, cv::Scalar(0, 0, 0, 255)) {
    surface = cairo_image_surface_create_for_data(frame.data, CAIRO_FORMAT_ARGB32, w, h, static_cast<int>(frame.step));
    cr = cairo_create(surface);
  }
  ~Canvas() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  int Count(cv::Scalar low, cv::Scalar high, cv::Rect area = cv::Rect()) {
    cairo_surface_flush(surface);
    cv::Mat mask;
    cv::inRange(area.area() ? frame(area) : frame, low, high, mask);
    return cv::countNonZero(mask);
  }
};

ExpandedText operator_text(const std::string& t) {
  ExpandedText e;
  e.text = t;
  return e;
}

TEST(TextDraw, ColoursLandInTheirChannels) {
  Canvas canvas(200, 60);
  TextEnvironment env;
  int size = 30;
  my_cairo_draw_text(canvas.cr, 0, 0, operator_text("[color=red]M[color=blue]M"), size, TextDrawOptions{}, env);
  EXPECT_GT(canvas.Count({200, 0, 0, 0}, {255, 40, 40, 255}, cv::Rect(0, 0, 30, 60)), 20);  // red on the left
  EXPECT_GT(canvas.Count({0, 0, 200, 0}, {40, 40, 255, 255}, cv::Rect(25, 0, 60, 60)), 20);  // blue on the right
  EXPECT_EQ(canvas.Count({0, 0, 200, 0}, {40, 40, 255, 255}, cv::Rect(0, 0, 20, 60)), 0);
}

TEST(TextDraw, SizeCommandSetsTheFontAndTheBaseline) {
  Canvas canvas(300, 120);
  TextEnvironment env;
  int size = 10;
  TextDrawResult r = my_cairo_draw_text(canvas.cr, 0, 0, operator_text("[size=40]Hello"), size, TextDrawOptions{}, env);
  EXPECT_EQ(size, 40);
  EXPECT_GE(r.height, 40);
  EXPECT_GT(r.width, 80);  // five letters of a 40-pixel font
  size = 10;
  my_cairo_draw_text(canvas.cr, 0, 0, operator_text("[size=9999]x"), size, TextDrawOptions{}, env);
  EXPECT_EQ(size, 255);
}

TEST(TextDraw, TabsAndLineBreaks) {
  Canvas canvas(10, 10);
  TextEnvironment env;
  TextCursor c;
  c.font_size = 20;
  c.x = 130;
  c.y = 20;
  EXPECT_EQ(text_string_commands(operator_text("\\tB"), 0, canvas.cr, c, env), 2u);
  EXPECT_EQ(c.x, 200);
  EXPECT_EQ(text_string_commands(operator_text("\\tB"), 0, canvas.cr, c, env), 2u);
  EXPECT_EQ(c.x, 200);  // already on a multiple of 100
  c.line_start_x = 5;
  text_string_commands(operator_text("\\n\\nx"), 0, canvas.cr, c, env);
  EXPECT_EQ(c.x, 5);
  EXPECT_EQ(c.y, 60);
  // An unclosed command ends the processing.
  EXPECT_EQ(text_string_commands(operator_text("[color=red"), 0, canvas.cr, c, env), 10u);
}

TEST(TextDraw, OutsideTextRunsNoCommands) {
  char dir[] = "/tmp/tavrik-text.XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string marker = std::string(dir) + "/ran";
  Canvas canvas(1600, 60);  // wide enough for the command text drawn as it is
  TextPipe pipe;
  TextEnvironment env;
  env.pipe = &pipe;
  int audio_calls = 0;
  env.play_audio = [&](const std::string&) { ++audio_calls; };

  ExpandedText hostile;
  hostile.text = "[pipe=touch " + marker + "][audio=x.wav][color=red]hi";
  hostile.outside.emplace_back(0, hostile.text.size());
  int size = 20;
  my_cairo_draw_text(canvas.cr, 0, 0, hostile, size, TextDrawOptions{}, env);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  struct stat st;
  EXPECT_NE(stat(marker.c_str(), &st), 0) << "a command from outside text ran";
  EXPECT_EQ(audio_calls, 0);
  // Presentation commands still work: "hi" is red, the "[pipe=..." text itself was drawn.
  EXPECT_GT(canvas.Count({200, 0, 0, 0}, {255, 40, 40, 255}), 10);

  // The same from the operator runs, once per distinct text and second, and is reaped.
  ExpandedText written = operator_text("[pipe=touch " + marker + "]x");
  for (int i = 0; i < 5; ++i) my_cairo_draw_text(canvas.cr, 0, 0, written, size, TextDrawOptions{}, env);
  pipe.Finish();
  EXPECT_EQ(pipe.pid, -1);
  for (int i = 0; i < 200 && tasks_awaiting_reap() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(tasks_awaiting_reap(), 0);
  EXPECT_EQ(stat(marker.c_str(), &st), 0);
  std::system(("rm -rf " + std::string(dir)).c_str());
}

// A source's own text size may go beyond 255 (titles on 4K pictures) up to a cap; "[size=N]" stays
// within 1 to 255.
TEST(TextDraw, TextSizesAreCappedWhereTheyCannotExhaustMemory) {
  Canvas canvas(64, 64);
  TextEnvironment env;
  struct Case {
    int asked;
    const char* text;
    int used;
  } cases[] = {{600, "x", 600}, {100000, "x", kMaxTextSize}, {0, "x", 1}, {40, "[size=900]x", 255}};
  for (const Case& c : cases) {
    int size = c.asked;
    my_cairo_draw_text(canvas.cr, 0, 0, operator_text(c.text), size, TextDrawOptions{}, env);
    EXPECT_EQ(size, c.used) << c.asked << " " << c.text;
  }
}

// A program that ignores both its closed input and SIGTERM must not hold up the drawing thread: the
// pipe closes at once and the program is killed in the background.
TEST(TextDraw, PipeProgramThatIgnoresTermNeverBlocksTheCaller) {
  TextPipe pipe;
  // It never reads, so the pipe fills too: writes must not block either.
  pipe.Start("trap '' TERM; exec sleep 60");
  ASSERT_GT(pipe.pid, 0);
  const pid_t child = pipe.pid;
  const std::string lots(256 * 1024, 'x');
  ssize_t ignored = ::write(pipe.fd, lots.data(), lots.size());
  (void)ignored;
  const auto start = std::chrono::steady_clock::now();
  pipe.Finish();
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, std::chrono::milliseconds(50));
  EXPECT_EQ(pipe.fd, -1);
  // SIGTERM after 2 s is ignored (the shell exec'd sleep, which keeps the ignored disposition);
  // SIGKILL one second later ends it, and it is reaped (no zombie left).
  for (int i = 0; i < 600 && tasks_awaiting_reap() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(tasks_awaiting_reap(), 0);
  EXPECT_NE(::kill(child, 0), 0) << "the program is still there (or a zombie)";
}

TEST(TextDraw, CodePointsAndBadBytesNeverStopLaterText) {
  Canvas canvas(300, 60);
  TextEnvironment env;
  int size = 24;
  TextDrawResult r = my_cairo_draw_text(canvas.cr, 0, 0, operator_text("Caf\xC3\xA9 \xFF\xFE [color=blue]blue"), size,
                                        TextDrawOptions{}, env);
  EXPECT_FALSE(r.cairo_failed);
  EXPECT_GT(canvas.Count({0, 0, 200, 0}, {40, 40, 255, 255}), 20);
  EXPECT_EQ(utf8_sequence_length("\xC3\xA9", 0), 2u);
  EXPECT_EQ(utf8_sequence_length("\xE2\x82\xAC", 0), 3u);
  EXPECT_EQ(utf8_sequence_length("\xC3", 0), 1u);  // cut short
  EXPECT_EQ(utf8_sequence_length("\xC3x", 0), 1u);
}

// A source named by a path with bytes cairo refuses does not blank the stamp or its clocks.
TEST(TextDraw, ATimeStampWithBadBytesIsStillDrawnWithItsClocks) {
  Canvas canvas(600, 200);
  TimestampSettings stamp;
  stamp.format = "%source now %tod";
  stamp.color = {255, 255, 255, 255};
  stamp.background = {0, 0, 200, 255};  // a blue box behind the text
  ExpandContext context = ExpandContext::Now();
  context.has_window = true;
  context.has_source = true;
  context.source_name = "/media/caf\xE9/\xED\xA0\x80.mp4";
  TextEnvironment environment;
  timestamp_frame(canvas.cr, stamp, context, 0, environment);
  EXPECT_EQ(cairo_status(canvas.cr), CAIRO_STATUS_SUCCESS);
  EXPECT_GT(canvas.Count({200, 200, 200, 0}, {255, 255, 255, 255}, cv::Rect(0, 0, 600, 60)), 50) << "the text";
  EXPECT_GT(canvas.Count({0, 0, 190, 0}, {10, 10, 255, 255}, cv::Rect(0, 0, 600, 60)), 500) << "the box";
  EXPECT_GT(canvas.Count({1, 1, 1, 0}, {255, 255, 255, 255}, cv::Rect(0, 60, 600, 140)), 50) << "the clocks";
}

// The stamp's format is the operator's: its commands act. A source name, which may come from a path,
// is only drawn, even where the operator's own text frames it as a command.
TEST(TextDraw, TheTimeStampFormatIsOperatorTextAndTheSourceNameIsNot) {
  char dir[] = "/tmp/tavrik-stamp.XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string logo = std::string(dir) + "/logo.png", marker = std::string(dir) + "/ran";
  cv::imwrite(logo, cv::Mat(20, 20, CV_8UC3, cv::Scalar(0, 255, 0)));  // green, blue-green-red
  Canvas canvas(600, 200);
  TimestampSettings stamp;
  stamp.format = "[image=" + logo + "] [%source]";
  ExpandContext context = ExpandContext::Now();
  context.has_window = true;
  context.has_source = true;
  context.source_name = "pipe=touch " + marker;
  TextPipe pipe;
  TextEnvironment environment;
  environment.pipe = &pipe;
  environment.load_image = [](const std::string& path) {
    cv::Mat bgr = cv::imread(path), rgba;
    if (!bgr.empty()) cv::cvtColor(bgr, rgba, cv::COLOR_BGR2RGBA);
    return rgba;
  };
  timestamp_frame(canvas.cr, stamp, context, 0, environment);
  EXPECT_GT(canvas.Count({0, 200, 0, 0}, {40, 255, 40, 255}), 300) << "the picture of [image=]";
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  struct stat st;
  EXPECT_NE(stat(marker.c_str(), &st), 0) << "a source name ran as a command";
  EXPECT_EQ(pipe.pid, -1);
  std::system(("rm -rf " + std::string(dir)).c_str());
}

// Sequences cairo refuses are single bad bytes, each drawn as U+FFFD, so they never silence the text.
struct Utf8Case {
  const char* bytes;
  size_t length;  // of the sequence at 0
};
void PrintTo(const Utf8Case& c, std::ostream* os) {
  for (const char* p = c.bytes; *p; ++p) *os << std::hex << (static_cast<unsigned>(static_cast<unsigned char>(*p))) << ' ';
}
class Utf8Strict : public ::testing::TestWithParam<Utf8Case> {};
TEST_P(Utf8Strict, OnlyWhatCairoTakes) {
  const Utf8Case& c = GetParam();
  EXPECT_EQ(utf8_sequence_length(c.bytes, 0), c.length);
  Canvas canvas(300, 60);
  TextEnvironment env;
  int size = 24;
  const TextDrawResult r = my_cairo_draw_text(canvas.cr, 0, 0, operator_text(std::string(c.bytes) + " [color=blue]blue"),
                                              size, TextDrawOptions{}, env);
  EXPECT_FALSE(r.cairo_failed);
  EXPECT_GT(canvas.Count({0, 0, 200, 0}, {40, 40, 255, 255}), 20) << "the text after it is drawn";
  const std::string clean = utf8_sanitized(c.bytes);
  for (size_t i = 0; i < clean.size(); i += utf8_sequence_length(clean, i))
    ASSERT_FALSE(utf8_sequence_length(clean, i) == 1 && static_cast<unsigned char>(clean[i]) >= 0x80);
}
INSTANTIATE_TEST_SUITE_P(
    Table, Utf8Strict,
    ::testing::Values(Utf8Case{"\xC3\xA9", 2}, Utf8Case{"\xF0\x9F\x8E\xA5", 4}, Utf8Case{"\xEF\xBF\xBD", 3},
                      Utf8Case{"\xC0\x80", 1},           // overlong NUL
                      Utf8Case{"\xE0\x80\xAF", 1},       // overlong slash
                      Utf8Case{"\xED\xA0\x80", 1},       // a surrogate
                      Utf8Case{"\xEF\xBF\xBF", 1},       // U+FFFF
                      Utf8Case{"\xF4\x90\x80\x80", 1},   // above U+10FFFF
                      Utf8Case{"\xF5\x80\x80\x80", 1},   // a lead byte no sequence has
                      Utf8Case{"\xE9t\xE9", 1}));        // Latin-1 file contents

TEST(TextDraw, PicturesAndReset) {
  Canvas canvas(100, 80);
  TextEnvironment env;
  env.load_image = [](const std::string& path) {
    return path == "green.png" ? cv::Mat(10, 12, CV_8UC4, cv::Scalar(0, 255, 0, 255)) : cv::Mat();
  };
  TextCursor c;
  c.font_size = 20;
  c.x = c.line_start_x = 5;
  c.y = c.start_y = 30;
  text_string_commands(operator_text("[image=green.png][image]"), 0, canvas.cr, c, env);
  EXPECT_EQ(canvas.frame.at<cv::Vec4b>(15, 10), cv::Vec4b(0, 255, 0, 255));  // top-left at (5, 30 - 20)
  EXPECT_EQ(c.y, 40);

  env.frame = &canvas.frame;
  env.background = {10, 20, 30, 255};
  text_string_commands(operator_text("[reset]"), 0, canvas.cr, c, env);
  EXPECT_EQ(canvas.frame.at<cv::Vec4b>(15, 10), cv::Vec4b(10, 20, 30, 255));
  EXPECT_EQ(c.y, 30);
}

TEST(TextDraw, ClockRadiusAndColours) {
  Canvas canvas(100, 60);
  draw_clock(canvas.cr, 3, 0, 0, 0, 0, 100, 60, {255, 0, 0, 255}, {0, 0, 255, 255});
  cairo_surface_flush(canvas.surface);
  // Radius 25 around (50, 30): blue face inside, nothing beyond 27 pixels.
  EXPECT_EQ(canvas.frame.at<cv::Vec4b>(30, 50 - 15), cv::Vec4b(0, 0, 255, 255));
  EXPECT_EQ(canvas.frame.at<cv::Vec4b>(30, 50 - 28), cv::Vec4b(0, 0, 0, 255));
  EXPECT_EQ(canvas.frame.at<cv::Vec4b>(30 - 28, 50), cv::Vec4b(0, 0, 0, 255));
  // The hour hand at 3 o'clock points right, in the text colour.
  EXPECT_GT(canvas.Count({200, 0, 0, 0}, {255, 60, 60, 255}, cv::Rect(55, 28, 10, 5)), 3);
}

TEST(TextDraw, MatrixStackLimits) {
  Canvas canvas(10, 10);
  while (matrix_stack_depth() > 0) my_cairo_pop_matrix(canvas.cr);
  my_cairo_pop_matrix(canvas.cr);  // empty: nothing
  for (int i = 0; i < 200; ++i) my_cairo_push_matrix(canvas.cr);
  EXPECT_EQ(matrix_stack_depth(), 128);
  cairo_translate(canvas.cr, 50, 0);
  my_cairo_pop_matrix(canvas.cr);
  cairo_matrix_t m;
  cairo_get_matrix(canvas.cr, &m);
  EXPECT_EQ(m.x0, 0);
  while (matrix_stack_depth() > 0) my_cairo_pop_matrix(canvas.cr);
}

TEST(TextDraw, PackedColourIsExchanged) {
  Canvas canvas(4, 4);
  my_cairo_set_source_rgba(canvas.cr, 0xFF800040u);  // red 255, green 128, blue 0, alpha 64
  double r, g, b, a;
  cairo_pattern_get_rgba(cairo_get_source(canvas.cr), &r, &g, &b, &a);
  EXPECT_DOUBLE_EQ(r, 0.0);
  EXPECT_NEAR(g, 128 / 255.0, 1e-9);
  EXPECT_DOUBLE_EQ(b, 1.0);
  EXPECT_NEAR(a, 64 / 255.0, 1e-9);
}

}  // namespace
