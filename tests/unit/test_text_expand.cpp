// The substitution language: tokens in their order, missing context, file and HTTP commands, outside
// text that never runs commands, output classification and time texts.
#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <string>

#include "video/text_expand.h"

namespace {

// 5 March 2024, 09:07:03 local time.
ExpandContext at_fixed_time() {
  // The fields follow std::tm rules: tm_year counts from 1900 and tm_mon from zero, so 124 and 2
  // give March 2024, and tm_isdst of -1 lets mktime choose daylight saving, keeping the wall clock
  // at 09:07:03.
  ExpandContext c;
  std::tm t{};
  t.tm_year = 124;
  t.tm_mon = 2;
  t.tm_mday = 5;
  t.tm_hour = 9;
  t.tm_min = 7;
  t.tm_sec = 3;
  t.tm_isdst = -1;
  c.now = std::mktime(&t);
  // The extra 123456 microseconds make %U and %u differ: %U is now_us / 1000, ending in 123, while
  // %u keeps all six digits.
  c.now_us = static_cast<int64_t>(c.now) * 1000000 + 123456;
  c.has_window = true;
  c.frame_counter = 42;
  c.has_source = true;
  c.source_name = "Stage";
  c.recording_elapsed_s = 125;
  c.home = "/home/op";
  c.cwd = "/work";
  // Unknown paths read as empty; hostile.txt holds a command token so a test can check that
  // inserted contents are not expanded again.
  c.read_file = [](const std::string& path) {
    static const std::map<std::string, std::string> files = {{"title.txt", "Evening News"},
                                                             {"hostile.txt", "[pipe=touch /tmp/x]hi"}};
    auto f = files.find(path);
    return f == files.end() ? std::string() : f->second;
  };
  // Any other URL, or the private one with other credentials, gives an empty body.
  c.fetch = [](const std::string& url, const std::string& user, const std::string& password) {
    if (url == "http://127.0.0.1/score") return std::string("{\"game\": {\"home\": 3, \"team\": \"Reds\"}}");
    if (url == "http://127.0.0.1/text") return std::string("plain body");
    if (url == "http://127.0.0.1/private" && user == "me" && password == "pw") return std::string("secret");
    return std::string();
  };
  return c;
}

struct ExpandCase {
  std::string in, out;
  int flags;
};
// Lets gtest name a failing parameter by its input text.
void PrintTo(const ExpandCase& c, std::ostream* os) { *os << c.in; }

class Expand : public ::testing::TestWithParam<ExpandCase> {};

TEST_P(Expand, ReplacesTokensInOrder) {
  ExpandedText e = expand_text(GetParam().in, at_fixed_time());
  EXPECT_EQ(e.text, GetParam().out);
  EXPECT_EQ(e.flags, GetParam().flags);
}

// %M%D gives unpadded 35 while %h%m%s are two digits; %frame pads 42 to six digits; %d renders 125
// s as 002:05; %tod and %elapsed leave no text but set flags to 3; unknown tokens, a lone % and an
// unclosed bracket stay as typed; in curl, keys after json= are joined by |, and a missing key
// inserts nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, Expand,
    ::testing::Values(ExpandCase{"cam_%Y%M%D_%h%m%s.mp4", "cam_202435_090703.mp4", 0},
                      ExpandCase{"%home/%source_%frame", "/home/op/Stage_000042", 0},
                      ExpandCase{"%cwd|%d|%S", "/work|002:05|" + std::to_string(at_fixed_time().now), 0},
                      ExpandCase{"%U", std::to_string(at_fixed_time().now_us / 1000), 0},
                      ExpandCase{"%u", std::to_string(at_fixed_time().now_us), 0},
                      ExpandCase{"%tod%elapsed clock", " clock", 3},
                      ExpandCase{"100% %x %", "100% %x %", 0},
                      ExpandCase{"[file=title.txt]: %h", "Evening News: 09", 0},
                      ExpandCase{"[file=missing.txt]x", "x", 0},
                      ExpandCase{"[file=title.txt", "[file=title.txt", 0},
                      ExpandCase{"[curl=http://127.0.0.1/text]", "plain body", 0},
                      ExpandCase{"[curl=json=game|home:http://127.0.0.1/score]", "3", 0},
                      ExpandCase{"[curl=::json=game|team:http://127.0.0.1/score]", "Reds", 0},
                      ExpandCase{"[curl=me:pw:http://127.0.0.1/private]", "secret", 0},
                      ExpandCase{"[curl=json=nothere:http://127.0.0.1/score]", "", 0}));

// Without a source %source becomes empty but %d stays literal; without a window %frame becomes
// empty too.
TEST(Expand, WithoutWindowOrSource) {
  ExpandContext c = at_fixed_time();
  c.has_source = false;
  EXPECT_EQ(expand_text("a%sourceb%dc", c).text, "ab%dc");
  c.has_window = false;
  EXPECT_EQ(expand_text("%frame|%source|%d", c).text, "||%d");
}

// IsOutside marks the bytes that came from the file: the brackets at both ends are the caller's
// text and everything between them is outside.
TEST(Expand, InsertedContentsAreOutsideTextAndNotExpandedAgain) {
  ExpandContext c = at_fixed_time();
  ExpandedText e = expand_text("<[file=hostile.txt]>", c);
  EXPECT_EQ(e.text, "<[pipe=touch /tmp/x]hi>");
  EXPECT_FALSE(e.IsOutside(0));
  EXPECT_TRUE(e.IsOutside(1));
  EXPECT_TRUE(e.IsOutside(e.text.size() - 2));
  EXPECT_FALSE(e.IsOutside(e.text.size() - 1));

  // Outside text itself may not read files or fetch.
  c.trust = TextTrust::Outside;
  // With trust set to Outside, file and curl commands stay in the text as typed.
  EXPECT_EQ(expand_text("[file=title.txt] [curl=http://127.0.0.1/text]", c).text,
            "[file=title.txt] [curl=http://127.0.0.1/text]");
}

TEST(Expand, SourceNamesAreMadeSafeForFileNames) {
  ExpandContext c = at_fixed_time();
  c.source_name = "rtsp://cam/../x";
  c.source_names_a_file = true;
  // The separators :// and / each become one underscore while the dots stay.
  EXPECT_EQ(expand_text("rec_%source.mp4", c).text, "rec_rtsp_cam_.._x.mp4");
}

TEST(Expand, BodyThatIsNotJsonInsertsNothing) {
  ExpandContext c = at_fixed_time();
  testing::internal::CaptureStderr();
  EXPECT_EQ(expand_text("[curl=json=a:http://127.0.0.1/text]", c).text, "");
  // rfind at position 0 checks that the stderr message starts with the given prefix.
  EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("Error: JSON Error before: ", 0), 0u);
}

struct ClassifyCase {
  std::string text;
  int kind;
  std::string name;
  int format;
};
void PrintTo(const ClassifyCase& c, std::ostream* os) { *os << c.text; }

class Classify : public ::testing::TestWithParam<ClassifyCase> {};

TEST_P(Classify, OutputNames) {
  // name and format start at sentinel values so each case shows whether classify_output wrote
  // them; in these cases name is written only for an ndi form with a name, and format for each
  // ndi_ form, even with an empty name.
  std::string name = "old";
  int format = 9;
  EXPECT_EQ(classify_output(GetParam().text, &name, &format), GetParam().kind);
  EXPECT_EQ(name, GetParam().name);
  EXPECT_EQ(format, GetParam().format);
}

INSTANTIATE_TEST_SUITE_P(Cases, Classify,
                         ::testing::Values(ClassifyCase{"show.mp4", 0, "old", 9},
                                           ClassifyCase{"rtmp://live.example/app/key", 1, "old", 9},
                                           ClassifyCase{"see srt://x", 1, "old", 9},
                                           ClassifyCase{"ndi://Studio", 2, "Studio", 9},
                                           ClassifyCase{"NDI://Studio", 2, "Studio", 9},
                                           ClassifyCase{"ndi://", 2, "old", 9},
                                           ClassifyCase{"ndi_rgbx://A", 2, "A", 1},
                                           ClassifyCase{"ndi_bgrx://B", 2, "B", 0},
                                           ClassifyCase{"ndi_i420://C", 2, "C", 2},
                                           ClassifyCase{"ndi_uyva://D", 2, "D", 3},
                                           ClassifyCase{"ndi_uyvy://", 2, "old", 4}));

TEST(TimeText, ColonForms) {
  const struct {
    const char* text;
    double seconds;
  } cases[] = {{"1:30", 90}, {"1:00:05", 3605}, {"2:01:00:00", 176400}, {"90", 0}, {"", 0},
               {"a:b", 0},   {"1::2", 0},       {"1:2:3:4:5", 0},       {"0:1.5", 1.5}};
  // Fields count from the right as seconds, minutes, hours and days, so 2:01:00:00 is 2*86400 +
  // 3600 = 176400; no colon, an empty or non-numeric field, or more than four fields gives 0.
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(time_str_eval(c.text), c.seconds) << c.text;
}

}  // namespace
