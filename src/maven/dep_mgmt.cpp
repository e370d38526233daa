#include "maven/dep_mgmt.h"

#include <functional>
#include <string_view>

namespace tw::maven {
namespace {

JavaDependencyPtr CopyForManagement(const JavaDependency& dependency) {
  JavaDependencyPtr copy = CopyDependency(dependency);
  copy->ExpectedLocationInRep.clear();
  copy->ResolvedPath.clear();
  if (!copy->Coordinates) copy->Coordinates = std::make_shared<JavaCoordinates>();
  return copy;
}

JavaDependencyPtr ManageDirectDependency(const JavaDependency& dependency,
                                         const JavaDependency& managing) {
  JavaDependencyPtr d = CopyForManagement(dependency);
  const std::string managed_version = managing.Coordinates ? managing.Coordinates->Version : "";
  if (!managed_version.empty() && d->Coordinates->Version.empty()) {
    d->Coordinates->Version = managed_version;
  }
  if (!managing.Scope.empty() && d->Scope.empty()) d->Scope = managing.Scope;
  if (d->ProjectDependencyFilePath.empty() && !managing.ProjectDependencyFilePath.empty()) {
    d->ProjectDependencyFilePath = managing.ProjectDependencyFilePath;
  }
  if (d->SystemDependencyPath.empty() && !managing.SystemDependencyPath.empty()) {
    d->SystemDependencyPath = managing.SystemDependencyPath;
  }
  for (const auto& e : managing.Exclusions) d->Exclusions.push_back(CloneDependencyExclusion(e));
  return d;
}

JavaDependencyPtr ManageTransitiveDependency(const JavaDependency& dependency,
                                             const JavaDependency& managing) {
  JavaDependencyPtr d = CopyForManagement(dependency);
  const std::string managed_version = managing.Coordinates ? managing.Coordinates->Version : "";
  if (!managed_version.empty()) d->Coordinates->Version = managed_version;
  if (!managing.Scope.empty()) d->Scope = managing.Scope;
  if (managing.Type == kDependencyTypeProject) {
    d->Type = kDependencyTypeProject;
    if (!managing.ProjectDependencyFilePath.empty()) {
      d->ProjectDependencyFilePath = managing.ProjectDependencyFilePath;
    }
  } else {
    d->Type = kDependencyTypeExternal;
    if (!managing.SystemDependencyPath.empty()) {
      d->SystemDependencyPath = managing.SystemDependencyPath;
    }
  }
  // Copies, so that the managed copy never shares a record with the managing entry.
  for (const auto& e : managing.Exclusions) d->Exclusions.push_back(CloneDependencyExclusion(e));
  return d;
}

}  // namespace

namespace {

// The four texts a key joins with ':': group, artifact, type ("jar" when empty) and classifier;
// all but the classifier empty for a dependency without coordinates, all empty for nothing.
struct KeyParts {
  std::string_view Group;
  std::string_view Artifact;
  std::string_view Type;
  std::string_view Classifier;
};

KeyParts PartsOf(const JavaDependency* dependency) {
  if (dependency == nullptr) return {};
  if (!dependency->Coordinates) return {{}, {}, {}, dependency->Classifier};
  const JavaCoordinates& c = *dependency->Coordinates;
  return {c.GroupId, c.ArtifactId, c.Type.empty() ? std::string_view("jar") : c.Type,
          dependency->Classifier};
}

// Whether the record's key is `key`: the texts compared where they stand, as joined.
bool HasKey(const JavaDependency* dependency, std::string_view key) {
  const KeyParts p = PartsOf(dependency);
  if (key.size() != p.Group.size() + p.Artifact.size() + p.Type.size() + p.Classifier.size() + 3) {
    return false;
  }
  size_t at = 0;
  for (std::string_view part : {p.Group, p.Artifact, p.Type}) {
    if (key.compare(at, part.size(), part) != 0 || key[at + part.size()] != ':') return false;
    at += part.size() + 1;
  }
  return key.substr(at) == p.Classifier;
}

// The part of a key's hash that a slot keeps (the high bits: the low ones pick the slot).
uint32_t HashPart(size_t hash) { return static_cast<uint32_t>(static_cast<uint64_t>(hash) >> 32); }

}  // namespace

void DependencyKeyTable::MakeKey(const JavaDependency* dependency, std::string& key) {
  const KeyParts p = PartsOf(dependency);
  key.clear();
  key.reserve(p.Group.size() + p.Artifact.size() + p.Type.size() + p.Classifier.size() + 3);
  key.append(p.Group).append(":").append(p.Artifact).append(":").append(p.Type);
  key.append(":").append(p.Classifier);
}

void DependencyKeyTable::Reserve(size_t count) {
  size_t slots = 16;
  while (slots < 2 * count) slots *= 2;
  if (slots > slots_.size() && count_ == 0) slots_.assign(slots, Slot{});
}

size_t DependencyKeyTable::SlotOf(std::string_view key, size_t hash,
                                  const std::vector<const JavaDependency*>& records,
                                  bool* found) const {
  const size_t mask = slots_.size() - 1;
  const uint32_t part = HashPart(hash);
  for (size_t at = hash & mask;; at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    if (slot.Position == 0) {
      *found = false;
      return at;
    }
    if (slot.Hash == part && HasKey(records[slot.Position - 1], key)) {
      *found = true;
      return at;
    }
  }
}

int64_t DependencyKeyTable::Find(std::string_view key,
                                 const std::vector<const JavaDependency*>& records) const {
  if (count_ == 0) return -1;
  bool found = false;
  const size_t at = SlotOf(key, std::hash<std::string_view>{}(key), records, &found);
  return found ? static_cast<int64_t>(slots_[at].Position) - 1 : -1;
}

int64_t DependencyKeyTable::FindOrInsert(std::string_view key,
                                         const std::vector<const JavaDependency*>& records,
                                         uint32_t position) {
  if (2 * (count_ + 1) > slots_.size()) Grow(slots_.empty() ? 16 : 2 * slots_.size(), records);
  const size_t hash = std::hash<std::string_view>{}(key);
  bool found = false;
  const size_t at = SlotOf(key, hash, records, &found);
  if (found) return static_cast<int64_t>(slots_[at].Position) - 1;
  slots_[at] = {HashPart(hash), position + 1};
  ++count_;
  return -1;
}

void DependencyKeyTable::Grow(size_t slots, const std::vector<const JavaDependency*>& records) {
  std::vector<Slot> old(slots, Slot{});
  old.swap(slots_);
  const size_t mask = slots_.size() - 1;
  std::string key;
  for (const Slot& slot : old) {
    if (slot.Position == 0) continue;
    MakeKey(records[slot.Position - 1], key);
    size_t at = std::hash<std::string_view>{}(key)&mask;
    while (slots_[at].Position != 0) at = (at + 1) & mask;
    slots_[at] = slot;
  }
}

std::string ToKey(const JavaDependency* dependency) {
  std::string key;
  DependencyKeyTable::MakeKey(dependency, key);
  return key;
}

JavaDependencyList Merge(const JavaDependencyList& child, const JavaDependencyList& parent) {
  if (parent.empty()) return child;
  if (child.empty()) return parent;
  JavaDependencyList out;
  out.reserve(child.size() + parent.size());
  std::vector<const JavaDependency*> kept;
  kept.reserve(child.size() + parent.size());
  DependencyKeyTable seen;
  seen.Reserve(child.size() + parent.size());
  std::string key;
  for (const auto* list : {&child, &parent}) {
    for (const auto& d : *list) {
      DependencyKeyTable::MakeKey(d.get(), key);
      if (seen.FindOrInsert(key, kept, static_cast<uint32_t>(kept.size())) >= 0) continue;
      kept.push_back(d.get());
      out.push_back(d);
    }
  }
  return out;
}

DependencyManagementApplicator::DependencyManagementApplicator(const JavaDependencyList& managed) {
  if (managed.empty()) return;
  entries_.reserve(managed.size());
  records_.reserve(managed.size());
  table_.Reserve(managed.size());
  for (const auto& d : managed) {
    DependencyKeyTable::MakeKey(d.get(), key_);
    const int64_t at = table_.FindOrInsert(key_, records_, static_cast<uint32_t>(records_.size()));
    if (at >= 0) {
      // A later entry of a key replaces the earlier one.
      entries_[at] = d;
      records_[at] = d.get();
      continue;
    }
    entries_.push_back(d);
    records_.push_back(d.get());
  }
}

JavaDependencyPtr DependencyManagementApplicator::ApplyDepMgmt(
    bool is_direct, const JavaDependencyPtr& dependency) const {
  if (!dependency) return nullptr;
  JavaDependencyPtr managed = ManagedCopy(is_direct, *dependency);
  return managed ? managed : dependency;
}

JavaDependencyPtr DependencyManagementApplicator::ApplyToDeclared(
    const JavaDependencyPtr& dependency) const {
  if (!dependency) return nullptr;
  JavaDependencyPtr managed = ManagedCopy(true, *dependency);
  if (!managed) return dependency;
  // The copy lists the declared exclusions first, then the managed ones.
  if (!dependency->Exclusions.empty()) managed->Exclusions.resize(dependency->Exclusions.size());
  return managed;
}

JavaDependencyPtr DependencyManagementApplicator::ManagedCopy(
    bool is_direct, const JavaDependency& dependency) const {
  const JavaDependencyPtr* entry = Find(dependency);
  if (entry == nullptr || !*entry) return nullptr;
  return is_direct ? ManageDirectDependency(dependency, **entry)
                   : ManageTransitiveDependency(dependency, **entry);
}

const JavaDependency* DependencyManagementApplicator::ManagingEntry(
    const JavaDependency& dependency) const {
  const JavaDependencyPtr* entry = Find(dependency);
  return entry == nullptr ? nullptr : entry->get();
}

const JavaDependencyPtr* DependencyManagementApplicator::Find(
    const JavaDependency& dependency) const {
  if (entries_.empty()) return nullptr;
  DependencyKeyTable::MakeKey(&dependency, key_);
  const int64_t at = table_.Find(key_, records_);
  return at < 0 ? nullptr : &entries_[at];
}

DependencyManagementApplicator NewApplicator(const JavaDependencyList& managed) {
  return DependencyManagementApplicator(managed);
}

}  // namespace tw::maven
