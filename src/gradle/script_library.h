// The scripts and Kotlin/Groovy sources of one run, each read and parsed once and shared by every
// project it configures; and, for each build of build logic (buildSrc, included builds), the
// classes and top-level functions its sources define, which plugin classes and precompiled
// script plugins call.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gradle/script_syntax.h"

namespace tw::gradle {

// A class or top-level declaration of a logic build's sources, with the script it is in.
struct SourceDeclaration {
  const Node* Code = nullptr;
  const Script* Source = nullptr;
};

class ScriptLibrary {
 public:
  // The parsed script at `path` (absolute, clean), or nullptr when it cannot be read. The first
  // call reads and parses it; skipped statements are logged at DEBUG level with file and line.
  const Script* Get(const std::string& path);

  // Adds a Kotlin or Groovy source of the logic build at `logic_root` to its index.
  void AddSource(const std::string& logic_root, const std::string& path);
  // The package a Kotlin file declares ("" when none).
  std::string PackageOf(const std::string& path);

  // A class of the logic build by simple or qualified name; nullptr when none.
  const SourceDeclaration* FindClass(const std::string& logic_root, const std::string& name) const;
  // The top-level functions and extension properties of the logic build (and of every logic
  // build, for scripts that do not belong to one: `logic_root` empty).
  const std::vector<SourceDeclaration>& TopLevel(const std::string& logic_root) const;

  // How many scripts were parsed (each once).
  size_t ParsedCount() const { return scripts_.size(); }

 private:
  struct Logic {
    std::map<std::string, SourceDeclaration> Classes;
    std::vector<SourceDeclaration> TopLevel;
    std::vector<std::string> Files;
  };
  std::map<std::string, std::shared_ptr<const Script>> scripts_;
  std::map<std::string, Logic> logic_;
  std::vector<SourceDeclaration> none_;
};

}  // namespace tw::gradle
