#include "maven/shading.h"

#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "maven/dep_mgmt.h"
#include "maven/shading_internal.h"
#include "util/format.h"
#include "util/limits.h"
#include "util/logging.h"
#include "util/regular_file.h"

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

// A temporary file made from the pattern "*-shaded-pom.xml" in a directory for temporary files;
// closed and removed when the object goes away.
class TempPomFile {
 public:
  ~TempPomFile() {
    static_cast<void>(Close());
    if (!path_.empty()) ::unlink(path_.c_str());
  }

  Status Create(const std::string& dir) {
    std::string pattern = (std::filesystem::path(dir) / "XXXXXX-shaded-pom.xml").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    int fd = ::mkstemps(buf.data(), static_cast<int>(std::strlen("-shaded-pom.xml")));
    if (fd < 0) return Errorf("open %s: %s", pattern, std::strerror(errno));
    fd_ = fd;
    path_ = buf.data();
    return Ok();
  }

  Status Write(const std::string& content) {
    size_t done = 0;
    while (done < content.size()) {
      ssize_t n = ::write(fd_, content.data() + done, content.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        return Errorf("write %s: %s", path_, std::strerror(errno));
      }
      done += static_cast<size_t>(n);
    }
    return Ok();
  }

  Status Close() {
    if (fd_ < 0) return Ok();
    int rc = ::close(fd_);
    fd_ = -1;
    if (rc != 0) return Errorf("close %s: %s", path_, std::strerror(errno));
    return Ok();
  }

  const std::string& path() const { return path_; }

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace

Result<std::string> GetFullPomFromJar(const std::string& jar_path,
                                      const JavaDependency& dependency) {
  const std::string group_id = dependency.Coordinates ? dependency.Coordinates->GroupId : "";
  const std::string artifact_id = dependency.Coordinates ? dependency.Coordinates->ArtifactId : "";

  int open_error = 0;
  TW_RETURN_IF_ERROR(RefuseSpecialFile(jar_path));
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
      return WrapErrorf(cause, "getFullPomFromJar: failed to read content of zip entry: %w", cause);
    }
    if (n == 0) break;
    if (content.size() + static_cast<size_t>(n) > kMaxDocumentSize) {
      return Errorf("getFullPomFromJar: zip entry '%s' inflates to more than %d bytes", found_name,
                    kMaxDocumentSize);
    }
    content.append(buf, static_cast<size_t>(n));
  }
  return content;
}

MavenProjectPtr BuildShadedProject(PomProjectBuilder& builder, const std::string& pom_path,
                                   const JavaDependencyPtr& dependency,
                                   const PartialMavenProject& published) {
  const std::string dependency_text = dependency->String();
  logging::Debugf("Dependency %s uses maven-shade-plugin, retrieving full pom.xml from jar file...",
                  dependency_text);

  std::shared_ptr<RepositoryAccess> access = builder.AccessFor(published.Repositories);
  Result<MavenDownload> jar = access->DownloadMavenDependency(*dependency);
  if (!jar.ok()) {
    logging::Debugf("Failed to download jar file for shaded dependency %s: %s", dependency_text,
                    jar.error().Text());
    return builder.ToCompleteMavenProject(pom_path, published);
  }

  Result<std::string> full_pom = GetFullPomFromJar(jar->Path, *dependency);
  if (!full_pom.ok()) {
    logging::Debugf("Failed to retrieve full pom file for shaded dependency %s: %s",
                    dependency_text, full_pom.error().Text());
    return builder.ToCompleteMavenProject(pom_path, published);
  }

  TempPomFile temp;
  Status created = temp.Create(builder.env().TempDir());
  if (!created.ok()) {
    logging::Warnf(
        "Failed to get new temp file for non-shaded pom file of dependency: %s, using "
        "shaded pom. err: %s",
        dependency_text, created.error().Text());
    return builder.ToCompleteMavenProject(pom_path, published);
  }
  Status written = temp.Write(*full_pom);
  if (written.ok()) written = temp.Close();
  if (!written.ok()) {
    logging::Warnf(
        "Failed to write new temp file for non-shaded pom file of dependency: %s, "
        "using shaded pom. err: %s",
        dependency_text, written.error().Text());
    return builder.ToCompleteMavenProject(pom_path, published);
  }

  std::set<std::string> identified_parents;
  Result<PartialMavenProject> complete =
      builder.InternalBuildProject(temp.path(), identified_parents);
  builder.PomCachePtr->erase(temp.path());
  if (!complete.ok()) {
    logging::Debugf(
        "Failed to build model for non-shaded pom file of dependency: %s, using "
        "shaded pom model. err: %s",
        dependency_text, complete.error().Text());
    return builder.ToCompleteMavenProject(pom_path, published);
  }

  // Only what ships in the jar is shaded into it: the compile and runtime dependencies. Test and
  // provided ones are never fetched for the shaded tree.
  auto shipped = [](const JavaDependencyList& list) {
    JavaDependencyList kept;
    for (const JavaDependencyPtr& d : list) {
      if (d && (d->Scope == kScopeCompile || d->Scope == kScopeRuntime)) kept.push_back(d);
    }
    return kept;
  };
  MavenProjectPtr complete_model = builder.ToCompleteMavenProject(pom_path, *complete);
  JavaDependencyList shaded = shipped(complete_model->Dependencies);
  const std::string shaded_by = dependency->Uuid();
  for (const JavaDependencyPtr& d : shaded) {
    d->ShadedBy = shaded_by;
    d->Type = kDependencyTypeExternal;
  }
  MavenProjectPtr published_model = builder.ToCompleteMavenProject(pom_path, published);

  PartialMavenProject augmented = published.Clone();
  for (const auto& [name, value] : complete->Properties) augmented.Properties.emplace(name, value);
  augmented.DependenciesWithShaded = Merge(shipped(published_model->Dependencies), shaded);
  augmented.DependencyManagementForShaded = complete_model->DependencyManagement;
  (*builder.PomCachePtr)[pom_path] = augmented.Clone();
  return builder.ToCompleteMavenProject(pom_path, augmented);
}

}  // namespace tw::maven
