// Expansion of the substitution language, one pass left to right; inserted contents are never
// expanded again and are marked as outside text.
#include "video/text_expand.h"

#include <cjson/cJSON.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <strings.h>

#include "common/http_cache.h"

namespace {

std::string two(int v) {
  char b[16];
  // Zero-pads to two digits: 7 gives "07".
  std::snprintf(b, sizeof b, "%02d", v);
  return b;
}

std::string read_whole_file(const std::string& path) {
  // Binary mode keeps the bytes as they are; a file that cannot be opened gives an empty string,
  // as does an empty file.
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::string();
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A source name that can stand inside a file name: no folders, no scheme.
std::string file_safe(std::string name) {
  for (size_t at; (at = name.find("://")) != std::string::npos;) name.replace(at, 3, "_");
  for (char& c : name)
    if (c == '/') c = '_';
  return name;
}

// "[curl=" SPEC "]": a URL, or USER:PASSWORD:REST with REST a URL or "json=" KEYS ":" URL.
std::string curl_command(const std::string& spec, const ExpandContext& ctx) {
  // Without a fetch function the command expands to nothing.
  if (!ctx.fetch) return std::string();
  std::string user, password, rest = spec;
  // Only a spec that starts with neither "http" nor "json=" carries credentials: "u:p:REST" gives
  // user "u", password "p" and REST; with fewer than two colons the command yields nothing.
  if (spec.compare(0, 4, "http") != 0 && spec.compare(0, 5, "json=") != 0) {
    const size_t first = spec.find(':');
    const size_t second = first == std::string::npos ? std::string::npos : spec.find(':', first + 1);
    if (second == std::string::npos) return std::string();
    user = spec.substr(0, first);
    password = spec.substr(first + 1, second - first - 1);
    rest = spec.substr(second + 1);
  }
  std::string keys;
  if (rest.compare(0, 5, "json=") == 0) {
    // KEYS run to the first colon after "json=", so "json=a|b:REST" walks a then b in the body
    // fetched from REST; keys themselves cannot contain a colon.
    const size_t colon = rest.find(':', 5);
    if (colon == std::string::npos) return std::string();
    keys = rest.substr(5, colon - 5);
    rest = rest.substr(colon + 1);
  }
  const std::string body = ctx.fetch(rest, user, password);
  // An empty body is returned without parsing, so nothing is logged while nothing has arrived yet.
  if (keys.empty() || body.empty()) return body;
  return json_walk(body, keys);
}

}  // namespace

ExpandContext ExpandContext::Now() {
  ExpandContext c;
  const auto now = std::chrono::system_clock::now();
  c.now = std::chrono::system_clock::to_time_t(now);
  c.now_us = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
  if (const char* home = std::getenv("HOME")) c.home = home;
  if (const char* pwd = std::getenv("PWD")) c.cwd = pwd;
  c.read_file = read_whole_file;
  c.fetch = [](const std::string& url, const std::string& user, const std::string& password) {
    return http_cache().Get(url, user, password);
  };
  return c;
}

bool ExpandedText::IsOutside(size_t position) const {
  for (const auto& r : outside)
    if (position >= r.first && position < r.second) return true;
  return false;
}

bool ExpandedText::TouchesOutside(size_t begin, size_t end) const {
  for (const auto& r : outside)
    if (begin < r.second && r.first < end) return true;
  return false;
}

std::string json_walk(const std::string& body, const std::string& keys) {
  const char* end = nullptr;
  cJSON* root = cJSON_ParseWithLengthOpts(body.c_str(), body.size(), &end, 0);
  if (!root) {
    const char* where = end ? end : cJSON_GetErrorPtr();
    std::fprintf(stderr, "Error: JSON Error before: %s\n", where ? where : "");
    return std::string();
  }
  std::string result;
  const cJSON* node = root;
  size_t start = 0;
  // Each '|'-separated key steps one level down; the walk ends when a step leaves an object or
  // finds no member, and result keeps the last string or number met along the way.
  while (node && start <= keys.size()) {
    const size_t bar = keys.find('|', start);
    // With no further bar the key runs to the end; an empty keys string looks up the empty key
    // once.
    const std::string key = keys.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    node = cJSON_IsObject(node) ? cJSON_GetObjectItemCaseSensitive(node, key.c_str()) : nullptr;
    if (cJSON_IsString(node) && node->valuestring) {
      result = node->valuestring;
    } else if (cJSON_IsNumber(node)) {
      char b[64];
      std::snprintf(b, sizeof b, "%g", node->valuedouble);
      result = b;
    }
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  cJSON_Delete(root);
  return result;
}

ExpandedText expand_text(const std::string& in, const ExpandContext& ctx) {
  ExpandedText out;
  // Text from outside is outside as a whole: no token is replaced, no file read, nothing fetched, and
  // drawing lets it change only the look of the text.
  if (ctx.trust == TextTrust::Outside) {
    out.text = in;
    // An empty text records no range, so outside never holds an empty range.
    if (!in.empty()) out.outside.emplace_back(0, in.size());
    return out;
  }
  std::tm t{};
  // Broken down once, so every date and time token of one expansion shows the same instant.
  localtime_r(&ctx.now, &t);
  auto insert_outside = [&out](const std::string& text) {
    const size_t begin = out.text.size();
    out.text += text;
    if (!text.empty()) out.outside.emplace_back(begin, out.text.size());
  };

  size_t i = 0;
  auto at = [&](const char* token) { return in.compare(i, std::strlen(token), token) == 0; };
  while (i < in.size()) {
    const char c = in[i];
    if (c == '%') {
      // Longer tokens before the ones they begin with.
      if (at("%home")) { out.text += ctx.home; i += 5; continue; }
      if (at("%frame")) {
        // Without a window the token is dropped and nothing is written.
        if (ctx.has_window) {
          char b[32];
          std::snprintf(b, sizeof b, "%06lld", ctx.frame_counter);
          out.text += b;
        }
        i += 6;
        continue;
      }
      if (at("%source")) {
        // A source's name may come from a path or a window title: it is drawn, never obeyed.
        if (ctx.has_window && ctx.has_source) {
          const size_t begin = out.text.size();
          out.text += ctx.source_names_a_file ? file_safe(ctx.source_name) : ctx.source_name;
          if (out.text.size() > begin) out.outside.emplace_back(begin, out.text.size());
        }
        i += 7;
        continue;
      }
      if (at("%cwd")) { out.text += ctx.cwd; i += 4; continue; }
      // These two tokens write no text; they only set flags asking the drawer for a clock of the
      // time of day (1) or of elapsed time (2).
      if (at("%tod")) { out.flags |= 1; i += 4; continue; }
      if (at("%elapsed")) { out.flags |= 2; i += 8; continue; }
      // A '%' that is the last character, or followed by an unknown letter, is copied literally
      // below and the next character is read on its own.
      if (i + 1 < in.size()) {
        const char k = in[i + 1];
        std::string value;
        bool known = true;
        switch (k) {
          case 'Y': value = std::to_string(t.tm_year + 1900); break;
          // Month, day and year are not padded: March gives "3"; hours, minutes and seconds use
          // two digits.
          case 'M': value = std::to_string(t.tm_mon + 1); break;
          case 'D': value = std::to_string(t.tm_mday); break;
          case 'h': value = two(t.tm_hour); break;
          case 'm': value = two(t.tm_min); break;
          case 's': value = two(t.tm_sec); break;
          case 'u': value = std::to_string(ctx.now_us); break;
          case 'U': value = std::to_string(ctx.now_us / 1000); break;
          case 'S': value = std::to_string(static_cast<long long>(ctx.now)); break;
          case 'd':
            if (ctx.has_window && ctx.has_source) {
              char b[32];
              // Minutes padded to three digits and seconds to two: 125 seconds gives "002:05".
              std::snprintf(b, sizeof b, "%03lld:%02lld", ctx.recording_elapsed_s / 60, ctx.recording_elapsed_s % 60);
              value = b;
            } else {
              // Without a window and a source, "%d" stays literal text.
              known = false;
            }
            break;
          default: known = false;
        }
        if (known) {
          out.text += value;
          i += 2;
          continue;
        }
      }
    } else if (c == '[' && (at("[file=") || at("[curl="))) {
      const bool file = at("[file=");
      // The argument runs to the first ']'; without one the '[' is copied literally and scanning
      // goes on from the next character.
      const size_t close = in.find(']', i + 6);
      if (close != std::string::npos) {
        const std::string argument = in.substr(i + 6, close - i - 6);
        // File contents and fetched bodies go in as outside ranges and are not scanned for tokens.
        if (file) insert_outside(ctx.read_file ? ctx.read_file(argument) : std::string());
        else insert_outside(curl_command(argument, ctx));
        i = close + 1;
        continue;
      }
    }
    out.text += c;
    ++i;
  }
  return out;
}

int classify_output(const std::string& expanded, std::string* ndi_name, int* ndi_format) {
  static const struct {
    const char* scheme;
    int format;  // -1: plain NDI, the format stays
  } kNdi[] = {{"ndi_rgbx://", 1}, {"ndi_bgrx://", 0}, {"ndi_i420://", 2},
              {"ndi_uyva://", 3}, {"ndi_uyvy://", 4}, {"ndi://", -1}};
  for (const auto& n : kNdi) {
    const size_t len = std::strlen(n.scheme);
    if (expanded.size() >= len && strncasecmp(expanded.c_str(), n.scheme, len) == 0) {
      if (expanded.size() > len && ndi_name) *ndi_name = expanded.substr(len);
      if (n.format >= 0 && ndi_format) *ndi_format = n.format;
      return 2;
    }
  }
  return expanded.find("://") != std::string::npos ? 1 : 0;
}

double time_str_eval(const std::string& text) {
  std::vector<double> fields;
  size_t start = 0;
  for (;;) {
    const size_t colon = text.find(':', start);
    const std::string part = text.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    char* end = nullptr;
    const double v = std::strtod(part.c_str(), &end);
    // An empty field or one with trailing characters makes the whole text 0: "1::2" and "1:2x"
    // both give 0.
    if (part.empty() || !end || *end != '\0') return 0;
    fields.push_back(v);
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  switch (fields.size()) {
    case 2: return fields[0] * 60 + fields[1];
    case 3: return fields[0] * 3600 + fields[1] * 60 + fields[2];
    case 4: return fields[0] * 86400 + fields[1] * 3600 + fields[2] * 60 + fields[3];
    default: return 0;
  }
}
