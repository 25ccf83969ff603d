// Source address grammar: prefixes, device numbers, aliases, backends, every scheme with its kind and
// parameters, the IRC alias without password, and the length limit.
#include <gtest/gtest.h>
#include <opencv2/videoio.hpp>

#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "sources/source_address.h"

namespace {

// Shows line breaks in case descriptions, so that a failing IRC or file case reads on one line.
std::string visible(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else
      out += c;
  }
  // Cuts after escaping, so each escape pair counts as two characters toward the 80; a 5000-byte
  // address prints as its first 80 characters followed by "...".
  return out.size() > 80 ? out.substr(0, 80) + "..." : out;
}

// ---- Locations: prefixes, device numbers, "file://", aliases and backend parts. ----

struct LocationCase {
  // Becomes the generated test name through the name generator below, so it must be unique in its
  // table and hold only letters, digits or underscores.
  const char* name;
  std::string address;
  std::string original;
  std::string path;
  std::string alias;
  // -1 unless the whole location is one digit: "7" gives 7, but "12" and "0[alias=X]" give -1.
  int device_number;
  // The parsed backend part decides this; with no backend part the value stays cv::CAP_V4L2, and
  // an empty or unknown one gives cv::CAP_ANY.
  int capture_api;
  std::string backend;
  std::string fourcc;
};

// Googletest finds this overload by argument-dependent lookup and uses it to print a failing
// parameter, so an address with line breaks still prints on one line.
void PrintTo(const LocationCase& c, std::ostream* os) { *os << c.name << " \"" << visible(c.address) << "\""; }

// Each row lists the input, then the expected original, path, alias, device number, capture API,
// backend name and fourcc; the row's name says which rule it covers.
const LocationCase kLocationCases[] = {
    {"CameraPrefixDigit", "camera://2", "2", "2", "", 2, cv::CAP_V4L2, "", ""},
    {"BareDigit", "7", "7", "7", "", 7, cv::CAP_V4L2, "", ""},
    {"DigitZero", "0", "0", "0", "", 0, cv::CAP_V4L2, "", ""},
    {"TwoDigitsAreALocation", "12", "12", "12", "", -1, cv::CAP_V4L2, "", ""},
    {"DigitWithAliasIsNoDevice", "0[alias=X]", "0[alias=X]", "0", "X", -1, cv::CAP_V4L2, "", ""},
    {"CameraPrefixIsCaseSensitive", "CAMERA://2", "CAMERA://2", "CAMERA://2", "", -1, cv::CAP_V4L2, "", ""},
    {"ImagePrefix", "image://pic.png", "pic.png", "pic.png", "", -1, cv::CAP_V4L2, "", ""},
    {"CameraThenImagePrefix", "camera://image://pic.png", "pic.png", "pic.png", "", -1, cv::CAP_V4L2, "", ""},
    {"ImageThenCameraKeepsCamera", "image://camera://2", "camera://2", "camera://2", "", -1, cv::CAP_V4L2, "",
     ""},
    {"BackendAndFourcc", "/dev/video0::V4L:MJPG", "/dev/video0::V4L:MJPG", "/dev/video0", "", -1, cv::CAP_V4L2,
     "V4L", "MJPG"},
    {"Alias", "/dev/video0[alias=Sony]", "/dev/video0[alias=Sony]", "/dev/video0", "Sony", -1, cv::CAP_V4L2, "",
     ""},
    {"AliasDropsWhatFollows", "/dev/video0[alias=Sony]::FFMPEG", "/dev/video0[alias=Sony]::FFMPEG", "/dev/video0",
     "Sony", -1, cv::CAP_V4L2, "", ""},
    {"AliasWithoutClosingBracket", "cam[alias=Front door", "cam[alias=Front door", "cam", "Front door", -1,
     cv::CAP_V4L2, "", ""},
    {"OnlyTheFirstAliasCounts", "a[alias=B][alias=C]", "a[alias=B][alias=C]", "a", "B", -1, cv::CAP_V4L2, "", ""},
    {"FilePrefixAnyCaseEndsAtLineFeed", "FILE:///tmp/a.mp4\nrest", "FILE:///tmp/a.mp4\nrest", "/tmp/a.mp4", "", -1,
     cv::CAP_V4L2, "", ""},
    {"FilePrefixEndsAtCarriageReturn", "file:///tmp/b.mp4\r\nx", "file:///tmp/b.mp4\r\nx", "/tmp/b.mp4", "", -1,
     cv::CAP_V4L2, "", ""},
    {"FileWithBackend", "file:///tmp/a.mp4::FFMPEG", "file:///tmp/a.mp4::FFMPEG", "/tmp/a.mp4", "", -1,
     cv::CAP_FFMPEG, "FFMPEG", ""},
    {"LineFeedWithoutFilePrefixStays", "a\nb", "a\nb", "a\nb", "", -1, cv::CAP_V4L2, "", ""},
    {"StreamWithBackend", "rtsp://cam.example/stream::FFMPEG", "rtsp://cam.example/stream::FFMPEG",
     "rtsp://cam.example/stream", "", -1, cv::CAP_FFMPEG, "FFMPEG", ""},
    {"UnknownBackendIsAutomatic", "x::NOSUCH:YUYV", "x::NOSUCH:YUYV", "x", "", -1, cv::CAP_ANY, "NOSUCH", "YUYV"},
    {"BackendNamesAreCaseSensitive", "x::ffmpeg", "x::ffmpeg", "x", "", -1, cv::CAP_ANY, "ffmpeg", ""},
    {"EmptyBackendIsAutomatic", "x::", "x::", "x", "", -1, cv::CAP_ANY, "", ""},
    {"FourccKeepsFourCharacters", "x::V4L2:MJPGXY", "x::V4L2:MJPGXY", "x", "", -1, cv::CAP_V4L2, "V4L2", "MJPG"},
    {"FourccAfterLastColon", "x::GSTREAMER:a:YUYV", "x::GSTREAMER:a:YUYV", "x", "", -1, cv::CAP_GSTREAMER,
     "GSTREAMER", "YUYV"},
    {"FirstDoubleColonEndsLocation", "a::FFMPEG::b", "a::FFMPEG::b", "a", "", -1, cv::CAP_FFMPEG, "FFMPEG", "b"},
    {"SingleColonIsPartOfLocation", "rtsp://u:p@host/s", "rtsp://u:p@host/s", "rtsp://u:p@host/s", "", -1,
     cv::CAP_V4L2, "", ""},
    {"PlainWords", "Hello world", "Hello world", "Hello world", "", -1, cv::CAP_V4L2, "", ""},
    {"AlmostAScheme", "blank:/1,2,3", "blank:/1,2,3", "blank:/1,2,3", "", -1, cv::CAP_V4L2, "", ""},
    {"Empty", "", "", "", "", -1, cv::CAP_V4L2, "", ""},
};

class Location : public testing::TestWithParam<LocationCase> {};

// Runs once per row of the table and compares each parsed field with the row, so one failing field
// does not hide the others.
TEST_P(Location, Parses) {
  const LocationCase& c = GetParam();
  SourceAddress a = parse_source_address(c.address);
  EXPECT_EQ(a.original, c.original);
  EXPECT_EQ(a.path, c.path);
  EXPECT_EQ(a.alias, c.alias);
  EXPECT_EQ(a.device_number, c.device_number);
  EXPECT_EQ(a.capture_api, c.capture_api);
  EXPECT_EQ(a.backend, c.backend);
  EXPECT_EQ(a.fourcc, c.fourcc);
  // Locations are capture devices; the caller turns one that does not open into a text source.
  EXPECT_EQ(a.kind, SourceKind::Capture);
  // A plain location carries no scheme, so the scheme-only fields keep their empty or -1 values.
  EXPECT_EQ(a.scheme, "");
  EXPECT_FALSE(a.unopened_capture);
  EXPECT_EQ(a.ndi_format, -1);
}

// Names each instance after its row, so a failure reads as, e.g.,
// "Addresses/Location.Parses/AliasWithoutClosingBracket" instead of an index.
INSTANTIATE_TEST_SUITE_P(Addresses, Location, testing::ValuesIn(kLocationCases),
                         [](const testing::TestParamInfo<LocationCase>& i) { return std::string(i.param.name); });

// ---- Schemes: kind, whether a capture object is kept unopened, argument and NDI format. ----

struct SchemeCase {
  const char* name;
  std::string address;
  std::string scheme;
  SourceKind kind;
  bool unopened_capture;
  // Everything after the scheme, line breaks and "::" included.
  std::string argument;
  int ndi_format;
};

void PrintTo(const SchemeCase& c, std::ostream* os) { *os << c.name << " \"" << visible(c.address) << "\""; }

using K = SourceKind;
// Short alias for the kind enum, to keep the rows of the table below on one or two lines.
const SchemeCase kSchemeCases[] = {
    {"Blank", "blank://92,27,124,255", "blank://", K::Blank, true, "92,27,124,255", -1},
    {"BlankUpperCase", "BLANK://1,2,3,4", "blank://", K::Blank, true, "1,2,3,4", -1},
    {"Dynamic", "dynamic://News at %H", "dynamic://", K::DynamicText, true, "News at %H", -1},
    {"Slideshow", "slideshow:///home/pics", "slideshow://", K::Slideshow, false, "/home/pics", -1},
    {"Alert", "alert://a.txt:1:0:5:1:b.wav", "alert://", K::Alert, false, "a.txt:1:0:5:1:b.wav", -1},
    {"Pipe", "pipe://ls -l", "pipe://", K::Pipe, true, "ls -l", -1},
    {"Irc", "irc://irc.example\n6667\nme\npw\n#studio", "irc://", K::Text, true, "irc.example\n6667\nme\npw\n#studio",
     -1},
    {"Ndi", "ndi://HOST (Cam 1)", "ndi://", K::Capture, true, "HOST (Cam 1)", 0},
    {"NdiUyvy", "ndi_uyvy://HOST (Cam 1)", "ndi_uyvy://", K::Capture, true, "HOST (Cam 1)", 1},
    {"NdiP216", "ndi_p216://S", "ndi_p216://", K::Capture, true, "S", 2},
    {"NdiBgrx", "NDI_BGRX://S", "ndi_bgrx://", K::Capture, true, "S", 3},
    {"NdiRgbx", "ndi_rgbx://S", "ndi_rgbx://", K::Capture, true, "S", 4},
    {"NdiI420IsText", "ndi_i420://x", "ndi_i420://", K::Text, true, "x", -1},
    {"NdiUyvaIsText", "ndi_uyva://x", "ndi_uyva://", K::Text, true, "x", -1},
    {"Sff", "sff://frames.sff", "sff://", K::FrameFile, false, "frames.sff", -1},
    {"Osg", "osg://cow.osg", "osg://", K::Scene3D, false, "cow.osg", -1},
    {"Desktop", "desktop://", "desktop://", K::Desktop, true, "", -1},
    {"This", "this://", "this://", K::Text, false, "", -1},
    {"Window", "window://12345", "window://", K::Window, true, "12345", -1},
    {"Pseudo", "pseudo://cam", "pseudo://", K::PseudoCamera, true, "cam", -1},
    {"Plugin", "plugin://my_camera", "plugin://", K::PluginCamera, false, "my_camera", -1},
    {"Timer", "timer://60,0:1", "timer://", K::Timer, true, "60,0:1", -1},
    {"Clock", "clock://1:2", "clock://", K::Clock, true, "1:2", -1},
    {"Av", "av://movie.mp4", "av://", K::Media, true, "movie.mp4", -1},
    {"Vector", "vector://drawing.svg", "vector://", K::Vector, true, "drawing.svg", -1},
    {"Html", "html://example.com\nbody{}", "html://", K::Html, true, "example.com\nbody{}", -1},
    {"Http", "http://example.com", "http://", K::Html, true, "example.com", -1},
    {"Https", "HTTPS://example.com", "https://", K::Html, true, "example.com", -1},
    {"HtmlSource", "html source://<p>hi</p>", "html source://", K::Html, false, "<p>hi</p>", -1},
    {"Sourced", "sourced://MyCam", "sourced://", K::Sourced, true, "MyCam", -1},
    {"Edge", "edge://(2))Cam", "edge://", K::Edge, true, "(2))Cam", -1},
    {"Chroma", "chroma://(0.72)MyCamera1", "chroma://", K::Chroma, true, "(0.72)MyCamera1", -1},
    {"Alternating", "alternating://3", "alternating://", K::Alternating, false, "3", -1},
    {"All", "all://", "all://", K::All, false, "", -1},
    {"Split", "split://3,2;a,b", "split://", K::Split, false, "3,2;a,b", -1},
    // A backend part is not split off a scheme address: "::" belongs to its parameters.
    {"SchemeKeepsDoubleColon", "pipe://echo a::b", "pipe://", K::Pipe, true, "echo a::b", -1},
};

class SchemeAddress : public testing::TestWithParam<SchemeCase> {};

TEST_P(SchemeAddress, Parses) {
  const SchemeCase& c = GetParam();
  SourceAddress a = parse_source_address(c.address);
  EXPECT_EQ(a.scheme, c.scheme);
  EXPECT_EQ(a.kind, c.kind);
  EXPECT_EQ(a.unopened_capture, c.unopened_capture);
  EXPECT_EQ(a.argument, c.argument);
  EXPECT_EQ(a.ndi_format, c.ndi_format);
  // The working path is the whole location, scheme included and as written.
  EXPECT_EQ(a.path, c.address);
  EXPECT_EQ(a.original, c.address);
  EXPECT_EQ(a.alias, "");
  EXPECT_EQ(a.device_number, -1);
  // No backend part is split off a scheme address, so the capture API keeps the default that a
  // bare location also gets.
  EXPECT_EQ(a.capture_api, cv::CAP_V4L2);
  EXPECT_EQ(a.backend, "");
  EXPECT_EQ(a.fourcc, "");
}

TEST_P(SchemeAddress, TakesPrefixesAndAlias) {
  const SchemeCase& c = GetParam();
  SourceAddress a = parse_source_address("camera://" + c.address + "[alias=Tile 1]");
  EXPECT_EQ(a.scheme, c.scheme);
  EXPECT_EQ(a.path, c.address);
  EXPECT_EQ(a.original, c.address + "[alias=Tile 1]");
  EXPECT_EQ(a.alias, "Tile 1");
  EXPECT_EQ(a.argument, c.argument);
}

INSTANTIATE_TEST_SUITE_P(Addresses, SchemeAddress, testing::ValuesIn(kSchemeCases),
                         [](const testing::TestParamInfo<SchemeCase>& i) { return std::string(i.param.name); });

// ---- Backend names. ----

struct BackendCase {
  const char* name;
  // The capture API the name must select; cv::CAP_ANY where the name must select nothing.
  int api;
};

void PrintTo(const BackendCase& c, std::ostream* os) { *os << c.name; }

// Both "V4L" and "V4L2" select cv::CAP_V4L2; every other row maps one name to the constant of the
// same name.
const BackendCase kBackendCases[] = {
    {"VFW", cv::CAP_VFW},
    {"V4L", cv::CAP_V4L2},
    {"V4L2", cv::CAP_V4L2},
    {"FIREWIRE", cv::CAP_FIREWIRE},
    {"IEEE1394", cv::CAP_IEEE1394},
    {"DC1394", cv::CAP_DC1394},
    {"CMU1394", cv::CAP_CMU1394},
    {"QT", cv::CAP_QT},
    {"UNICAP", cv::CAP_UNICAP},
    {"DSHOW", cv::CAP_DSHOW},
    {"PVAPI", cv::CAP_PVAPI},
    {"OPENNI", cv::CAP_OPENNI},
    {"OPENNI_ASUS", cv::CAP_OPENNI_ASUS},
    {"ANDROID", cv::CAP_ANDROID},
    {"XIAPI", cv::CAP_XIAPI},
    {"AVFOUNDATION", cv::CAP_AVFOUNDATION},
    {"GIGANETIX", cv::CAP_GIGANETIX},
    {"MSMF", cv::CAP_MSMF},
    {"WINRT", cv::CAP_WINRT},
    {"INTELPERC", cv::CAP_INTELPERC},
    {"OPENNI2", cv::CAP_OPENNI2},
    {"OPENNI2_ASUS", cv::CAP_OPENNI2_ASUS},
    {"GPHOTO2", cv::CAP_GPHOTO2},
    {"GSTREAMER", cv::CAP_GSTREAMER},
    {"FFMPEG", cv::CAP_FFMPEG},
    {"IMAGES", cv::CAP_IMAGES},
    {"ARAVIS", cv::CAP_ARAVIS},
    {"OPENCV_MJPEG", cv::CAP_OPENCV_MJPEG},
    {"INTEL_MFX", cv::CAP_INTEL_MFX},
    {"XINE", cv::CAP_XINE},
    // Whole words only: neither a part nor an extension of a name selects it.
    {"FFMPEGX", cv::CAP_ANY},
    {"V4", cv::CAP_ANY},
    {"OPENNI2_", cv::CAP_ANY},
    {" FFMPEG", cv::CAP_ANY},
    {"", cv::CAP_ANY},
};

class BackendName : public testing::TestWithParam<BackendCase> {};

TEST_P(BackendName, SelectsCaptureApi) {
  const BackendCase& c = GetParam();
  EXPECT_EQ(capture_api_by_name(c.name), c.api);
  // For the empty name the address becomes "/dev/video3:::GREY": the backend part before the next
  // colon is empty, which gives cv::CAP_ANY, and the fourcc still comes after the last colon.
  SourceAddress a = parse_source_address(std::string("/dev/video3::") + c.name + ":GREY");
  EXPECT_EQ(a.path, "/dev/video3");
  EXPECT_EQ(a.capture_api, c.api);
  EXPECT_EQ(a.fourcc, "GREY");
}

// No name generator here: the rows "" and " FFMPEG" are not valid test names, so the instances are
// numbered instead.
INSTANTIATE_TEST_SUITE_P(Addresses, BackendName, testing::ValuesIn(kBackendCases));

TEST(SourceAddressDefaults, NoBackendMeansVideo4Linux2) {
  EXPECT_EQ(SourceAddress{}.capture_api, cv::CAP_V4L2);
  // A device path with no "::" part must still pick the Video4Linux2 backend, just as a
  // default-made address does.
  EXPECT_EQ(parse_source_address("/dev/video1").capture_api, cv::CAP_V4L2);
}

// ---- Scheme parameters. ----

struct BlankCase {
  std::string address;
  std::array<int, 4> rgba;
};

void PrintTo(const BlankCase& c, std::ostream* os) { *os << '"' << c.address << '"'; }

// Rules shown by the rows: missing parts are 0, so a missing alpha is transparent; each value is
// clamped to 0..255 (300 gives 255, -5 gives 0, an overflowing number gives 255); text that is not
// a number gives 0; leading spaces are skipped; a fifth value is ignored.
const BlankCase kBlankCases[] = {
    {"blank://92,27,124,255", {{92, 27, 124, 255}}},
    {"blank://92,27,124", {{92, 27, 124, 0}}},  // no alpha: fully transparent
    {"blank://", {{0, 0, 0, 0}}},
    {"BLANK://1,2,3,4", {{1, 2, 3, 4}}},
    {"blank://300,-5,12,99999999999", {{255, 0, 12, 255}}},
    {"blank://1,,3", {{1, 0, 3, 0}}},
    {"blank://1,2,3,4,5", {{1, 2, 3, 4}}},
    {"blank:// 7, 8,x,9", {{7, 8, 0, 9}}},
};

class BlankParameters : public testing::TestWithParam<BlankCase> {};

TEST_P(BlankParameters, ReadsClampedColour) {
  // Compares all four channels at once as a std::array, so a wrong channel order fails as well.
  EXPECT_EQ(parse_source_address(GetParam().address).blank_rgba, GetParam().rgba);
}

INSTANTIATE_TEST_SUITE_P(Addresses, BlankParameters, testing::ValuesIn(kBlankCases));

struct DerivedCase {
  std::string address;
  double factor;
  std::string reference;
};

void PrintTo(const DerivedCase& c, std::ostream* os) { *os << '"' << c.address << '"'; }

// The factor sits in leading parentheses; any extra closing parentheses after it are skipped, but
// spaces are not, so "(1.5)))) Cam 2" names " Cam 2"; a zero, negative, unreadable or overflowing
// factor falls back to 1.0.
const DerivedCase kDerivedCases[] = {
    {"chroma://(0.72)MyCamera1", 0.72, "MyCamera1"},
    {"sourced://MyCam", 1.0, "MyCam"},
    {"edge://(2))Cam", 2.0, "Cam"},
    {"SOURCED://(1.5)))) Cam 2", 1.5, " Cam 2"},
    {"sourced://(3)", 3.0, ""},
    {"chroma://", 1.0, ""},
    {"edge://(0)Cam", 1.0, "Cam"},
    {"edge://(-2)Cam", 1.0, "Cam"},
    {"edge://(abc)Cam", 1.0, "Cam"},
    {"sourced://(1e999)Cam", 1.0, "Cam"},
    // Without a closing parenthesis there is no factor; the whole text names the source.
    {"sourced://(1.5Cam", 1.0, "(1.5Cam"},
    {"sourced:///dev/video0", 1.0, "/dev/video0"},
};

class DerivedParameters : public testing::TestWithParam<DerivedCase> {};

TEST_P(DerivedParameters, ReadsFactorAndReference) {
  SourceAddress a = parse_source_address(GetParam().address);
  // Tolerates a difference of a few units in the last place between the factor read from text and
  // the literal in the row.
  EXPECT_DOUBLE_EQ(a.factor, GetParam().factor);
  EXPECT_EQ(a.reference, GetParam().reference);
}

INSTANTIATE_TEST_SUITE_P(Addresses, DerivedParameters, testing::ValuesIn(kDerivedCases));

struct AlternatingCase {
  std::string address;
  double interval;
};

void PrintTo(const AlternatingCase& c, std::ostream* os) { *os << '"' << c.address << '"'; }

// The interval falls back to 5.0 when it is missing, zero, negative, unreadable or overflows as
// "1e999" does; a positive fraction such as 0.5 is kept.
const AlternatingCase kAlternatingCases[] = {
    {"alternating://3", 3.0},   {"alternating://", 5.0},     {"alternating://0", 5.0},
    {"alternating://-2", 5.0},  {"alternating://0.5", 0.5},  {"alternating://x", 5.0},
    {"alternating://1e999", 5.0},
};

class AlternatingParameters : public testing::TestWithParam<AlternatingCase> {};

TEST_P(AlternatingParameters, ReadsInterval) {
  EXPECT_DOUBLE_EQ(parse_source_address(GetParam().address).alternating_interval, GetParam().interval);
}

INSTANTIATE_TEST_SUITE_P(Addresses, AlternatingParameters, testing::ValuesIn(kAlternatingCases));

struct SplitCase {
  std::string address;
  int columns, rows;
  // Columns and rows are the grid expected after defaults and limits, not the numbers as written.
  std::vector<std::string> names;  // empty: only the count (columns x rows) is checked
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << '"' << c.address << '"'; }

// Rules shown by the rows: missing or empty counts default to 2; a count below 1 becomes 1;
// columns times rows is held to at most 128 by cutting columns ("200,1" gives 128 by 1) or rows
// ("16,16" gives 16 by 8); names are padded with "" or cut to the tile count; an alias part is
// removed from the last name.
const SplitCase kSplitCases[] = {
    // "[blank]" is not "[alias=": it is a name like the others.
    {"split://3,2;cam1,street cam,office cam,hallway,[blank],front door",
     3,
     2,
     {"cam1", "street cam", "office cam", "hallway", "[blank]", "front door"}},
    {"split://2,2;a", 2, 2, {"a", "", "", ""}},
    {"split://1,2;a,b,c,d", 1, 2, {"a", "b"}},
    {"split://", 2, 2, {"", "", "", ""}},
    {"split://3", 3, 2, {"", "", "", "", "", ""}},
    {"split://,1;x,y", 2, 1, {"x", "y"}},
    {"split://2,2;a,,c", 2, 2, {"a", "", "c", ""}},
    {"split://0,-3;a,b", 1, 1, {"a"}},
    {"split://200,1", 128, 1, {}},
    {"split://16,16", 16, 8, {}},
    {"split://99999999999,99999999999", 128, 1, {}},
    {"split://3,2;a,b[alias=Wall]", 3, 2, {"a", "b", "", "", "", ""}},
};

class SplitParameters : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitParameters, ReadsGridAndNames) {
  const SplitCase& c = GetParam();
  SourceAddress a = parse_source_address(c.address);
  EXPECT_EQ(a.split_columns, c.columns);
  EXPECT_EQ(a.split_rows, c.rows);
  ASSERT_EQ(a.split_names.size(), static_cast<size_t>(c.columns * c.rows));
  EXPECT_LE(a.split_names.size(), static_cast<size_t>(kMaxSplitNames));
  if (!c.names.empty()) {
    EXPECT_EQ(a.split_names, c.names);
  }
}

INSTANTIATE_TEST_SUITE_P(Addresses, SplitParameters, testing::ValuesIn(kSplitCases));

TEST(SplitParametersLimit, ReadsAtMost128Names) {
  // A 16 by 8 grid is exactly 128 tiles; the 300 names offered, each followed by a comma, test
  // that reading stops there rather than at the grid size.
  std::string address = "split://16,8;";
  for (int i = 0; i < 300; ++i) address += "n" + std::to_string(i) + ",";
  SourceAddress a = parse_source_address(address);
  ASSERT_EQ(a.split_names.size(), 128u);
  EXPECT_EQ(a.split_names.front(), "n0");
  // The first 128 names are kept in order, so the last kept one is "n127".
  EXPECT_EQ(a.split_names.back(), "n127");
}

struct DesktopCase {
  std::string address;
  std::array<int, 4> area;
};

void PrintTo(const DesktopCase& c, std::ostream* os) { *os << '"' << c.address << '"'; }

const DesktopCase kDesktopCases[] = {
    {"desktop://", {{-1, -1, -1, -1}}},
    {"desktop://10,20,640,480", {{10, 20, 640, 480}}},
    {"desktop://10,20", {{10, 20, -1, -1}}},
    {"desktop://,5", {{-1, 5, -1, -1}}},
    {"desktop://0,0,x,480", {{0, 0, -1, 480}}},
};

class DesktopParameters : public testing::TestWithParam<DesktopCase> {};

TEST_P(DesktopParameters, ReadsArea) {
  EXPECT_EQ(parse_source_address(GetParam().address).desktop_area, GetParam().area);
}

INSTANTIATE_TEST_SUITE_P(Addresses, DesktopParameters, testing::ValuesIn(kDesktopCases));

// ---- The alias made from an address. ----

struct AliasCase {
  std::string address;
  std::string alias;
};

void PrintTo(const AliasCase& c, std::ostream* os) { *os << '"' << visible(c.address) << '"'; }

const AliasCase kAliasCases[] = {
    {"irc://irc.example\n6667\ntavrik\nsecret\n#studio", "irc://irc.example\n6667\ntavrik\n#studio"},
    {"IRC://irc.example\n6667\ntavrik\nsecret\n#studio", "IRC://irc.example\n6667\ntavrik\n#studio"},
    {"camera://irc://s\n1\nu\nsecret\n#c", "camera://irc://s\n1\nu\n#c"},
    {"irc://s\n6667\nu\nsecret", "irc://s\n6667\nu"},
    {"irc://s\n6667\nu\n\n#c", "irc://s\n6667\nu\n#c"},
    {"irc://s\r\n6667\r\nu\r\nsecret\r\n#c", "irc://s\r\n6667\r\nu\r\n#c"},
    {"irc://s\n6667\nu", "irc://s\n6667\nu"},
    {"irc://s\n6667\nu\nsecret\n#c\nmore", "irc://s\n6667\nu\n#c\nmore"},
    {"/dev/video0", "/dev/video0"},
    {"html://a\nb\nc\nd\ne", "html://a\nb\nc\nd\ne"},
    {"Hello world", "Hello world"},
};

class AliasFromAddress : public testing::TestWithParam<AliasCase> {};

TEST_P(AliasFromAddress, IsTheAddressWithoutPassword) {
  std::string alias = alias_from_address(GetParam().address);
  EXPECT_EQ(alias, GetParam().alias);
  // Every IRC row uses "secret" as its password, so its absence is checked on top of the exact
  // comparison.
  if (GetParam().address.find("irc://") != std::string::npos) {
    EXPECT_EQ(alias.find("secret"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Addresses, AliasFromAddress, testing::ValuesIn(kAliasCases));

// ---- The 4096-byte limit. ----

TEST(SourceAddressLimit, LongAddressIsCut) {
  std::string address(5000, 'a');
  SourceAddress a = parse_source_address(address);
  // A 5000-byte address is cut to kMaxAddressLength in both the original and the path, and
  // alias_from_address cuts to the same length.
  EXPECT_EQ(a.original, std::string(kMaxAddressLength, 'a'));
  EXPECT_EQ(a.path, std::string(kMaxAddressLength, 'a'));
  EXPECT_EQ(alias_from_address(address).size(), kMaxAddressLength);

  // The prefix is not stored, so it does not count against the limit.
  a = parse_source_address("camera://" + address);
  EXPECT_EQ(a.original.size(), kMaxAddressLength);

  address = std::string(kMaxAddressLength, 'b');
  // An address of exactly kMaxAddressLength bytes is kept whole.
  EXPECT_EQ(parse_source_address(address).original, address);
}

TEST(SourceAddressLimit, CutKeepsWholeCharacters) {
  std::string address = "a";
  // One byte of "a" then 2500 two-byte characters, 5001 bytes in all, so every "\xc3\xa9" starts
  // at an odd offset.
  for (int i = 0; i < 2500; ++i) address += "\xc3\xa9";  // e acute, two bytes
  SourceAddress a = parse_source_address(address);
  // The expected length is one byte under the limit: the limit falls between the two bytes of one
  // character, and the cut backs off to before that character instead of keeping half of it.
  ASSERT_EQ(a.original.size(), kMaxAddressLength - 1);
  EXPECT_EQ(a.original.substr(a.original.size() - 2), "\xc3\xa9");
}

TEST(SourceAddressLimit, AliasPartBeyondLimitIsLost) {
  std::string address = std::string(5000, 'c') + "[alias=Late]";
  SourceAddress a = parse_source_address(address);
  // The address is cut before its alias part is looked for, so "[alias=Late]" beyond the limit is
  // never read and the path is the cut run of "c".
  EXPECT_EQ(a.alias, "");
  EXPECT_EQ(a.path.size(), kMaxAddressLength);
}

}  // namespace
