#include "scan/scanner.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <unordered_map>

#include "scan/scanner_internal.h"
#include "util/format.h"
#include "util/logging.h"
#include "util/paths.h"
#include "util/regular_file.h"
#include "util/strings.h"

namespace tw::scan {
namespace {

struct DirKey {
  dev_t Dev;
  ino_t Ino;
  bool operator==(const DirKey& o) const { return Dev == o.Dev && Ino == o.Ino; }
};

struct DirKeyHash {
  size_t operator()(const DirKey& k) const {
    return std::hash<uint64_t>()(static_cast<uint64_t>(k.Ino) * 31 + static_cast<uint64_t>(k.Dev));
  }
};

// A directory being walked: its remaining entries, in the order the file system listed them.
struct Frame {
  std::string Path;
  DirKey Key;
  std::vector<std::string> Names;
  size_t Next = 0;
};

// Reads the names of a directory. A listing that breaks off after the open keeps the names read
// so far; only a failed open is an error.
Result<std::vector<std::string>> ListDir(const std::string& path) {
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return Errorf("open %s: %s", path, ErrnoText(errno));
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    struct dirent* entry = ::readdir(dir);
    if (entry == nullptr) break;
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    names.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  return names;
}

class Walk {
 public:
  Walk(const Visitors& visitors, const Exclusions& exclusions, const std::string& target_dir)
      : visitors_(visitors), exclusions_(exclusions), target_dir_(target_dir) {
    for (const auto& [name, visitor] : visitors_) selected_[name];
  }

  Status Run() {
    struct stat st {};
    if (::stat(target_dir_.c_str(), &st) != 0) {
      return Errorf("stat %s: %s", target_dir_, ErrnoText(errno));
    }
    if (!S_ISDIR(st.st_mode)) return Errorf("%s is not a directory", target_dir_);
    if (char* resolved = ::realpath(target_dir_.c_str(), nullptr); resolved != nullptr) {
      real_root_ = resolved;
      std::free(resolved);
    } else {
      real_root_ = target_dir_;
    }
    if (!Offer(target_dir_, true)) return Ok();
    walked_.emplace(DirKey{st.st_dev, st.st_ino}, target_dir_);
    TW_TRY(std::vector<std::string> names, ListDir(target_dir_));
    stack_.push_back(Frame{target_dir_, DirKey{st.st_dev, st.st_ino}, std::move(names), 0});

    while (!stack_.empty()) {
      Frame& top = stack_.back();
      if (top.Next >= top.Names.size()) {
        stack_.pop_back();
        continue;
      }
      std::string path = ChildPath(top.Path, top.Names[top.Next++]);
      Visit(path);
    }
    return Ok();
  }

  IdentifiedFiles Collected() const {
    IdentifiedFiles out;
    for (const auto& [name, set] : selected_) {
      std::vector<std::string>& files = out[name];
      for (const auto& [path, chosen] : set) {
        if (chosen) files.push_back(path);
      }
    }
    return out;
  }

 private:
  // Applies the exclusions and shows the entry to every visitor; false when it was excluded.
  bool Offer(const std::string& path, bool is_dir) {
    if (ShouldExclude(exclusions_, is_dir, target_dir_, path)) {
      if (is_dir) {
        logging::Infof("Skipping directory %s", path);
      } else {
        logging::Infof("Skipping entry %s", path);
      }
      return false;
    }
    for (const auto& [name, visitor] : visitors_) {
      SelectedFiles& set = selected_[name];
      set = visitor->Visit(path, std::move(set));
    }
    return true;
  }

  static void WarnEntry(const std::string& path, const std::string& error_text) {
    logging::Warnf("Error visiting filesystem element \"%s\": %s ", path, error_text);
  }

  void Visit(const std::string& path) {
    struct stat lst {};
    if (::lstat(path.c_str(), &lst) != 0) {
      WarnEntry(path, Sprintf("lstat %s: %s", path, ErrnoText(errno)));
      return;
    }
    struct stat st = lst;
    std::optional<std::string> link_error;
    if (S_ISLNK(lst.st_mode)) {
      if (::stat(path.c_str(), &st) != 0) {
        // A link whose target cannot be reached is still offered, as a non-directory.
        link_error = Sprintf("stat %s: %s", path, ErrnoText(errno));
        st = lst;
      } else if (!LeadsInside(path)) {
        return;
      }
    }
    const bool is_dir = S_ISDIR(st.st_mode);
    if (!is_dir && !link_error && !S_ISREG(st.st_mode)) {
      // A pipe, device or socket is no build file: it is never shown, so never opened.
      logging::Warnf("Skipping entry %s: not a regular file (%s)", path, FileKindText(st.st_mode));
      return;
    }
    if (!Offer(path, is_dir)) return;
    if (link_error) {
      WarnEntry(path, *link_error);
      return;
    }
    if (!is_dir) return;

    // Links can lead back to a directory that is still being walked; entering it again would
    // repeat the walk without end.
    DirKey key{st.st_dev, st.st_ino};
    for (const Frame& frame : stack_) {
      if (frame.Key == key) {
        WarnEntry(path,
                  Sprintf("%s leads back to %s, which is already being walked", path, frame.Path));
        return;
      }
    }
    // Each directory is walked once, however many links lead to it: a ladder of links that
    // doubles the paths at every step costs one walk of each directory, not one per path.
    auto [seen, first] = walked_.try_emplace(key, path);
    if (!first) {
      logging::Debugf("Skipping directory %s: it was walked already as %s", path, seen->second);
      return;
    }
    auto names = ListDir(path);
    if (!names.ok()) {
      WarnEntry(path, names.error().Text());
      return;
    }
    stack_.push_back(Frame{path, key, std::move(names).value(), 0});
  }

  // Whether the link at `path` resolves to the inspected directory or something inside it; a
  // link that leads out of it is skipped with a warning naming its target.
  bool LeadsInside(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return true;  // followed as before; its failure is reported there
    std::string target(resolved);
    std::free(resolved);
    if (target == real_root_ || (target.size() > real_root_.size() &&
                                 target.compare(0, real_root_.size(), real_root_) == 0 &&
                                 (real_root_ == "/" || target[real_root_.size()] == '/'))) {
      return true;
    }
    logging::Warnf(
        "Skipping symbolic link %s: its target %s lies outside the inspected directory %s", path,
        target, target_dir_);
    return false;
  }

  const Visitors& visitors_;
  const Exclusions& exclusions_;
  const std::string& target_dir_;
  std::map<std::string, SelectedFiles> selected_;
  std::vector<Frame> stack_;
  // The target directory with every link resolved, and the directories walked so far (each
  // with the path it was walked under).
  std::string real_root_;
  std::unordered_map<DirKey, std::string, DirKeyHash> walked_;
};

}  // namespace

Result<Scanner> NewScanner(Visitors visitors, Exclusions exclusions) {
  if (visitors.empty()) return Error("NewScanner: No file identification visitors received");
  return Scanner(std::move(visitors), std::move(exclusions));
}

Result<IdentifiedFiles> Scanner::IdentifyFiles(const std::string& target_dir) const {
  Walk walk(visitors_, exclusions_, target_dir);
  Status status = walk.Run();
  if (!status.ok()) return Error::Wrap(status.error(), "error identifying project files");
  return walk.Collected();
}

bool ShouldExclude(const Exclusions& exclusions, bool is_dir, const std::string& target_dir,
                   const std::string& path) {
  std::string_view rel = path;
  if (rel.substr(0, target_dir.size()) == target_dir) rel.remove_prefix(target_dir.size());
  if (!rel.empty() && rel.front() == '/') rel.remove_prefix(1);

  if (is_dir) {
    const std::string base = AsciiLower(PathBase(path));
    if (base.starts_with(".") || base.starts_with("vendor") || base.starts_with("node_modules")) {
      return true;
    }
  }
  for (const auto& re : exclusions) {
    if (re != nullptr && RE2::PartialMatch(rel, *re)) return true;
  }
  return false;
}

}  // namespace tw::scan
