// Path, file and identifier helpers shared by the whole program.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "util/error.h"

namespace tw {

class Environment;

// The operating system the program runs on: "linux" here ("windows" on a Windows build).
extern const char* const kRuntimeOS;

// The process's working directory (what SystemEnvironment::Abs joins relative paths to).
Result<std::string> WorkingDirectory();

// Lexical clean of a path in the platform's style ("/" separators).
std::string CleanPath(std::string_view path);
// Whether CleanPath gives the path back as it is (no empty, "." or ".." segment, no trailing
// "/"); false for an empty path.
bool IsCleanPath(std::string_view path);

// Whether the path is absolute.
bool IsAbsPath(std::string_view path);
// Joins the non-empty elements with the separator and cleans the result ("" when all are
// empty).
std::string JoinPath(std::string_view a, std::string_view b);
std::string JoinPath(std::string_view a, std::string_view b, std::string_view c);
// The path as it is when absolute, else below `dir`; cleaned either way.
std::string ResolvePath(std::string_view dir, std::string_view path);
// The target path relative to the base path, lexically ("." for the same path). Fails, with
// "Rel: can't make <target> relative to <base>", when only one of them is absolute or the base
// climbs out with "..".
Result<std::string> RelPath(const std::string& base_path, const std::string& target_path);

// The extension of the last element: from its last "." on (with the point), or empty.
std::string PathExt(std::string_view path);
// `name` below `parent` with one "/" between them, not cleaned (the file walk's quick join).
std::string ChildPath(const std::string& parent, const std::string& name);

// The last element of a path; "/" for the root, "." for an empty path.
std::string PathBase(std::string_view path);
// The path without its last element, cleaned: "." without a separator, "/" for an entry of
// the root.
std::string PathDir(std::string_view path);

// Whether the path is a regular file (following links); absent (also below a regular file) is
// false without an error.
Result<bool> IsFile(const std::string& path);

// The environment's home directory, made absolute and clean; failures are wrapped.
Result<std::string> GetUserHome(const Environment& env);

// The root of the path's volume. Paths here have no volume name, so this is always "/".
std::string GetVolumeName(std::string_view path);

// "file:///" URL of a directory, ending in "/": each element percent-encoded as a path segment,
// the result cleaned (/home/me/.m2/repository gives file:///home/me/.m2/repository/).
std::string DirToFileUrl(std::string_view dir);

// File-system path of the path part of a file URL.
std::string UrlPathToFSPath(std::string_view url_path);

// 36-character identifier (MD5 of the text, 8-4-4-4-12 hex) ; nullopt gives all zeros.
std::string StringToUniqueID(std::optional<std::string_view> text);

// The identifier of StringToUniqueID for a text given in pieces, without holding the whole text
// once it grows long (the text of a model with 300,000 dependencies is 17 MB): past 64 KiB the
// pieces are digested as they come.
class UniqueIdText {
 public:
  UniqueIdText();
  ~UniqueIdText();
  UniqueIdText(const UniqueIdText&) = delete;
  UniqueIdText& operator=(const UniqueIdText&) = delete;

  // Adds a piece at the end of the text.
  void Append(std::string_view piece);
  // StringToUniqueID of the pieces one after another.
  std::string Id();

 private:
  struct Digest;
  std::string held_;
  std::unique_ptr<Digest> digest_;  // made once the text grows long
};

}  // namespace tw
