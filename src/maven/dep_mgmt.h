// Dependency management: merging dependency lists with one side winning, and applying managed
// dependencies to a dependency (gap filling for a project's own dependencies, overriding for
// transitive ones).
#pragma once

#include <map>
#include <string>
#include <unordered_map>

#include "maven/java_model.h"

namespace tw::maven {

// "group:artifact:type:classifier" (type "jar" when empty); ":::" for nothing, ":::classifier"
// for a dependency without coordinates.
std::string ToKey(const JavaDependency* dependency);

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

  const std::unordered_map<std::string, JavaDependencyPtr>& ManagedDependencies() const {
    return managed_;
  }

 private:
  using Table = std::unordered_map<std::string, JavaDependencyPtr>;
  // The entry of the dependency's key; the key is made in key_, which a walk asks for every
  // dependency it meets (one applicator serves one walk, on one thread).
  Table::const_iterator Find(const JavaDependency& dependency) const;

  Table managed_;
  mutable std::string key_;
};

DependencyManagementApplicator NewApplicator(const JavaDependencyList& managed);

}  // namespace tw::maven
