// Source table bookkeeping: appending, closing gaps, renumbering and lookups.
#include "sources/source_table.h"

#include "sources/camera.h"

#include <algorithm>
#include <vector>

// Stores the source at slot Count() and writes that slot into the source. With 3 sources it goes
// to slot 3, returns 3 and Count() becomes 4; when the table is full it returns -1 and leaves the
// source's slot untouched.
int SourceTable::Append(Camera* camera) {
  if (count_ >= kMaxSources) return -1;
  slots_[count_] = camera;
  camera->slot = count_;
  return count_++;
}

void SourceTable::ClearSlot(int slot) {
  if (slot >= 0 && slot < count_) slots_[slot] = nullptr;
}

void SourceTable::Erase(int slot) {
  if (slot < 0 || slot >= count_) return;
  std::array<int, kMaxSources> moved;
  // Maps each old slot to its new one. Slots before the erased one keep their place, the erased
  // one becomes -1, later ones move down by one, and slots past Count() are kUnmoved. With 5
  // sources and slot 2 erased, the map is {0, 1, -1, 2, 3, kUnmoved, ...}.
  for (int i = 0; i < kMaxSources; ++i) moved[i] = i >= count_ ? kUnmoved : i < slot ? i : i == slot ? -1 : i - 1;
  for (int i = slot; i + 1 < count_; ++i) {
    slots_[i] = slots_[i + 1];
    if (slots_[i]) slots_[i]->slot = i;
  }
  // After the shift, the old last slot holds a duplicate pointer, so it is cleared before the
  // count drops.
  slots_[--count_] = nullptr;
  Renumber(moved);
}

void SourceTable::Compress() {
  std::array<int, kMaxSources> moved{};
  int next = 0;
  for (int i = 0; i < count_; ++i) {
    // An empty slot maps to -1, so followers drop it. With slots {A, null, B}, the map is {0, -1,
    // 1}, A and B end up in slots 0 and 1, and the count becomes 2.
    moved[i] = -1;
    if (!slots_[i]) continue;
    moved[i] = next;
    slots_[next] = slots_[i];
    slots_[next]->slot = next;
    ++next;
  }
  for (int i = next; i < count_; ++i) slots_[i] = nullptr;
  for (int i = count_; i < kMaxSources; ++i) moved[i] = kUnmoved;
  count_ = next;
  Renumber(moved);
}

void SourceTable::Renumber(const std::array<int, kMaxSources>& moved) {
  // The slots a source follows move with their sources and a slot that went is dropped. Other
  // indexes (a slot a setup still fills, a bad one) stay as they are; the follow skips them.
  for (int i = 0; i < count_; ++i) {
    Camera* c = slots_[i];
    if (!c || c->linked.empty()) continue;
    std::vector<int> kept;
    for (int old : c->linked) {
      // A followed slot in range takes its new number. For example, a source following slot 3
      // follows slot 2 after Erase(2), and a followed slot 2 maps to -1 and is dropped on the next
      // line.
      const int now = old >= 0 && old < kMaxSources && moved[old] != kUnmoved ? moved[old] : old;
      if (now != -1 || old < 0 || old >= kMaxSources) kept.push_back(now);
    }
    c->linked.swap(kept);
  }
}

void SourceTable::Clear() {
  slots_.fill(nullptr);
  count_ = 0;
}

Camera* SourceTable::FindByPath(const std::string& path) const {
  for (int i = 0; i < count_; ++i) {
    if (slots_[i] && slots_[i]->path == path) return slots_[i];
  }
  return nullptr;
}

Camera* SourceTable::FindByAlias(const std::string& alias) const {
  for (int i = 0; i < count_; ++i) {
    if (slots_[i] && slots_[i]->alias == alias) return slots_[i];
  }
  return nullptr;
}

Camera* SourceTable::FindById(int id) const {
  // A negative id never matches any source.
  if (id < 0) return nullptr;
  for (int i = 0; i < count_; ++i) {
    if (slots_[i] && slots_[i]->id == id) return slots_[i];
  }
  return nullptr;
}

Camera* SourceTable::FindByAliasOrPath(const std::string& name) const {
  // An alias match wins over a path match, even when the path match sits in an earlier slot.
  if (Camera* by_alias = FindByAlias(name)) return by_alias;
  return FindByPath(name);
}

// Only the first Count() slots are searched; a source outside them gives -1.
int SourceTable::IndexOf(const Camera* camera) const {
  for (int i = 0; i < count_; ++i) {
    if (slots_[i] == camera) return i;
  }
  return -1;
}
