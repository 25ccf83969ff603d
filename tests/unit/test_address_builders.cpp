// The addresses the New Source window and its builders put into the address field, and the checks a
// creation passes first.
#include <gtest/gtest.h>

#include "sources/address_builders.h"
#include "sources/new_source_layout.h"
#include "sources/source_address.h"

namespace {

TEST(AddressBuilders, SchemeGoesInFrontOnce) {
  struct Case {
    const char *field, *scheme, *result;
  } cases[] = {
      {"MyCam", "chroma://", "chroma://MyCam"}, {"chroma://MyCam", "chroma://", "chroma://MyCam"},
      {"CHROMA://x", "chroma://", "CHROMA://x"}, {"", "pipe://", ""}, {"ls -l", "pipe://", "pipe://ls -l"},
  };
  for (const Case& c : cases) EXPECT_EQ(put_scheme_in_front(c.field, c.scheme), c.result) << c.field;
}

TEST(AddressBuilders, DerivedSourcesFromTheFieldOrTheDisplayedSource) {
  // Nothing typed: the displayed source, "Copy of" it, and fractions of its size.
  DerivedFields d = derive_source_fields("", "sourced://", "S", 1280, 720, "", "0.5", "0.5");
  EXPECT_EQ(d.address, "sourced://S");
  EXPECT_EQ(d.alias, "Copy of S");
  EXPECT_EQ(d.width, "640");
  EXPECT_EQ(d.height, "360");
  // A typed name (with or without the scheme) is kept; a fraction then reads 0 and whole sizes stay.
  d = derive_source_fields("chroma://Cam", "chroma://", "S", 1280, 720, "mine", "0.25", "480");
  EXPECT_EQ(d.address, "chroma://Cam");
  EXPECT_EQ(d.alias, "mine");
  EXPECT_EQ(d.width, "0");
  EXPECT_EQ(d.height, "480");
}

TEST(AddressBuilders, MenuExamplesGoInWithoutBracketsAndWithLineBreaks) {
  EXPECT_EQ(menu_example_to_field("blank://92,27,124,255"), "blank://92,27,124,255");
  EXPECT_EQ(menu_example_to_field("clock://0:1\\n[military]"), "clock://0:1\n[military]");
  // Angle brackets are removed and the two characters "\n" become a real line break; square
  // brackets are kept.
  EXPECT_EQ(menu_example_to_field("html source://<p>Title</p>\\n[etc.]"), "html source://pTitle/p\n[etc.]");
  // Every example of the menu names a scheme that the address parser knows.
  for (const auto& entry : new_source_layout::kMenu) {
    const SourceAddress a = parse_source_address(menu_example_to_field(entry.example));
    EXPECT_FALSE(a.scheme.empty()) << entry.label;
  }
}

TEST(AddressBuilders, BuilderWindowsResults) {
  std::string a, error;
  EXPECT_TRUE(irc_address("irc.example.net", "6667", "me", "pw", "#c", &a, &error));
  // The IRC fields are joined by line breaks in the order server, port, nick, password, channel.
  EXPECT_EQ(a, "irc://irc.example.net\n6667\nme\npw\n#c");
  EXPECT_TRUE(url_address("HTTPS://example.com/x", "", &a, &error));
  // The scheme is replaced whatever its case, and extra CSS text goes on a second line.
  EXPECT_EQ(a, "html://example.com/x");
  EXPECT_TRUE(url_address("example.com", "p {}", &a, &error));
  EXPECT_EQ(a, "html://example.com\np {}");
  EXPECT_TRUE(split_address(2, 2, {"", "A", "A", ""}, &a, &error));
  // Empty cells of the grid become [blank].
  EXPECT_EQ(a, "split://2,2;[blank],A,A,[blank]");
  EXPECT_TRUE(clock_address(1, 2, &a));
  EXPECT_EQ(a, "clock://1:2");
  EXPECT_TRUE(timer_address("00:01:00:00", "00:00:00:00", 1, &a, &error));
  // Times are read as days:hours:minutes:seconds, so "00:01:00:00" is 3600 seconds.
  EXPECT_EQ(a, "timer://3600,0:1");
  EXPECT_TRUE(alert_address("one.txt", 1, 2, "-1", 1, "play.wav", &a, &error));
  EXPECT_EQ(a, "alert://one.txt:1:2:-1:1:play.wav");
}

TEST(AddressBuilders, RefusedFields) {
  std::string a, error;
  struct Case {
    const char* what;
    bool ok;
  };
  // Every call is made while the array is being built, reusing a and error; each must return
  // false.
  const Case cases[] = {
      {"irc no server", irc_address("", "6667", "me", "", "#c", &a, &error)},
      {"irc port letters", irc_address("h", "66x", "me", "", "#c", &a, &error)},
      {"irc port 0", irc_address("h", "0", "me", "", "#c", &a, &error)},
      {"irc line break", irc_address("h\nx", "6667", "me", "", "#c", &a, &error)},
      {"url empty", url_address("https://", "", &a, &error)},
      {"split 20x20", split_address(20, 20, {}, &a, &error)},
      {"split comma", split_address(1, 1, {"a,b"}, &a, &error)},
      {"split semicolon", split_address(1, 1, {"a;b"}, &a, &error)},
      {"timer letters", timer_address("ab", "0", 1, &a, &error)},
      {"timer negative", timer_address("-5", "0", 1, &a, &error)},
      {"timer five fields", timer_address("1:2:3:4:5", "0", 1, &a, &error)},
      {"alert no file", alert_address("", 0, 0, "10", 0, "", &a, &error)},
      {"alert colon", alert_address("a:b", 0, 0, "10", 0, "", &a, &error)},
      {"alert duration", alert_address("a", 0, 0, "ten", 0, "", &a, &error)},
  };
  for (const Case& c : cases) EXPECT_FALSE(c.ok) << c.what;
}

TEST(AddressBuilders, CreationChecks) {
  struct Case {
    std::string address, alias, width, height;
    bool ok;
  } cases[] = {
      {"dynamic://x", "", "640", "360", true},
      {"dynamic://x", "", "", "360", false},
      {"dynamic://x", "", "-1", "360", false},
      {"dynamic://x", "", "64O", "360", false},
      {"dynamic://x", "", "20000", "360", false},
      {"dynamic://x", "two\nlines", "640", "360", false},
      {std::string(4097, 'a'), "", "640", "360", false},
      {"x", std::string(4097, 'a'), "640", "360", false},
      {"split://20,20;a", "", "640", "360", false},
      {"split://8,16;a", "", "640", "360", true},
      {"split://", "", "640", "360", true},
  };
  for (const Case& c : cases) {
    int w = 0, h = 0;
    std::string error;
    EXPECT_EQ(check_source_fields(c.address, c.alias, c.width, c.height, false, &w, &h, &error), c.ok)
        << c.address.substr(0, 20) << " " << c.width;
    if (!c.ok) {
      // Every refusal must also fill in an error text.
      EXPECT_FALSE(error.empty());
    }
  }
}

TEST(AddressBuilders, DurationTexts) {
  long long s = 0;
  ASSERT_TRUE(read_duration_text("01:02:03:04", &s));
  // Four fields are days, hours, minutes and seconds, which gives 86400+7200+180+4.
  EXPECT_EQ(s, 86400 + 2 * 3600 + 3 * 60 + 4);
  ASSERT_TRUE(read_duration_text("90", &s));
  EXPECT_EQ(s, 90);
  ASSERT_TRUE(read_duration_text("1:30", &s));
  // Fewer fields count from seconds upward: "1:30" is 90.
  EXPECT_EQ(s, 90);
  EXPECT_FALSE(read_duration_text("", &s));
  // Empty text is refused, and so is text made only of separators with empty fields between them.
  EXPECT_FALSE(read_duration_text("::::", &s));
}

}  // namespace
