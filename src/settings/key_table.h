// Key tables of the settings files: each record type (the main window, a source, a sub-window...) lists
// its keys once, with type, binding and rules, and the reader and writer of every file walk that list,
// so a key's text, type and place exist in one line. A key two files share is one entry.
#pragma once
#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/json_file.h"

struct cJSON;
struct Rgb;

enum class KeyType : unsigned char { Int, Long, Double, Text, IntList, DoubleList, TextList, Rgb, Custom };

enum KeyFlag : unsigned {
  kCreates = 1u << 0,        // read first: the record is created from it
  kClearedFirst = 1u << 1,   // the field is emptied before reading, whether the key is there or not
  kWhenSet = 1u << 2,        // written only when not empty (lists: when their count is above 0)
  kLegacy = 1u << 3,         // an older name: read, never written
  kDerived = 1u << 4,        // written from live state (counts of live objects...), never read
  kTimeDependent = 1u << 5,  // changes with the clock: two saves may differ here
  kKept = 1u << 6,           // nothing uses it yet: the value read is written back unchanged
  kClamp = 1u << 7,          // out of range: clamped into it (colours) instead of ignored
  kUnsetOrRange = 1u << 8,   // -1 (unset) is accepted besides the range
  // Files besides setups that hold the entry, and entries that setups do not hold.
  kVideoFile = 1u << 10,
  kGuiFile = 1u << 11,
  kAudioFile = 1u << 12,
  kNotInSetup = 1u << 13,
  kTail = 1u << 14,          // written after the unknown keys of its object (the last key)
};

// Where an entry's value lives.
struct FieldRef {
  int* i = nullptr;
  long long* l = nullptr;
  double* d = nullptr;
  std::string* s = nullptr;
  std::vector<int>* il = nullptr;
  std::vector<double>* dl = nullptr;
  std::vector<std::string>* sl = nullptr;
  Rgb* rgb = nullptr;
  float* f = nullptr;  // a Double entry kept in single precision
  bool* b = nullptr;   // an Int entry kept as a flag
};
inline FieldRef ref(int& v) { FieldRef r; r.i = &v; return r; }
inline FieldRef ref(long long& v) { FieldRef r; r.l = &v; return r; }
inline FieldRef ref(double& v) { FieldRef r; r.d = &v; return r; }
inline FieldRef ref(std::string& v) { FieldRef r; r.s = &v; return r; }
inline FieldRef ref(std::vector<int>& v) { FieldRef r; r.il = &v; return r; }
inline FieldRef ref(std::vector<double>& v) { FieldRef r; r.dl = &v; return r; }
inline FieldRef ref(std::vector<std::string>& v) { FieldRef r; r.sl = &v; return r; }
inline FieldRef ref(Rgb& v) { FieldRef r; r.rgb = &v; return r; }
inline FieldRef ref(float& v) { FieldRef r; r.f = &v; return r; }
inline FieldRef ref(bool& v) { FieldRef r; r.b = &v; return r; }

// The rules of one key, whatever record it binds to.
struct KeyDesc {
  const char* key = nullptr;
  KeyType type = KeyType::Int;
  const char* count_key = nullptr;  // lists: the key of their count, written just before them
  unsigned flags = 0;
  double lo = -2147483648.0, hi = 2147483647.0;  // accepted values (lists: of each element)
  int capacity = 0;  // lists: most entries (0: 128); texts: bytes with the terminator (0: 4096)
  int file_pos = 0;  // place in the other file holding it (video, interface or audio settings)
};

// Values of one record's kept keys and of keys no table knows (a later version's), as read.
class KeptJson {
 public:
  const cJSON* Find(const std::string& key) const;
  void Set(const std::string& key, const cJSON* value);  // a copy
  void Clear() { values_.clear(); }
  bool Empty() const { return values_.empty(); }
  const std::vector<std::pair<std::string, std::shared_ptr<cJSON>>>& Values() const { return values_; }

 private:
  std::vector<std::pair<std::string, std::shared_ptr<cJSON>>> values_;
};

// Reads the entry's value from `object` into `field` by the reading rules; true when one was taken.
bool read_key(const cJSON* object, const KeyDesc& desc, const FieldRef& field);
void write_key(JsonWriter& out, const KeyDesc& desc, const FieldRef& field);
// Text cut to `capacity` - 1 bytes without splitting a character.
std::string cut_text(const std::string& text, size_t capacity);

template <class S>
struct KeyEntry {
  KeyDesc d;
  FieldRef (*bind)(S&) = nullptr;
  // Custom entries (records, linked keys): whole-object reader and writer.
  void (*read)(const cJSON* object, const KeyDesc& desc, S&) = nullptr;
  void (*write)(JsonWriter& out, const KeyDesc& desc, S&) = nullptr;
};

// Entries as the tables write them: a bound key, a kept key, and a key with a reader and writer of its own.
template <class S>
KeyEntry<S> key_entry(const char* key, KeyType type, FieldRef (*bind)(S&), unsigned flags = 0,
                      double lo = -2147483648.0, double hi = 2147483647.0, const char* count_key = nullptr,
                      int capacity = 0) {
  KeyEntry<S> e;
  e.d.key = key;
  e.d.type = type;
  e.d.flags = flags;
  e.d.lo = lo;
  e.d.hi = hi;
  e.d.count_key = count_key;
  e.d.capacity = capacity;
  e.bind = bind;
  return e;
}
template <class S>
KeyEntry<S> kept_entry(const char* key, const char* count_key = nullptr) {
  KeyEntry<S> e;
  e.d.key = key;
  e.d.count_key = count_key;
  e.d.type = KeyType::Custom;
  e.d.flags = kKept;
  return e;
}
template <class S>
KeyEntry<S> custom_entry(const char* key, void (*read)(const cJSON*, const KeyDesc&, S&),
                         void (*write)(JsonWriter&, const KeyDesc&, S&), unsigned flags = 0,
                         const char* count_key = nullptr) {
  KeyEntry<S> e;
  e.d.key = key;
  e.d.count_key = count_key;
  e.d.type = KeyType::Custom;
  e.d.flags = flags;
  e.read = read;
  e.write = write;
  return e;
}

// The entries a file holds, in its order: setups the table's order, other files `file_pos`.
template <class S>
std::vector<const KeyEntry<S>*> file_entries(const std::vector<KeyEntry<S>>& table, unsigned file_flag) {
  std::vector<const KeyEntry<S>*> list;
  for (const KeyEntry<S>& e : table) {
    if (file_flag == 0 ? !(e.d.flags & kNotInSetup) : (e.d.flags & file_flag) != 0) list.push_back(&e);
  }
  if (file_flag != 0) {
    std::stable_sort(list.begin(), list.end(),
                     [](const KeyEntry<S>* a, const KeyEntry<S>* b) { return a->d.file_pos < b->d.file_pos; });
  }
  return list;
}

// The member `key` of `object` (case-sensitive), or null.
const cJSON* json_member(const cJSON* object, const char* key);
// Stores every member of `object` whose key no entry names (as key or count key).
void keep_unknown(const cJSON* object, const std::vector<KeyDesc>& descs, KeptJson& kept);
// Writes the stored values whose key no entry names, in the order read.
void write_unknown(JsonWriter& out, const std::vector<KeyDesc>& descs, const KeptJson& kept);

// Reads the entries in order (those marked kCreates are the caller's: skipped). With `kept`, the values
// of kept entries and of every key the entries do not know are stored there (it is emptied first).
template <class S>
void read_entries(const cJSON* object, const std::vector<const KeyEntry<S>*>& entries, S& subject,
                  KeptJson* kept) {
  if (kept) kept->Clear();
  std::vector<KeyDesc> descs;
  for (const KeyEntry<S>* e : entries) {
    descs.push_back(e->d);
    if (e->d.flags & kCreates) continue;
    if (e->d.flags & kKept) {
      if (!kept) continue;
      for (const char* key : {e->d.count_key, e->d.key}) {
        if (!key) continue;
        if (const cJSON* v = json_member(object, key)) kept->Set(key, v);
      }
      continue;
    }
    if (e->d.flags & kDerived) continue;
    if (e->read) {
      e->read(object, e->d, subject);
    } else if (e->bind) {
      read_key(object, e->d, e->bind(subject));
    }
  }
  if (kept) keep_unknown(object, descs, *kept);
}

// Writes the entries in order; with `kept`, kept values at their entry's place and unknown keys after
// the last entry (before an entry marked kTail).
template <class S>
void write_entries(JsonWriter& out, const std::vector<const KeyEntry<S>*>& entries, S& subject,
                   const KeptJson* kept) {
  std::vector<KeyDesc> descs;
  for (const KeyEntry<S>* e : entries) descs.push_back(e->d);
  bool unknown_written = false;
  for (const KeyEntry<S>* e : entries) {
    if (e->d.flags & kLegacy) continue;
    if ((e->d.flags & kTail) && kept && !unknown_written) {
      write_unknown(out, descs, *kept);
      unknown_written = true;
    }
    if (e->d.flags & kKept) {
      if (!kept) continue;
      for (const char* key : {e->d.count_key, e->d.key}) {
        if (!key) continue;
        if (const cJSON* v = kept->Find(key)) out.Value(key, v);
      }
      continue;
    }
    if (e->write) {
      e->write(out, e->d, subject);
    } else if (e->bind) {
      write_key(out, e->d, e->bind(subject));
    }
  }
  if (kept && !unknown_written) write_unknown(out, descs, *kept);
}
