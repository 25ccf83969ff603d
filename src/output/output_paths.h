// The list of single-stream outputs (files, network streams, NDI) and its file "outputs.txt". The file
// holds stream keys, so it is written private to the user and atomically, and texts shown to the
// operator or logged go through mask_output_secrets.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

struct OutputPath {
  std::string name;
  std::string path;  // text in the substitution language, without file extension
  bool active = false;
  bool operator==(const OutputPath& o) const { return name == o.name && path == o.path && active == o.active; }
};

constexpr size_t kMaxOutputPaths = 128;
constexpr size_t kMaxOutputLine = 8192;  // longer lines are skipped whole, never cut

// Reads the lines of an outputs file: "*" as first character marks the output active, the name lies
// between the first "[" and the next "]", the rest of the line is the path. Empty lines, lines without
// a path and overlong lines are skipped; a line without "]" is a name without a path (skipped); entries
// after the 128th are ignored. Each skipped non-empty line adds a message to `warnings` when given.
std::vector<OutputPath> parse_output_paths(const std::string& text, std::vector<std::string>* warnings = nullptr);

// One "%c[%s]%s\n" line per output. Line breaks in names and paths become spaces and "]" in a name
// becomes ")", so that every written list reads back as itself.
std::string format_output_paths(const std::vector<OutputPath>& outputs);

// Reads `file`; a missing file gives an empty list and false without a message. An existing file that
// others may read is made private (mode 0600) on the way.
bool read_output_paths(const std::string& file, std::vector<OutputPath>* outputs);

// Writes `file` through a private temporary file in the same folder that is renamed over it, so the
// file is never seen half written nor readable by others. False with an "Error: " line on failure.
bool write_output_paths(const std::string& file, const std::vector<OutputPath>& outputs);

// The text with its secret parts replaced by "****": the user and password of any URL, its query, and
// the last path element (the stream key) of rtmp and rtmps URLs.
std::string mask_output_secrets(const std::string& text);

// What the path yields once expanded: 0 file, 1 URL, 2 NDI. The expansion reads no files and fetches
// nothing, so it is safe on the interface thread at every key press.
int output_path_kind(const std::string& path);
