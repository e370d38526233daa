// Dependency management: merging dependency lists with one side winning, and applying managed
// dependencies to a dependency (gap filling for a project's own dependencies, overriding for
// transitive ones).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "maven/java_model.h"

namespace tw::maven {

// "group:artifact:type:classifier" (type "jar" when empty); ":::" for nothing, ":::classifier"
// for a dependency without coordinates.
std::string ToKey(const JavaDependency* dependency);

// A table of dependency records by their ToKey texts that keeps no text of its own: a slot
// holds the position of a record and a part of its key's hash, and a question compares the key
// made for it with the texts of the record itself (so a record's key fields must not change
// while it is in a table). 8 bytes a slot, at most half of them filled.
class DependencyKeyTable {
 public:
  // Room for `count` keys without growing.
  void Reserve(size_t count);
  // The position given with the record of the key (made in `key` by MakeKey), or -1.
  int64_t Find(std::string_view key, const std::vector<const JavaDependency*>& records) const;
  // Finds the key; when it is not there yet, enters it with `position` and gives -1.
  int64_t FindOrInsert(std::string_view key, const std::vector<const JavaDependency*>& records,
                       uint32_t position);

  // The key of ToKey, made in `key` (whose room is kept from one key to the next).
  static void MakeKey(const JavaDependency* dependency, std::string& key);

 private:
  struct Slot {
    uint32_t Hash = 0;
    uint32_t Position = 0;  // the position plus one; 0 for a free slot
  };
  size_t SlotOf(std::string_view key, size_t hash,
                const std::vector<const JavaDependency*>& records, bool* found) const;
  void Grow(size_t slots, const std::vector<const JavaDependency*>& records);

  std::vector<Slot> slots_;
  size_t count_ = 0;
};

// The child's entries, then the parent's, the first entry of each key winning. An empty side
// gives the other list as it is.
JavaDependencyList Merge(const JavaDependencyList& child, const JavaDependencyList& parent);

class DependencyManagementApplicator {
 public:
  explicit DependencyManagementApplicator(const JavaDependencyList& managed);

  // The same pointer when nothing manages the dependency, else a new managed copy; the input
  // is never changed. nullptr gives nullptr.
  JavaDependencyPtr ApplyDepMgmt(bool is_direct, const JavaDependencyPtr& dependency) const;
  // As a POM's own management applies to the dependencies that POM declares (Maven's model
  // builder): the direct rules, except that the managed exclusions are taken only when the
  // dependency declares none of its own. The same pointer when nothing manages it.
  JavaDependencyPtr ApplyToDeclared(const JavaDependencyPtr& dependency) const;
  // The managed copy of the dependency, or nullptr when nothing manages it.
  JavaDependencyPtr ManagedCopy(bool is_direct, const JavaDependency& dependency) const;
  // The entry managing the dependency, or nullptr.
  const JavaDependency* ManagingEntry(const JavaDependency& dependency) const;

  // The number of managed keys.
  size_t Size() const { return entries_.size(); }

 private:
  // The entry of the dependency's key, or nullptr when there is none; the key is made in key_,
  // which a walk asks for every dependency it meets (one applicator serves one walk, on one
  // thread).
  const JavaDependencyPtr* Find(const JavaDependency& dependency) const;

  // The last entry of each key (a null entry has the key ":::"), in the order the keys were
  // first met; records_ holds the same records, as the table reads them.
  std::vector<JavaDependencyPtr> entries_;
  std::vector<const JavaDependency*> records_;
  DependencyKeyTable table_;
  mutable std::string key_;
};

DependencyManagementApplicator NewApplicator(const JavaDependencyList& managed);

}  // namespace tw::maven
