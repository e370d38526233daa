// A temporary directory that is removed with everything in it when the object goes away.
#pragma once

#include <string>

namespace tw::testing {

class TempDir {
 public:
  // Creates a fresh directory under $TMPDIR (or /tmp) whose name starts with `prefix`.
  explicit TempDir(const std::string& prefix = "tw-test-");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The absolute path of the directory (no trailing "/").
  const std::string& path() const { return path_; }
  // path() + "/" + relative.
  std::string Sub(const std::string& relative) const;
  // Writes a file below the directory (creating its parent directories) and returns its path.
  std::string WriteFile(const std::string& relative, const std::string& content) const;
  // Creates a directory below the directory (with its parents) and returns its path.
  std::string MakeDir(const std::string& relative) const;

 private:
  std::string path_;
};

// The bytes of a small but real zip archive (one entry named "content" holding `content`), as a
// served jar, aar or nupkg must be to be admitted to a local cache.
std::string TinyZip(const std::string& content = "jar");

// Reads a whole file; an unreadable file gives an empty text.
std::string ReadFile(const std::string& path);

}  // namespace tw::testing
