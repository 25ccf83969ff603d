// JSON settings files: reading with cJSON (an owning document and typed lookups that leave a field
// unchanged when its key is absent or has the wrong type), and the one writer of the text form every
// settings file uses, saved through a temporary file so that a failed write never loses the old one.
#pragma once
#include <memory>
#include <string>
#include <vector>

struct cJSON;

struct CJsonDeleter {
  void operator()(cJSON* item) const;
};
using JsonDoc = std::unique_ptr<cJSON, CJsonDeleter>;

enum class JsonReadStatus { Ok, Missing, ParseError };

// Reads and parses a file. A parse failure prints "Error: JSON Error before: %s\n" on standard error
// with the text where parsing stopped and returns ParseError; a missing file returns Missing quietly.
JsonReadStatus read_json_file(const std::string& path, JsonDoc& doc);
JsonReadStatus parse_json_text(const std::string& text, JsonDoc& doc);

// Typed lookups: they return false and leave `out` as it was when the key is absent or mistyped.
bool json_get_number(const cJSON* object, const char* key, double& out);
bool json_get_int(const cJSON* object, const char* key, int& out);
bool json_get_string(const cJSON* object, const char* key, std::string& out);

// Text with the characters JSON needs escaped (quote, backslash, control characters) escaped.
std::string json_escape(const std::string& text);
// Numbers in the C locale whatever the process locale: doubles with six decimals (a value that is not
// finite is written as 0, so the file stays readable), and the shortest form that reads back equal.
std::string json_fixed6(double value);
std::string json_shortest(double value);

// The text form of settings files: one key per line, indented with tabs by nesting depth, a comma
// after every value but the last of its object; lists of numbers or texts on one line; lists of
// records as one braced object per record.
class JsonWriter {
 public:
  JsonWriter();
  void Int(const char* key, long long value);
  void Double(const char* key, double value);
  void Text(const char* key, const std::string& value);
  void IntList(const char* key, const std::vector<int>& values);
  void DoubleList(const char* key, const std::vector<double>& values);
  void TextList(const char* key, const std::vector<std::string>& values);
  // A value kept from a file as it was read (numbers in their shortest form).
  void Value(const char* key, const cJSON* value);
  // "key": [ ... ] holding records; each record between BeginRecord and EndRecord.
  void BeginRecords(const char* key);
  void EndRecords();
  void BeginRecord();
  void EndRecord();
  // The whole text, closed with "}\n"; the writer is finished.
  std::string Finish();

 private:
  void Line(const char* key);  // separator, indentation and "key": of the next value
  void Open(char opening, char closing);
  void Close();
  std::string text_;
  std::vector<bool> first_;  // per open level: nothing written in it yet
  std::string closers_;      // per open level: its closing bracket
};

// Writes a settings file through a temporary file in the same directory renamed over `path`. On
// failure the old file is left as it was, "Error: Cannot write <path>: <reason>." goes to standard
// error and false is returned.
bool write_settings_file(const std::string& path, const std::string& text);
