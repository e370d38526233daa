// What the dependency collector needs of a module model, whatever the build system that made it.
#pragma once

#include <string>
#include <vector>

#include "maven/java_model.h"

namespace tw::maven {

class JavaProject {
 public:
  virtual ~JavaProject() = default;
  virtual JavaDependencyList GetDependencies() const = 0;
  virtual std::string GetProjectFile() const = 0;
  virtual std::vector<JavaRepository> GetRepositories() const = 0;
};

}  // namespace tw::maven
