#include "maven/shading.h"

#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "util/format.h"
#include "util/logging.h"

namespace tw::maven {
namespace {

bool EqualFoldAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::vector<std::string> SplitSlash(const std::string& s) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t slash = s.find('/', start);
    if (slash == std::string::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, slash - start));
    start = slash + 1;
  }
}

Error ZipError(zip_error_t* error) { return Error(zip_error_strerror(error)); }

struct ZipCloser {
  void operator()(zip_t* z) const {
    if (z != nullptr) zip_discard(z);
  }
};
struct ZipFileCloser {
  void operator()(zip_file_t* f) const {
    if (f != nullptr) zip_fclose(f);
  }
};

// The complete POM of a jar sits at META-INF/maven/<groupId>/<artifactId>/.../pom.xml.
bool IsFullPomEntry(const std::string& normalized_name, const std::string& group_id,
                    const std::string& artifact_id) {
  std::vector<std::string> parts = SplitSlash(normalized_name);
  return parts.size() > 4 && !parts.back().empty() && EqualFoldAscii(parts.back(), "pom.xml") &&
         parts[0] == "META-INF" && parts[1] == "maven" && parts[2] == group_id &&
         parts[3] == artifact_id;
}

}  // namespace

Result<std::string> getFullPomFromJar(const std::string& jar_path,
                                      const JavaDependency& dependency) {
  const std::string group_id = dependency.Coordinates ? dependency.Coordinates->GroupId : "";
  const std::string artifact_id = dependency.Coordinates ? dependency.Coordinates->ArtifactId : "";

  int open_error = 0;
  std::unique_ptr<zip_t, ZipCloser> archive(zip_open(jar_path.c_str(), ZIP_RDONLY, &open_error));
  if (archive == nullptr) {
    zip_error_t error;
    zip_error_init_with_code(&error, open_error);
    Error cause = ZipError(&error);
    zip_error_fini(&error);
    return WrapErrorf(cause,
                      "getFullPomFromJar: failed to open jar file '%s' for shade property "
                      "inspection: %w",
                      jar_path, cause);
  }

  zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  zip_int64_t found = -1;
  std::string found_name;
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* raw = zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    if (raw == nullptr) continue;
    std::string name = raw;
    std::string normalized = name;
    for (char& c : normalized) {
      if (c == '\\') c = '/';
    }
    if (("/" + normalized + "/").find("/../") != std::string::npos) {
      logging::Debug("Illegal occurrence of \"..\" in zip entry name, skipping..." + name);
      continue;
    }
    if (IsFullPomEntry(normalized, group_id, artifact_id)) {
      found = i;
      found_name = normalized;
      break;
    }
  }
  if (found < 0) return Error("getFullPomFromJar: could not find full pom.xml file for dependency");

  logging::Debugf("Found interesting zip entry '%s'", found_name);
  std::unique_ptr<zip_file_t, ZipFileCloser> entry(
      zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(found), 0));
  if (entry == nullptr) {
    Error cause = ZipError(zip_get_error(archive.get()));
    return WrapErrorf(cause, "getFullPomFromJar: failed to read zip entry: %w", cause);
  }
  std::string content;
  char buf[16384];
  while (true) {
    zip_int64_t n = zip_fread(entry.get(), buf, sizeof buf);
    if (n < 0) {
      Error cause = ZipError(zip_file_get_error(entry.get()));
      return WrapErrorf(cause, "getFullPomFromJar: failed to read content of zip entry: %w",
                        cause);
    }
    if (n == 0) break;
    content.append(buf, static_cast<size_t>(n));
  }
  return content;
}

}  // namespace tw::maven
