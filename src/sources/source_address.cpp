// Source addresses: the single reader of the address grammar, so that source creation, the setup files
// and the New Source window all agree on what an address means.
#include "sources/source_address.h"

#include <opencv2/videoio.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "common/numbers.h"

namespace {

bool starts_with_nocase(const std::string& text, const char* prefix) {
  size_t i = 0;
  for (; prefix[i]; ++i) {
    if (i >= text.size()) return false;
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  }
  return true;
}

bool strip_prefix(std::string& text, const std::string& prefix) {
  if (text.compare(0, prefix.size(), prefix) != 0) return false;
  text.erase(0, prefix.size());
  return true;
}

// Cuts at a character boundary: a UTF-8 sequence split in half would show as garbage in the alias and
// breaks the text drawing of text sources.
void cut_to_limit(std::string& text) {
  if (text.size() <= kMaxAddressLength) return;
  size_t cut = kMaxAddressLength;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  text.erase(cut);
}

std::vector<std::string> split_fields(const std::string& text, char separator, size_t max_count) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (fields.size() < max_count) {
    size_t end = text.find(separator, start);
    fields.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return fields;
}

// parse_int reads any text as 0; where an absent value has a default other than 0 we must tell them apart.
bool is_number_start(const std::string& field) {
  size_t i = field.find_first_not_of(" \t");
  if (i == std::string::npos) return false;
  if (field[i] == '+' || field[i] == '-') ++i;
  if (i < field.size() && field[i] == '.') ++i;
  return i < field.size() && std::isdigit(static_cast<unsigned char>(field[i]));
}

void read_blank(SourceAddress& a) {
  std::vector<std::string> fields = split_fields(a.argument, ',', 4);
  for (size_t i = 0; i < fields.size(); ++i) a.blank_rgba[i] = std::clamp(parse_int(fields[i]), 0, 255);
}

void read_derived(SourceAddress& a) {
  const std::string& arg = a.argument;
  size_t close = arg.find(')');
  if (arg.empty() || arg[0] != '(' || close == std::string::npos) {
    a.reference = arg;
    return;
  }
  double factor = parse_double(arg.substr(1, close - 1));
  // A zero, negative or endless factor would ask the referenced source for an unusable frame size.
  a.factor = (std::isfinite(factor) && factor > 0) ? factor : 1.0;
  size_t rest = arg.find_first_not_of(')', close);
  a.reference = rest == std::string::npos ? std::string() : arg.substr(rest);
}

void read_alternating(SourceAddress& a) {
  double interval = parse_double(a.argument);
  if (std::isfinite(interval) && interval > 0) a.alternating_interval = interval;
}

void read_split(SourceAddress& a) {
  size_t semicolon = a.argument.find(';');
  std::vector<std::string> size = split_fields(a.argument.substr(0, semicolon), ',', 2);
  if (is_number_start(size[0])) a.split_columns = parse_int(size[0]);
  if (size.size() > 1 && is_number_start(size[1])) a.split_rows = parse_int(size[1]);
  // A split source draws one tile per name and can only show the 128 sources that exist; an unchecked
  // product of two typed numbers would also overflow and size the name list without bound.
  a.split_columns = std::clamp(a.split_columns, 1, kMaxSplitNames);
  a.split_rows = std::clamp(a.split_rows, 1, kMaxSplitNames / a.split_columns);
  if (semicolon != std::string::npos)
    a.split_names = split_fields(a.argument.substr(semicolon + 1), ',', kMaxSplitNames);
  a.split_names.resize(static_cast<size_t>(a.split_columns * a.split_rows));
}

void read_desktop(SourceAddress& a) {
  if (a.argument.empty()) return;
  std::vector<std::string> fields = split_fields(a.argument, ',', 4);
  for (size_t i = 0; i < fields.size(); ++i)
    if (is_number_start(fields[i])) a.desktop_area[i] = parse_int(fields[i]);
}

struct Scheme {
  const char* name;  // lower case, with "://"
  SourceKind kind;
  bool unopened_capture;  // kept with an unopened capture object instead of being tried as a location
  int ndi_format;
  void (*read)(SourceAddress&);
};

// In the order source creation tries them: the first match wins. No name is a prefix of a later one
// ("ndi://" against "ndi_uyvy://", "http://" against "https://", "html://" against "html source://"),
// so the order only matters for being the documented one.
const Scheme kSchemes[] = {
    {"blank://", SourceKind::Blank, true, -1, read_blank},
    {"dynamic://", SourceKind::DynamicText, true, -1, nullptr},
    {"slideshow://", SourceKind::Slideshow, false, -1, nullptr},
    {"alert://", SourceKind::Alert, false, -1, nullptr},
    {"pipe://", SourceKind::Pipe, true, -1, nullptr},
    {"irc://", SourceKind::Text, true, -1, nullptr},
    {"ndi://", SourceKind::Capture, true, 0, nullptr},
    {"ndi_uyvy://", SourceKind::Capture, true, 1, nullptr},
    {"ndi_p216://", SourceKind::Capture, true, 2, nullptr},
    {"ndi_bgrx://", SourceKind::Capture, true, 3, nullptr},
    {"ndi_rgbx://", SourceKind::Capture, true, 4, nullptr},
    // Offered by the New Source window, but no receiver format exists for them: they show as text.
    {"ndi_i420://", SourceKind::Text, true, -1, nullptr},
    {"ndi_uyva://", SourceKind::Text, true, -1, nullptr},
    {"sff://", SourceKind::FrameFile, false, -1, nullptr},
    {"osg://", SourceKind::Scene3D, false, -1, nullptr},
    {"desktop://", SourceKind::Desktop, true, -1, read_desktop},
    {"this://", SourceKind::Text, false, -1, nullptr},
    {"window://", SourceKind::Window, true, -1, nullptr},
    {"pseudo://", SourceKind::PseudoCamera, true, -1, nullptr},
    {"plugin://", SourceKind::PluginCamera, false, -1, nullptr},
    {"timer://", SourceKind::Timer, true, -1, nullptr},
    {"clock://", SourceKind::Clock, true, -1, nullptr},
    {"av://", SourceKind::Media, true, -1, nullptr},
    {"vector://", SourceKind::Vector, true, -1, nullptr},
    {"html://", SourceKind::Html, true, -1, nullptr},
    {"http://", SourceKind::Html, true, -1, nullptr},
    {"https://", SourceKind::Html, true, -1, nullptr},
    {"html source://", SourceKind::Html, false, -1, nullptr},
    {"sourced://", SourceKind::Sourced, true, -1, read_derived},
    {"edge://", SourceKind::Edge, true, -1, read_derived},
    {"chroma://", SourceKind::Chroma, true, -1, read_derived},
    {"alternating://", SourceKind::Alternating, false, -1, read_alternating},
    {"all://", SourceKind::All, false, -1, nullptr},
    {"split://", SourceKind::Split, false, -1, read_split},
};

struct Backend {
  const char* name;
  int api;
};

const Backend kBackends[] = {
    {"VFW", cv::CAP_VFW},
    {"V4L", cv::CAP_V4L},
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
};

SourceAddress parse_address(std::string text, bool warn_when_cut) {
  SourceAddress a;
  strip_prefix(text, "camera://");
  strip_prefix(text, "image://");
  if (text.size() > kMaxAddressLength) {
    if (warn_when_cut)
      std::fprintf(stderr, "Warning: source address longer than %zu bytes; only the first %zu are used.\n",
                   kMaxAddressLength, kMaxAddressLength);
    cut_to_limit(text);
  }
  a.original = text;
  // The caller tries the digit as a device first; it becomes "/dev/videoN" only if that opens.
  if (text.size() == 1 && text[0] >= '0' && text[0] <= '9') a.device_number = text[0] - '0';

  if (starts_with_nocase(text, "file://")) {
    // A file dropped or pasted as a URI list brings further lines with it; only the first names the file.
    text.erase(0, 7);
    text.erase(std::min(text.find_first_of("\n\r"), text.size()));
  }

  size_t alias_at = text.find("[alias=");
  if (alias_at != std::string::npos) {
    size_t start = alias_at + 7;
    size_t end = text.find(']', start);
    a.alias = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    text.erase(alias_at);
  }

  for (const Scheme& s : kSchemes) {
    if (!starts_with_nocase(text, s.name)) continue;
    a.scheme = s.name;
    a.kind = s.kind;
    a.unopened_capture = s.unopened_capture;
    a.ndi_format = s.ndi_format;
    a.argument = text.substr(a.scheme.size());
    a.path = text;
    if (s.read) s.read(a);
    return a;
  }

  size_t backend_at = text.find("::");
  if (backend_at == std::string::npos) {
    a.path = text;
    return a;
  }
  a.path = text.substr(0, backend_at);
  std::string backend_part = text.substr(backend_at + 2);
  a.backend = backend_part.substr(0, backend_part.find(':'));
  a.capture_api = capture_api_by_name(a.backend);
  size_t last_colon = backend_part.rfind(':');
  if (last_colon != std::string::npos) a.fourcc = backend_part.substr(last_colon + 1, 4);
  return a;
}

}  // namespace

// The stored texts ("original path", "path", "alias") hold at most 4096 bytes, the limit the user sees
// everywhere for paths and aliases; longer addresses are cut (after the "camera://"/"image://" prefixes,
// which are not stored) with a warning rather than refused.
SourceAddress parse_source_address(const std::string& address) { return parse_address(address, true); }

int capture_api_by_name(const std::string& name) {
  for (const Backend& b : kBackends)
    if (name == b.name) return b.api;
  return cv::CAP_ANY;
}

std::string alias_from_address(const std::string& address) {
  std::string alias = address;
  cut_to_limit(alias);
  if (parse_address(alias, false).scheme != "irc://") return alias;
  // Fields: server, port, user, password, channel, each of the first four ended by a line break.
  size_t password_start = 0;
  for (int i = 0; i < 3; ++i) {
    password_start = alias.find('\n', password_start);
    if (password_start == std::string::npos) return alias;
    ++password_start;
  }
  size_t password_end = alias.find('\n', password_start);
  // Drop the line break before the password with it, so that a missing channel leaves no empty line.
  alias.erase(password_start - 1,
              password_end == std::string::npos ? std::string::npos : password_end - (password_start - 1));
  return alias;
}
