// The table of sources: up to 128 slots without gaps, each source knowing its own slot.
#pragma once
#include <array>
#include <string>

class Camera;

constexpr int kMaxSources = 128;

class SourceTable {
 public:
  int Count() const { return count_; }
  Camera* At(int slot) const { return (slot >= 0 && slot < kMaxSources) ? slots_[slot] : nullptr; }
  bool Full() const { return count_ >= kMaxSources; }

  // Appends at slot Count(); returns the slot, or -1 when all 128 slots are in use.
  int Append(Camera* camera);
  // Empties a slot without closing the gap (the next frame cycle compacts the table).
  void ClearSlot(int slot);
  // Takes a source out and closes the gap; later sources move down and are renumbered.
  void Erase(int slot);
  // Moves all sources to the front in slot order and renumbers them.
  void Compress();
  // Forgets every source (the caller deletes them).
  void Clear();

  Camera* FindByPath(const std::string& path) const;
  Camera* FindByAlias(const std::string& alias) const;
  // The first source whose alias, or else whose path, equals `name`.
  Camera* FindByAliasOrPath(const std::string& name) const;
  // The source with this run-wide id, or null when it has been removed.
  Camera* FindById(int id) const;
  int IndexOf(const Camera* camera) const;

  int displayed = 0;

 private:
  // After sources moved (old slot -> new slot, -1 gone, kUnmoved never a slot): the lists of followed
  // slots move with them.
  static constexpr int kUnmoved = -2;
  void Renumber(const std::array<int, kMaxSources>& moved);
  std::array<Camera*, kMaxSources> slots_{};
  int count_ = 0;
};
