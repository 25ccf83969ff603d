// The substitution language of texts and output names ("%Y", "%frame", "[file=...]", "[curl=...]"),
// the classification of output names, and time texts. Pure apart from reading files and the HTTP
// cache, both of which can be replaced.
#pragma once
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// Text written by the operator may run commands; text from outside (chat lines, program output,
// fetched bodies, file contents) is drawn literally or with presentation commands only.
enum class TextTrust { Operator, Outside };

struct ExpandContext {
  std::time_t now = 0;       // local time is taken from this (once per expansion)
  int64_t now_us = 0;        // microseconds since 1970
  bool has_window = false;
  long long frame_counter = 0;
  bool has_source = false;
  std::string source_name;            // the shown source's alias, else its path
  long long recording_elapsed_s = 0;  // the shown source's elapsed recording time
  std::string home, cwd;
  TextTrust trust = TextTrust::Operator;
  bool source_names_a_file = false;  // "%source" is made safe for a file name
  // Whole content of a file; empty when it cannot be read.
  std::function<std::string(const std::string& path)> read_file;
  // Body of an HTTP request (user and password may be empty); empty when nothing has arrived.
  std::function<std::string(const std::string& url, const std::string& user, const std::string& password)> fetch;

  // A context for now, with HOME and PWD from the environment, files read from disk and HTTP through
  // the program's cache.
  static ExpandContext Now();
};

// The expanded text and the parts of it that came from outside (file contents, fetched bodies):
// drawing must treat those as outside text.
struct ExpandedText {
  std::string text;
  std::vector<std::pair<size_t, size_t>> outside;  // [begin, end) byte ranges
  int flags = 0;                                    // 1: "%tod", 2: "%elapsed"
  bool IsOutside(size_t position) const;
  // Whether any byte of [begin, end) came from outside.
  bool TouchesOutside(size_t begin, size_t end) const;
};

ExpandedText expand_text(const std::string& in, const ExpandContext& context);

// What an expanded output name is: 0 plain (a file), 1 a URL ("://" anywhere), 2 an NDI output.
// For NDI names, `ndi_name` gets the name after the scheme when it is not empty and `ndi_format` the
// pixel format the scheme selects (left alone for plain "ndi://").
int classify_output(const std::string& expanded, std::string* ndi_name, int* ndi_format);

// "minutes:seconds", "hours:minutes:seconds" or "days:hours:minutes:seconds" in seconds; else 0.
double time_str_eval(const std::string& text);

// The value found by walking `keys` (separated by "|") from the top object of a JSON body: a string as
// it is, a number printed with "%g"; empty when the body is not JSON (with a message) or nothing is found.
std::string json_walk(const std::string& body, const std::string& keys);
