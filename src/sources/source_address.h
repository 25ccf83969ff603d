// Source addresses: the pure parser that turns the text a source is created from into a plain
// description (kind, working path, alias, backend, FOURCC, scheme parameters). No devices, no FLTK.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "sources/source_kind.h"

constexpr size_t kMaxAddressLength = 4096;
constexpr int kMaxSplitNames = 128;

struct SourceAddress {
  std::string original;  // "original path": the address with only "camera://"/"image://" removed
  std::string path;      // "path": the working location (prefixes, alias and backend parts removed)
  std::string alias;     // from "[alias=...]", else empty
  int device_number = -1;  // 0..9 when the location is a single digit (tried as a V4L device first)

  std::string scheme;        // the known scheme that matched, lower case with "://"; empty for locations
  SourceKind kind = SourceKind::Capture;  // what the scheme gives; Capture for plain locations
  bool unopened_capture = false;  // a scheme that never opens a capture device but keeps a capture object
  std::string argument;      // the text after the scheme

  std::string backend;       // backend name as written ("V4L", "FFMPEG", ...), empty when none
  int capture_api = 200;     // OpenCV capture API id; V4L2 (200) when no backend, CAP_ANY (0) when unknown
  std::string fourcc;        // up to 4 characters

  // Scheme parameters.
  std::array<int, 4> blank_rgba{{0, 0, 0, 0}};
  double factor = 1.0;           // sourced/edge/chroma "(factor)"
  std::string reference;         // sourced/edge/chroma: alias or path of the referenced source
  double alternating_interval = 5.0;
  int split_columns = 2, split_rows = 2;
  std::vector<std::string> split_names;  // exactly columns x rows names (at most 128), empty ones allowed
  std::array<int, 4> desktop_area{{-1, -1, -1, -1}};
  int ndi_format = -1;  // 0..4 for ndi://, ndi_uyvy://, ndi_p216://, ndi_bgrx://, ndi_rgbx://
};

SourceAddress parse_source_address(const std::string& address);

// OpenCV capture API id of a backend name (whole word, case-sensitive); CAP_ANY (0) when unknown.
int capture_api_by_name(const std::string& name);

// The alias a source gets from its address when none is given; never shows an IRC password.
std::string alias_from_address(const std::string& address);
