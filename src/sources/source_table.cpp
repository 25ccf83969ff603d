// Source table bookkeeping: appending, closing gaps, renumbering and lookups.
#include "sources/source_table.h"

#include "sources/camera.h"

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
  for (int i = slot; i + 1 < count_; ++i) {
    slots_[i] = slots_[i + 1];
    if (slots_[i]) slots_[i]->slot = i;
  }
  slots_[--count_] = nullptr;
}

void SourceTable::Compress() {
  int next = 0;
  for (int i = 0; i < count_; ++i) {
    if (!slots_[i]) continue;
    slots_[next] = slots_[i];
    slots_[next]->slot = next;
    ++next;
  }
  for (int i = next; i < count_; ++i) slots_[i] = nullptr;
  count_ = next;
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
  if (id < 0) return nullptr;
  for (int i = 0; i < count_; ++i) {
    if (slots_[i] && slots_[i]->id == id) return slots_[i];
  }
  return nullptr;
}

Camera* SourceTable::FindByAliasOrPath(const std::string& name) const {
  if (Camera* by_alias = FindByAlias(name)) return by_alias;
  return FindByPath(name);
}

int SourceTable::IndexOf(const Camera* camera) const {
  for (int i = 0; i < count_; ++i) {
    if (slots_[i] == camera) return i;
  }
  return -1;
}
