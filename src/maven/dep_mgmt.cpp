#include "maven/dep_mgmt.h"

#include <set>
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

// The key of ToKey, made in `key` (whose room is kept from one key to the next).
void MakeKey(const JavaDependency* dependency, std::string& key) {
  key.clear();
  if (dependency == nullptr) {
    key.append(":::");
    return;
  }
  if (!dependency->Coordinates) {
    key.append(":::").append(dependency->Classifier);
    return;
  }
  const JavaCoordinates& c = *dependency->Coordinates;
  const std::string_view type = c.Type.empty() ? std::string_view("jar") : c.Type;
  key.reserve(c.GroupId.size() + c.ArtifactId.size() + type.size() + dependency->Classifier.size() +
              3);
  key.append(c.GroupId).append(":").append(c.ArtifactId).append(":").append(type);
  key.append(":").append(dependency->Classifier);
}

}  // namespace

std::string ToKey(const JavaDependency* dependency) {
  std::string key;
  MakeKey(dependency, key);
  return key;
}

JavaDependencyList Merge(const JavaDependencyList& child, const JavaDependencyList& parent) {
  if (parent.empty()) return child;
  if (child.empty()) return parent;
  JavaDependencyList out;
  std::set<std::string> seen;
  for (const auto* list : {&child, &parent}) {
    for (const auto& d : *list) {
      if (seen.insert(ToKey(d.get())).second) out.push_back(d);
    }
  }
  return out;
}

DependencyManagementApplicator::DependencyManagementApplicator(const JavaDependencyList& managed) {
  for (const auto& d : managed) managed_[ToKey(d.get())] = d;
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
  if (managed_.empty()) return nullptr;
  auto it = Find(dependency);
  if (it == managed_.end() || !it->second) return nullptr;
  return is_direct ? ManageDirectDependency(dependency, *it->second)
                   : ManageTransitiveDependency(dependency, *it->second);
}

const JavaDependency* DependencyManagementApplicator::ManagingEntry(
    const JavaDependency& dependency) const {
  if (managed_.empty()) return nullptr;
  auto it = Find(dependency);
  return it == managed_.end() ? nullptr : it->second.get();
}

DependencyManagementApplicator::Table::const_iterator DependencyManagementApplicator::Find(
    const JavaDependency& dependency) const {
  MakeKey(&dependency, key_);
  return managed_.find(key_);
}

DependencyManagementApplicator NewApplicator(const JavaDependencyList& managed) {
  return DependencyManagementApplicator(managed);
}

}  // namespace tw::maven
