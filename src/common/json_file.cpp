// cJSON wrappers shared by every settings reader, and the settings writer.
#include "common/json_file.h"

#include "common/text_file.h"

#include <cjson/cJSON.h>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

// Lets JsonDoc release a whole cJSON tree, children included, through cJSON_Delete when the
// pointer is reset or goes out of scope.
void CJsonDeleter::operator()(cJSON* item) const { cJSON_Delete(item); }

JsonReadStatus parse_json_text(const std::string& text, JsonDoc& doc) {
  const char* end = nullptr;
  // The length counts the terminating NUL that c_str() guarantees. The final 0 means text after
  // the first complete value is not checked.
  cJSON* root = cJSON_ParseWithLengthOpts(text.c_str(), text.size() + 1, &end, 0);
  if (!root) {
    // `end` may be left unset on failure, so this falls back to cJSON's own error position, and
    // then to "" so that %s never receives null. At most 60 characters of the remaining text are
    // shown.
    const char* where = end ? end : cJSON_GetErrorPtr();
    std::fprintf(stderr, "Error: JSON Error before: %.60s\n", where ? where : "");
    return JsonReadStatus::ParseError;
  }
  // `doc` is replaced only on success, so a failed parse leaves the caller's previous document in
  // place.
  doc.reset(root);
  return JsonReadStatus::Ok;
}

JsonReadStatus read_json_file(const std::string& path, JsonDoc& doc) {
  std::ifstream in(path, std::ios::binary);
  // Any failure to open the file is reported as Missing, without a message.
  if (!in) return JsonReadStatus::Missing;
  std::ostringstream buffer;
  // The whole file is read in binary mode, so its bytes reach the parser unchanged, carriage
  // returns included.
  buffer << in.rdbuf();
  return parse_json_text(buffer.str(), doc);
}

bool json_get_number(const cJSON* object, const char* key, double& out) {
  const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
  // A numeric string such as "3" is not a number here, so `out` keeps its old value.
  if (!cJSON_IsNumber(item)) return false;
  out = item->valuedouble;
  return true;
}

bool json_get_int(const cJSON* object, const char* key, int& out) {
  double value = 0;
  if (!json_get_number(object, key, value)) return false;
  // NaN cannot be clamped, so it is refused. Other values are clamped to the int range and then
  // truncated toward zero: 3.9 gives 3, -3.9 gives -3, and 1e12 gives 2147483647.
  if (std::isnan(value)) return false;
  if (value > 2147483647.0) value = 2147483647.0;
  if (value < -2147483648.0) value = -2147483648.0;
  out = static_cast<int>(value);
  return true;
}

bool json_get_string(const cJSON* object, const char* key, std::string& out) {
  const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
  // A string item with a null valuestring is treated as mistyped rather than copied.
  if (!cJSON_IsString(item) || !item->valuestring) return false;
  out = item->valuestring;
  return true;
}

std::string json_escape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  // Bytes are taken as unsigned so that the `c < 0x20` test does not catch bytes of 0x80 and
  // above, which are copied as they are.
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (c < 0x20) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\u%04x", c);
          out += hex;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

std::string json_fixed6(double value) {
  // NaN and the infinities are written as "0.000000".
  if (!std::isfinite(value)) value = 0;
  // 400 bytes hold the fixed form of the largest double: 309 integer digits, a sign, a point and
  // six decimals. to_chars ignores the locale, so the decimal point is always '.'.
  char buffer[400];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
  return std::string(buffer, r.ptr);
}

std::string json_shortest(double value) {
  if (!std::isfinite(value)) value = 0;
  char buffer[64];
  // Without a format, to_chars writes the shortest text that reads back equal, switching to
  // exponent form when that is shorter (for example 1e+300). 64 bytes are therefore ample.
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, r.ptr);
}

namespace {

std::string quoted(const std::string& text) { return "\"" + json_escape(text) + "\""; }

// Strings, numbers, booleans and null all count as scalars.
bool is_scalar(const cJSON* v) { return !cJSON_IsArray(v) && !cJSON_IsObject(v); }

std::string scalar_text(const cJSON* v) {
  if (cJSON_IsNumber(v)) return json_shortest(v->valuedouble);
  if (cJSON_IsString(v)) return quoted(v->valuestring ? v->valuestring : "");
  if (cJSON_IsTrue(v)) return "true";
  if (cJSON_IsFalse(v)) return "false";
  // Any item that is not a number, string or boolean is written as null.
  return "null";
}

}  // namespace

// The three members start in step: text_ opens the root object, and first_ and closers_ each hold
// one entry for it. first_.size() is the current depth and gives the indentation.
JsonWriter::JsonWriter() : text_("{\n"), first_{true}, closers_("}") {}

void JsonWriter::Line(const char* key) {
  // Every value but the first in its level is preceded by ",\n". For example, the second key at
  // depth 1 produces ",\n\t\"b\": ". A null key, used for array elements, writes no "key": part.
  if (!first_.back()) text_ += ",\n";
  first_.back() = false;
  text_.append(first_.size(), '\t');
  if (key) text_ += quoted(key) + ": ";
}

// Called after Line has written the key, so the bracket follows "key": on the same line. The new
// level has no values yet.
void JsonWriter::Open(char opening, char closing) {
  text_ += opening;
  text_ += "\n";
  first_.push_back(true);
  closers_ += closing;
}

// Close always ends the innermost open level, so Begin and End calls must nest. An empty level
// closes as "{\n" followed by the parent's tabs and "}". A filled level gets a newline before its
// indented bracket.
void JsonWriter::Close() {
  const char bracket = closers_.back();
  closers_.pop_back();
  const bool empty = first_.back();
  first_.pop_back();
  if (!empty) text_ += "\n";
  text_.append(first_.size(), '\t');
  text_ += bracket;
}

void JsonWriter::Int(const char* key, long long value) {
  Line(key);
  // Integers are written exactly with to_string, unlike Double, which always writes six decimals.
  text_ += std::to_string(value);
}

void JsonWriter::Double(const char* key, double value) {
  Line(key);
  text_ += json_fixed6(value);
}

void JsonWriter::Text(const char* key, const std::string& value) {
  Line(key);
  text_ += quoted(value);
}

void JsonWriter::IntList(const char* key, const std::vector<int>& values) {
  Line(key);
  text_ += "[";
  // Elements are separated by "," with no spaces. An empty vector gives "[]".
  for (size_t i = 0; i < values.size(); ++i) text_ += (i ? "," : "") + std::to_string(values[i]);
  text_ += "]";
}

void JsonWriter::DoubleList(const char* key, const std::vector<double>& values) {
  Line(key);
  text_ += "[";
  for (size_t i = 0; i < values.size(); ++i) text_ += (i ? "," : "") + json_fixed6(values[i]);
  text_ += "]";
}

void JsonWriter::TextList(const char* key, const std::vector<std::string>& values) {
  Line(key);
  text_ += "[";
  for (size_t i = 0; i < values.size(); ++i) text_ += (i ? "," : "") + quoted(values[i]);
  text_ += "]";
}

void JsonWriter::Value(const char* key, const cJSON* value) {
  if (cJSON_IsObject(value)) {
    Line(key);
    Open('{', '}');
    const cJSON* item = nullptr;
    // Members are copied in file order. A member without a name gets the key "".
    cJSON_ArrayForEach(item, value) Value(item->string ? item->string : "", item);
    Close();
    return;
  }
  if (cJSON_IsArray(value)) {
    bool scalars = true;
    const cJSON* item = nullptr;
    // The whole array is scanned first, because its layout depends on every element. An empty
    // array counts as scalars and is written "[]".
    cJSON_ArrayForEach(item, value) scalars = scalars && is_scalar(item);
    Line(key);
    if (scalars) {
      text_ += "[";
      bool first = true;
      cJSON_ArrayForEach(item, value) {
        text_ += (first ? "" : ",") + scalar_text(item);
        first = false;
      }
      text_ += "]";
      return;
    }
    // An array holding any object or array puts each element on its own line. The elements are
    // keyless, hence the null key below.
    Open('[', ']');
    cJSON_ArrayForEach(item, value) Value(nullptr, item);
    Close();
    return;
  }
  Line(key);
  text_ += scalar_text(value);
}

void JsonWriter::BeginRecords(const char* key) {
  Line(key);
  // The records list is an open level; each BeginRecord adds a keyless object inside it.
  Open('[', ']');
}

void JsonWriter::EndRecords() { Close(); }

void JsonWriter::BeginRecord() {
  Line(nullptr);
  Open('{', '}');
}

void JsonWriter::EndRecord() { Close(); }

std::string JsonWriter::Finish() {
  while (!first_.empty()) Close();
  text_ += "\n";
  return std::move(text_);
}

bool write_settings_file(const std::string& path, const std::string& text) {
  if (write_file_atomically(path, text)) return true;
  // errno is used as the reason, with EIO substituted when it is 0, so the message always names a
  // reason.
  std::fprintf(stderr, "Error: Cannot write %s: %s.\n", path.c_str(), std::strerror(errno ? errno : EIO));
  return false;
}
