// Reading JSON settings files with cJSON: an owning document and typed lookups that leave a field
// unchanged when its key is absent or has the wrong type.
#pragma once
#include <memory>
#include <string>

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
