// The settings writer's text form and the reading rules every key table shares.
#include <gtest/gtest.h>

#include <cjson/cJSON.h>
#include <sys/stat.h>

#include <clocale>
#include <cmath>
#include <unistd.h>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "common/json_file.h"
#include "settings/key_table.h"
#include "ui/palette.h"

namespace {

// The text is parsed with a non-fatal failure naming it if the status is not Ok. The document is
// returned either way.
JsonDoc parse(const std::string& text) {
  JsonDoc doc;
  EXPECT_EQ(parse_json_text(text, doc), JsonReadStatus::Ok) << text;
  return doc;
}

// By default lo and hi span the whole int range, so the range check passes for any int. count_key
// and capacity matter only for lists and text.
KeyDesc desc(const char* key, KeyType type, unsigned flags = 0, double lo = -2147483648.0, double hi = 2147483647.0,
             const char* count_key = nullptr, int capacity = 0) {
  KeyDesc d;
  d.key = key;
  d.type = type;
  d.flags = flags;
  d.lo = lo;
  d.hi = hi;
  d.count_key = count_key;
  d.capacity = capacity;
  return d;
}

}  // namespace

TEST(JsonWriter, TextFormOfKeysListsAndRecords) {
  JsonWriter out;
  out.Int("count", 3);
  out.Double("ratio", 0.5);
  out.Text("name", "a \"b\" \\ c\n\x01");
  out.IntList("numbers", {1, -2});
  out.TextList("names", {"x", "y\"z"});
  out.IntList("none", {});
  out.BeginRecords("Records");
  out.BeginRecord();
  out.Int("inner", 1);
  out.EndRecord();
  out.BeginRecord();
  out.EndRecord();
  out.EndRecords();
  out.BeginRecords("Empty");
  out.EndRecords();
  EXPECT_EQ(out.Finish(),
            "{\n"
            "\t\"count\": 3,\n"
            "\t\"ratio\": 0.500000,\n"
            "\t\"name\": \"a \\\"b\\\" \\\\ c\\n\\u0001\",\n"
            "\t\"numbers\": [1,-2],\n"
            "\t\"names\": [\"x\",\"y\\\"z\"],\n"
            "\t\"none\": [],\n"
            "\t\"Records\": [\n"
            "\t\t{\n"
            "\t\t\t\"inner\": 1\n"
            "\t\t},\n"
            "\t\t{\n"
            "\t\t}\n"
            "\t],\n"
            "\t\"Empty\": [\n"
            "\t]\n"
            "}\n");
}

TEST(JsonWriter, NumbersIgnoreTheLocaleAndNonFiniteValuesAreWrittenAsZero) {
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // setlocale returns storage that the next call may overwrite, so the name is copied before the
  // locale is changed.
  const std::string saved = old ? old : "C";
  const bool comma_locale = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
  EXPECT_EQ(json_fixed6(2.5), "2.500000");
  EXPECT_EQ(json_fixed6(-1.0 / 3), "-0.333333");
  // Infinity and NaN are written as 0.000000, not as text that JSON cannot hold.
  EXPECT_EQ(json_fixed6(1.0 / 0.0), "0.000000");
  EXPECT_EQ(json_fixed6(std::nan("")), "0.000000");
  EXPECT_EQ(json_shortest(0.1), "0.1");
  EXPECT_EQ(json_shortest(3), "3");
  EXPECT_EQ(json_shortest(1e300), "1e+300");
  std::setlocale(LC_NUMERIC, saved.c_str());
  // If neither comma locale exists, the same checks have run in the saved locale.
  if (!comma_locale) GTEST_LOG_(INFO) << "no comma-decimal locale installed: checked in the C locale only";
}

TEST(JsonWriter, KeptValuesComeBackEqual) {
  const std::string in = R"({"v": {"a": [1.25, "x", null, true, false], "b": [{"c": 1e-7}], "d": {}}, "n": 123456789012})";
  JsonDoc doc = parse(in);
  JsonWriter out;
  const cJSON* item = nullptr;
  // cJSON_ArrayForEach walks the root object's members, and item->string is each member's key.
  // Value writes any item, nested or not.
  cJSON_ArrayForEach(item, doc.get()) out.Value(item->string, item);
  JsonDoc back = parse(out.Finish());
  // The third argument 1 makes the comparison case-sensitive. The round trip covers nulls,
  // booleans, 1e-7 and an integer wider than 32 bits.
  EXPECT_TRUE(cJSON_Compare(doc.get(), back.get(), 1));
}

// One table row: the JSON text, the key's description, the value before reading and the value
// after.
struct ReadCase {
  const char* name;
  const char* json;
  KeyDesc d;
  int start;
  int expected;
};
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class IntReading : public ::testing::TestWithParam<ReadCase> {};

TEST_P(IntReading, FollowsTheRules) {
  const ReadCase& c = GetParam();
  JsonDoc doc = parse(c.json);
  // Starting from c.start shows whether a rejected value left the target untouched. The captured
  // stderr only keeps warnings out of the output.
  int v = c.start;
  ::testing::internal::CaptureStderr();
  read_key(doc.get(), c.d, ref(v));
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(v, c.expected);
}

// The rules: fractions are cut toward zero, and text, an absent key or a key in a different case
// leaves the value alone. ±1e308 saturates to the int limits before the range check, so with range
// 0..2 the saturated 2147483647 is rejected. Out of range is ignored unless kClamp is set.
// kUnsetOrRange accepts -1 below lo 16 but not 16385 above hi.
INSTANTIATE_TEST_SUITE_P(
    Table, IntReading,
    ::testing::Values(ReadCase{"a fraction is cut", R"({"k": 7.9})", desc("k", KeyType::Int), 0, 7},
                      ReadCase{"a negative fraction towards zero", R"({"k": -7.9})", desc("k", KeyType::Int), 0, -7},
                      ReadCase{"text is ignored", R"({"k": "7"})", desc("k", KeyType::Int), 5, 5},
                      ReadCase{"absent keeps", R"({})", desc("k", KeyType::Int), 5, 5},
                      ReadCase{"case matters", R"({"K": 1})", desc("k", KeyType::Int), 5, 5},
                      ReadCase{"1e308 saturates then is out of range", R"({"k": 1e308})",
                               desc("k", KeyType::Int, 0, 0, 2), 1, 1},
                      ReadCase{"1e308 saturates", R"({"k": 1e308})", desc("k", KeyType::Int), 1, 2147483647},
                      ReadCase{"-1e308 saturates", R"({"k": -1e308})", desc("k", KeyType::Int), 1, -2147483647 - 1},
                      ReadCase{"index out of range ignored", R"({"k": 9})", desc("k", KeyType::Int, 0, 0, 7), 3, 3},
                      ReadCase{"colour clamped high", R"({"k": 300})", desc("k", KeyType::Int, kClamp, 0, 255), 3, 255},
                      ReadCase{"colour clamped low", R"({"k": -4})", desc("k", KeyType::Int, kClamp, 0, 255), 3, 0},
                      ReadCase{"unset accepted", R"({"k": -1})", desc("k", KeyType::Int, kUnsetOrRange, 16, 16384), 640, -1},
                      ReadCase{"size above 16384 ignored", R"({"k": 16385})",
                               desc("k", KeyType::Int, kUnsetOrRange, 16, 16384), 640, 640}));

TEST(KeyReading, DoublesTextsAndColours) {
  JsonDoc doc = parse(R"({"d": 1e999, "e": -2.5, "t": "éé", "c": [300, -1, 20], "c2": [1, 2], "c3": [1, "x", 3]})");
  double d = 4;
  // 1e999 reads as infinity: the read returns false and d keeps 4.
  EXPECT_FALSE(read_key(doc.get(), desc("d", KeyType::Double, 0, -1e308, 1e308), ref(d)));
  EXPECT_EQ(d, 4);  // infinity is ignored
  EXPECT_TRUE(read_key(doc.get(), desc("e", KeyType::Double, 0, -1e308, 1e308), ref(d)));
  EXPECT_EQ(d, -2.5);
  std::string t;
  // Four bytes with the terminator hold one two-byte character and no half of the second.
  EXPECT_TRUE(read_key(doc.get(), desc("t", KeyType::Text, 0, 0, 0, nullptr, 4), ref(t)));
  EXPECT_EQ(t, "é");
  Rgb c{9, 9, 9};
  EXPECT_TRUE(read_key(doc.get(), desc("c", KeyType::Rgb), ref(c)));
  // Each colour channel is clamped to 0..255: [300, -1, 20] -> {255, 0, 20}.
  EXPECT_EQ(c, (Rgb{255, 0, 20}));
  EXPECT_FALSE(read_key(doc.get(), desc("c2", KeyType::Rgb), ref(c)));
  // Two entries or a non-number entry return false and leave the colour as it was.
  EXPECT_FALSE(read_key(doc.get(), desc("c3", KeyType::Rgb), ref(c)));
  EXPECT_EQ(c, (Rgb{255, 0, 20}));
}

TEST(KeyReading, ListsTakeTheShortestOfCountLengthAndCapacity) {
  const struct {
    const char* json;
    std::vector<std::string> expected;
  } cases[] = {
      {R"({"n": 2, "l": ["a", "b", "c"]})", {"a", "b"}},
      {R"({"n": 9, "l": ["a", 5]})", {"a", ""}},  // a wrong-typed entry reads as ""
      {R"({"n": 0, "l": ["a"]})", {"old"}},
      {R"({"n": -3, "l": ["a"]})", {"old"}},
      {R"({"l": ["a"]})", {"old"}},  // no count: not read
      {R"({"n": 1, "l": "a"})", {"old"}},
      {R"({"n": 200, "l": ["a", "b", "c", "d"]})", {"a", "b", "c"}},  // capacity 3
  };
  for (const auto& c : cases) {
    JsonDoc doc = parse(c.json);
    std::vector<std::string> list{"old"};
    // The length read is the smallest of the count in "n", the array's length and capacity 3. A
    // count of 0 or less, no count, or a non-array leaves the list as it was.
    read_key(doc.get(), desc("l", KeyType::TextList, 0, -1, 1, "n", 3), ref(list));
    EXPECT_EQ(list, c.expected) << c.json;
  }
  JsonDoc doc = parse(R"({"n": 3, "l": [1.5, "x", 1e12]})");
  std::vector<int> ints;
  read_key(doc.get(), desc("l", KeyType::IntList, kClamp, 0, 255, "n"), ref(ints));
  // With kClamp and 0..255, the entries become 1.5 -> 1, "x" -> 0 and 1e12 -> 255.
  EXPECT_EQ(ints, (std::vector<int>{1, 0, 255}));
}

namespace {
// Reading target for the table. kept holds the JSON of kept and unknown keys between reading and
// writing.
struct Record {
  int a = 0;
  std::string b;
  KeptJson kept;
};
// The "kept" entry has no bind and is carried through kept. "last" is flagged kTail | kDerived and
// is bound to the same field as "a".
std::vector<KeyEntry<Record>> record_table() {
  KeyEntry<Record> a, kept, b, tail;
  a.d = desc("a", KeyType::Int);
  a.bind = [](Record& r) { return ref(r.a); };
  kept.d = desc("kept", KeyType::Custom, kKept);
  b.d = desc("b", KeyType::Text);
  b.bind = [](Record& r) { return ref(r.b); };
  tail.d = desc("last", KeyType::Int, kTail | kDerived);
  tail.bind = [](Record& r) { return ref(r.a); };
  return {a, kept, b, tail};
}
}  // namespace

TEST(KeyTable, KeptAndUnknownKeysKeepTheirPlaces) {
  const std::vector<KeyEntry<Record>> table = record_table();
  std::vector<const KeyEntry<Record>*> entries;
  for (const auto& e : table) entries.push_back(&e);
  // The file order is zz, b, kept, a, yy, and it differs from the table order on purpose.
  JsonDoc doc = parse(R"({"zz": [1, 2], "b": "x", "kept": {"k": 0.1}, "a": 4, "yy": "later"})");
  Record r;
  read_entries(doc.get(), entries, r, &r.kept);
  EXPECT_EQ(r.a, 4);
  EXPECT_EQ(r.b, "x");
  JsonWriter out;
  write_entries(out, entries, r, &r.kept);
  // Table entries come out in table order, with the kept value in its slot. Unknown keys zz and yy
  // follow in reading order. The kTail entry comes last, written from r.a even though the file had
  // no "last".
  EXPECT_EQ(out.Finish(),
            "{\n\t\"a\": 4,\n\t\"kept\": {\n\t\t\"k\": 0.1\n\t},\n\t\"b\": \"x\",\n\t\"zz\": [1,2],\n"
            "\t\"yy\": \"later\",\n\t\"last\": 4\n}\n");
  // A kept key that was never read is not written.
  Record fresh;
  JsonWriter plain;
  write_entries(plain, entries, fresh, &fresh.kept);
  EXPECT_EQ(plain.Finish(), "{\n\t\"a\": 0,\n\t\"b\": \"\",\n\t\"last\": 0\n}\n");
}

// A failed write returns false and prints "Error: Cannot write". The old file's content is kept.
TEST(SettingsFile, AFailedWriteKeepsTheOldFile) {
  char name[] = "/tmp/tavrik-settings.XXXXXX";
  ASSERT_TRUE(mkdtemp(name));
  const std::string dir = name, path = dir + "/s.json";
  ASSERT_TRUE(write_settings_file(path, "{\"old\": 1}\n"));
  // Mode 0500 takes write permission off the directory, so no entry in it can be created or
  // replaced.
  ASSERT_EQ(chmod(dir.c_str(), 0500), 0);
  const bool root = access(dir.c_str(), W_OK) == 0;  // root writes anywhere: only the message is checked then
  ::testing::internal::CaptureStderr();
  const bool wrote = write_settings_file(path, "{\"new\": 1}\n");
  const std::string err = ::testing::internal::GetCapturedStderr();
  if (!root) {
    EXPECT_FALSE(wrote);
    EXPECT_NE(err.find("Error: Cannot write"), std::string::npos) << err;
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_EQ(s.str(), "{\"old\": 1}\n");
  }
  // Write permission is restored so the recursive remove can delete the directory.
  chmod(dir.c_str(), 0700);
  ::testing::internal::CaptureStderr();
  // /dev/null is not a directory, so no path below it can be written.
  EXPECT_FALSE(write_settings_file("/dev/null/s.json", "{}"));
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("Error: Cannot write /dev/null/s.json"), std::string::npos);
  std::system(("rm -rf '" + dir + "'").c_str());
}
