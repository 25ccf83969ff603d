// The reading rules and the text form of single keys, shared by every key table.
#include "settings/key_table.h"

#include <cjson/cJSON.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "ui/palette.h"

namespace {

// These are used when a key's capacity is 0 or negative.
constexpr int kDefaultListCapacity = 128;
constexpr size_t kDefaultTextCapacity = 4096;

bool in_range(const KeyDesc& d, double& v) {
  // With kUnsetOrRange, -1 passes even when it lies outside lo..hi, so "unset" survives a range
  // like 1..100.
  if ((d.flags & kUnsetOrRange) && v == -1) return true;
  if (v >= d.lo && v <= d.hi) return true;
  if (!(d.flags & kClamp)) {
    std::fprintf(stderr, "Warning: \"%s\" %g ignored.\n", d.key, v);
    return false;
  }
  // With kClamp, the value snaps to the nearer bound. With lo 0 and hi 100, 150 reads as 100 and
  // -3 reads as 0.
  v = v < d.lo ? d.lo : d.hi;
  return true;
}

// List elements out of range read as 0 (colour lists are clamped), without a message per element.
bool in_list_range(const KeyDesc& d, double& v) {
  // This follows in_range but has no -1 exception and no warning, because the caller turns a
  // rejected element into 0.
  if (v >= d.lo && v <= d.hi) return true;
  if (!(d.flags & kClamp)) return false;
  v = v < d.lo ? d.lo : d.hi;
  return true;
}

// A number as an integer field takes it: fractions cut towards zero, saturated to the int range.
bool integer_value(const cJSON* item, double& v) {
  // NaN and non-numbers are refused. Truncation makes 2.9 read as 2 and -2.9 as -2. The saturation
  // keeps the later cast to int defined.
  if (!cJSON_IsNumber(item) || std::isnan(item->valuedouble)) return false;
  v = std::trunc(item->valuedouble);
  if (v > 2147483647.0) v = 2147483647.0;
  if (v < -2147483648.0) v = -2147483648.0;
  return true;
}

bool long_value(const cJSON* item, double& v) {
  if (!cJSON_IsNumber(item) || std::isnan(item->valuedouble)) return false;
  v = std::trunc(item->valuedouble);
  // 9.2e18 lies just inside the long long range, so the cast in read_key stays defined.
  if (v > 9.2e18) v = 9.2e18;
  if (v < -9.2e18) v = -9.2e18;
  return true;
}

int list_capacity(const KeyDesc& d) { return d.capacity > 0 ? d.capacity : kDefaultListCapacity; }

size_t text_capacity(const KeyDesc& d) {
  return d.capacity > 0 ? static_cast<size_t>(d.capacity) : kDefaultTextCapacity;
}

// How many list entries to read: min(count, array length, capacity); -1 when the list is not read.
int list_length(const cJSON* object, const KeyDesc& d, const cJSON*& array) {
  // The array must exist even when a count key is given. A missing, non-numeric or non-positive
  // count means the list is not read. For example, five elements with a count of 3 and the default
  // capacity give 3.
  array = json_member(object, d.key);
  if (!cJSON_IsArray(array)) return -1;
  int n = cJSON_GetArraySize(array);
  if (d.count_key) {
    double count = 0;
    if (!integer_value(json_member(object, d.count_key), count)) return -1;
    if (count <= 0) return -1;
    if (count < n) n = static_cast<int>(count);
  }
  const int capacity = list_capacity(d);
  return n < capacity ? n : capacity;
}

}  // namespace

// A non-object or null key yields null, so a lookup on a missing parent simply finds nothing.
// Matching is case-sensitive.
const cJSON* json_member(const cJSON* object, const char* key) {
  if (!cJSON_IsObject(object) || !key) return nullptr;
  return cJSON_GetObjectItemCaseSensitive(object, key);
}

const cJSON* KeptJson::Find(const std::string& key) const {
  for (const auto& v : values_)
    if (v.first == key) return v.second.get();
  return nullptr;
}

// The kept value is a deep copy owned by the shared_ptr. If duplication fails, the old value
// stays. An existing key is replaced in place, keeping its position; a new key is appended.
void KeptJson::Set(const std::string& key, const cJSON* value) {
  std::shared_ptr<cJSON> copy(cJSON_Duplicate(value, 1), [](cJSON* c) { cJSON_Delete(c); });
  if (!copy) return;
  for (auto& v : values_) {
    if (v.first == key) {
      v.second = copy;
      return;
    }
  }
  values_.emplace_back(key, copy);
}

std::string cut_text(const std::string& text, size_t capacity) {
  // A result has at most capacity-1 bytes. With capacity 4, "abcdef" becomes "abc", while "abc" is
  // returned whole.
  if (capacity == 0 || text.size() < capacity) return text;
  size_t n = capacity - 1;
  // Back off continuation bytes so that no character is split.
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return text.substr(0, n);
}

bool read_key(const cJSON* object, const KeyDesc& d, const FieldRef& f) {
  // Text and list fields are emptied before the lookup, so a missing or wrong-typed key leaves
  // them empty rather than holding the old content.
  if ((d.flags & kClearedFirst)) {
    if (f.s) f.s->clear();
    if (f.il) f.il->clear();
    if (f.dl) f.dl->clear();
    if (f.sl) f.sl->clear();
  }
  const cJSON* item = json_member(object, d.key);
  double v = 0;
  switch (d.type) {
    case KeyType::Int:
      // An Int key fills an int or a bool field; a bool becomes true for any non-zero value. On
      // any failure the function returns false and the field is unchanged.
      if ((!f.i && !f.b) || !integer_value(item, v) || !in_range(d, v)) return false;
      if (f.i) *f.i = static_cast<int>(v);
      else *f.b = v != 0;
      return true;
    case KeyType::Long:
      if (!f.l || !long_value(item, v) || !in_range(d, v)) return false;
      *f.l = static_cast<long long>(v);
      return true;
    case KeyType::Double:
      // Infinities are refused as well as NaN.
      if ((!f.d && !f.f) || !cJSON_IsNumber(item) || !std::isfinite(item->valuedouble)) return false;
      v = item->valuedouble;
      if (!in_range(d, v)) return false;
      if (f.d) *f.d = v;
      else *f.f = static_cast<float>(v);
      return true;
    case KeyType::Text:
      if (!f.s || !cJSON_IsString(item) || !item->valuestring) return false;
      *f.s = cut_text(item->valuestring, text_capacity(d));
      return true;
    case KeyType::Rgb: {
      // The array needs exactly three elements. One non-number refuses the whole key, while
      // numbers are clamped, so [300, -5, 12.7] reads as 255, 0, 12.
      if (!f.rgb || !cJSON_IsArray(item) || cJSON_GetArraySize(item) != 3) return false;
      int c[3];
      for (int i = 0; i < 3; ++i) {
        const cJSON* e = cJSON_GetArrayItem(item, i);
        if (!integer_value(e, v)) return false;
        c[i] = v < 0 ? 0 : (v > 255 ? 255 : static_cast<int>(v));
      }
      *f.rgb = Rgb{c[0], c[1], c[2]};
      return true;
    }
    case KeyType::IntList:
    case KeyType::DoubleList:
    case KeyType::TextList: {
      const cJSON* array = nullptr;
      const int n = list_length(object, d, array);
      if (n < 0) return false;
      std::vector<int> ints;
      std::vector<double> doubles;
      std::vector<std::string> texts;
      // Bad elements read as 0 or "" instead of being dropped, so positions are kept. List texts
      // use the default capacity, not the key's own.
      for (int k = 0; k < n; ++k) {
        const cJSON* e = cJSON_GetArrayItem(array, k);
        if (d.type == KeyType::TextList) {
          texts.push_back(cJSON_IsString(e) && e->valuestring ? cut_text(e->valuestring, kDefaultTextCapacity) : "");
        } else if (d.type == KeyType::IntList) {
          if (!integer_value(e, v) || !in_list_range(d, v)) v = 0;
          ints.push_back(static_cast<int>(v));
        } else {
          v = cJSON_IsNumber(e) && std::isfinite(e->valuedouble) ? e->valuedouble : 0;
          if (!in_list_range(d, v)) v = 0;
          doubles.push_back(v);
        }
      }
      if (f.il) *f.il = std::move(ints);
      if (f.dl) *f.dl = std::move(doubles);
      if (f.sl) *f.sl = std::move(texts);
      // True only when a list field received the result.
      return f.il || f.dl || f.sl;
    }
    // Custom keys are never read here.
    case KeyType::Custom: return false;
  }
  return false;
}

void write_key(JsonWriter& out, const KeyDesc& d, const FieldRef& f) {
  // With kWhenSet, an empty list writes nothing. Otherwise the count key is written first, even
  // when it is 0. An empty list is then omitted when a count key exists, and written as [] when
  // none does.
  auto list_head = [&](size_t size) {
    if ((d.flags & kWhenSet) && size == 0) return false;
    if (d.count_key) out.Int(d.count_key, static_cast<long long>(size));
    return size > 0 || !d.count_key;
  };
  switch (d.type) {
    case KeyType::Int:
      // If both int and bool pointers are set, the key is written twice.
      if (f.i) out.Int(d.key, *f.i);
      if (f.b) out.Int(d.key, *f.b ? 1 : 0);
      break;
    case KeyType::Long:
      if (f.l) out.Int(d.key, *f.l);
      break;
    case KeyType::Double:
      if (f.d) out.Double(d.key, *f.d);
      if (f.f) out.Double(d.key, *f.f);
      break;
    case KeyType::Text:
      // With kWhenSet, empty text is skipped.
      if (f.s && !((d.flags & kWhenSet) && f.s->empty())) out.Text(d.key, cut_text(*f.s, text_capacity(d)));
      break;
    case KeyType::Rgb:
      if (f.rgb) out.IntList(d.key, {f.rgb->r, f.rgb->g, f.rgb->b});
      break;
    case KeyType::IntList:
      if (f.il && list_head(f.il->size())) out.IntList(d.key, *f.il);
      break;
    case KeyType::DoubleList:
      if (f.dl && list_head(f.dl->size())) out.DoubleList(d.key, *f.dl);
      break;
    case KeyType::TextList:
      if (f.sl && list_head(f.sl->size())) out.TextList(d.key, *f.sl);
      break;
    case KeyType::Custom: break;
  }
}

namespace {
bool named(const std::vector<KeyDesc>& descs, const char* key) {
  for (const KeyDesc& d : descs) {
    // A member counts as known when it matches either a key or a count key.
    if ((d.key && std::strcmp(d.key, key) == 0) || (d.count_key && std::strcmp(d.count_key, key) == 0)) return true;
  }
  return false;
}
}  // namespace

void keep_unknown(const cJSON* object, const std::vector<KeyDesc>& descs, KeptJson& kept) {
  if (!cJSON_IsObject(object)) return;
  const cJSON* item = nullptr;
  cJSON_ArrayForEach(item, object) {
    // Members without a name are skipped.
    if (item->string && !named(descs, item->string)) kept.Set(item->string, item);
  }
}

void write_unknown(JsonWriter& out, const std::vector<KeyDesc>& descs, const KeptJson& kept) {
  for (const auto& v : kept.Values()) {
    // The check is repeated so that a kept key the table now names is not written twice.
    if (!named(descs, v.first.c_str())) out.Value(v.first.c_str(), v.second.get());
  }
}
