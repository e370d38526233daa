// Gradle version catalogs (gradle/libs.versions.toml and the files a settings script declares
// with from(files(...))): their versions, libraries and bundles, looked up by the accessor a
// build script writes ("libs.androidx.core.ktx" for the alias "androidx-core-ktx").
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"

namespace tw::gradle {

struct CatalogLibrary {
  std::string Group;
  std::string Name;
  // As the catalog gives it (a reference already followed); empty when it gives none. A
  // "strictly" range without a preferred version stays a range.
  std::string Version;
};

class VersionCatalog {
 public:
  // Reads a catalog file. Fails when it cannot be read or is not valid TOML; entries of a form
  // the catalog format does not know are skipped.
  static Result<VersionCatalog> Read(const std::string& path);
  // `source` names the text in error messages.
  static Result<VersionCatalog> ParseText(std::string_view text, const std::string& source);

  // The accessor path of an alias: "-" and "_" become "." ("a-b_c" gives "a.b.c").
  static std::string AccessorPath(std::string_view alias);

  // Lookups by accessor path, without the catalog's own name: "androidx.core.ktx",
  // "bundles.compose", "versions.kotlin". Nothing when there is no such entry.
  const CatalogLibrary* FindLibrary(std::string_view path) const;
  const std::vector<CatalogLibrary>* FindBundle(std::string_view path) const;
  const std::string* FindVersion(std::string_view path) const;
  // "plugins.kotlin.jvm": the plugin's id and version (empty when the catalog gives none).
  const std::pair<std::string, std::string>* FindPlugin(std::string_view path) const;
  // Entries a settings script declares in code (versionCatalogs { create("libs") { version(..);
  // library(..) } }), by alias as written; an entry of the same alias is replaced. A bundle
  // names libraries by alias; those the catalog does not have are left out.
  void AddVersion(std::string_view alias, std::string version);
  void AddLibrary(std::string_view alias, CatalogLibrary library);
  void AddBundle(std::string_view alias, const std::vector<std::string>& members);
  void AddPlugin(std::string_view alias, std::string id, std::string version);

  // Whether some library, bundle, version or plugin lies below the path ("androidx" for
  // "androidx.core.ktx").
  bool HasEntriesBelow(std::string_view path) const;

 private:
  std::map<std::string, std::string, std::less<>> versions_;
  std::map<std::string, CatalogLibrary, std::less<>> libraries_;
  std::map<std::string, std::vector<CatalogLibrary>, std::less<>> bundles_;
  std::map<std::string, std::pair<std::string, std::string>, std::less<>> plugins_;
};

// Catalogs by the name scripts use for them ("libs").
using VersionCatalogs = std::map<std::string, std::shared_ptr<const VersionCatalog>, std::less<>>;

}  // namespace tw::gradle
