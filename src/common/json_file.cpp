// cJSON wrappers shared by every settings reader.
#include "common/json_file.h"

#include <cjson/cJSON.h>

#include <cstdio>
#include <fstream>
#include <sstream>

void CJsonDeleter::operator()(cJSON* item) const { cJSON_Delete(item); }

JsonReadStatus parse_json_text(const std::string& text, JsonDoc& doc) {
  const char* end = nullptr;
  cJSON* root = cJSON_ParseWithLengthOpts(text.c_str(), text.size() + 1, &end, 0);
  if (!root) {
    const char* where = end ? end : cJSON_GetErrorPtr();
    std::fprintf(stderr, "Error: JSON Error before: %s\n", where ? where : "");
    return JsonReadStatus::ParseError;
  }
  doc.reset(root);
  return JsonReadStatus::Ok;
}

JsonReadStatus read_json_file(const std::string& path, JsonDoc& doc) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return JsonReadStatus::Missing;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return parse_json_text(buffer.str(), doc);
}

bool json_get_number(const cJSON* object, const char* key, double& out) {
  const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
  if (!cJSON_IsNumber(item)) return false;
  out = item->valuedouble;
  return true;
}

bool json_get_int(const cJSON* object, const char* key, int& out) {
  double value = 0;
  if (!json_get_number(object, key, value)) return false;
  if (value > 2147483647.0) value = 2147483647.0;
  if (value < -2147483648.0) value = -2147483648.0;
  out = static_cast<int>(value);
  return true;
}

bool json_get_string(const cJSON* object, const char* key, std::string& out) {
  const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
  if (!cJSON_IsString(item) || !item->valuestring) return false;
  out = item->valuestring;
  return true;
}
