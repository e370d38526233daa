#include "nuget/folder_listings.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "nuget/package_source.h"
#include "util/file_error.h"
#include "util/paths.h"

namespace tw::nuget {
namespace {

FolderListings::Listing ReadFolder(const std::string& dir) {
  FolderListings::Listing listing;
  DIR* handle = ::opendir(dir.empty() ? "." : dir.c_str());
  if (handle == nullptr) {
    listing.OpenFailed = true;
    listing.OpenErrno = errno;
    listing.Entries = FileError("open", dir, errno);
    return listing;
  }
  std::vector<FolderListings::Entry> entries;
  for (;;) {
    errno = 0;
    dirent* entry = ::readdir(handle);
    if (entry == nullptr) {
      const int err = errno;
      ::closedir(handle);
      if (err != 0) {
        listing.Entries = FileError("readdirent", dir, err);
        return listing;
      }
      break;
    }
    std::string name = entry->d_name;
    if (name != "." && name != "..") entries.push_back({std::move(name), entry->d_type});
  }
  listing.Entries = std::move(entries);
  return listing;
}

}  // namespace

std::string ChildPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

const std::vector<FolderListings::Entry>& FolderListings::Listing::Sorted() const {
  if (!sorted_ready_) {
    if (Entries.ok()) sorted_ = *Entries;
    std::sort(sorted_.begin(), sorted_.end(),
              [](const Entry& a, const Entry& b) { return a.Name < b.Name; });
    sorted_ready_ = true;
  }
  return sorted_;
}

std::string FolderListings::Key(const std::string& path) {
  if (!path.empty() && path[0] == '/') return CleanPath(path);
  if (working_dir_.empty()) {
    Result<std::string> working = WorkingDirectory();
    if (!working.ok()) return CleanPath(path);
    working_dir_ = *working;
  }
  return CleanPath(working_dir_ + "/" + path);
}

const FolderListings::Listing& FolderListings::Read(const std::string& dir) {
  if (auto asked = asked_.find(dir); asked != asked_.end()) return *asked->second;
  std::string key = Key(dir);
  auto it = listings_.find(key);
  if (it == listings_.end()) it = listings_.emplace(std::move(key), ReadFolder(dir)).first;
  asked_.emplace(dir, &it->second);
  return it->second;
}

bool FolderListings::IsDirectory(const std::string& dir, const Entry& entry) {
  if (entry.Type == DT_DIR) return true;
  if (entry.Type != DT_LNK && entry.Type != DT_UNKNOWN) return false;
  struct stat st {};
  const std::string path = ChildPath(dir, entry.Name);
  return ::stat(path.empty() ? "." : path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FolderListings::IsRegularFile(const std::string& dir, const Entry& entry) {
  if (entry.Type != DT_UNKNOWN) return entry.Type == DT_REG;
  struct stat st {};
  return ::lstat(ChildPath(dir, entry.Name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

Result<bool> FolderListings::Stat(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (!name.empty() && name != "." && name != "..") {
    const std::string dir =
        slash == std::string::npos ? "" : path.substr(0, slash == 0 ? 1 : slash);
    const Listing& listing = Read(dir);
    if (listing.Entries.ok()) {
      const std::vector<Entry>& entries = listing.Sorted();
      auto found = std::lower_bound(
          entries.begin(), entries.end(), name,
          [](const Entry& entry, const std::string& wanted) { return entry.Name < wanted; });
      if (found == entries.end() || found->Name != name) return FileError("stat", path, ENOENT);
      if (found->Type == DT_DIR || found->Type == DT_REG) return found->Type == DT_DIR;
    } else if (listing.OpenFailed &&
               (listing.OpenErrno == ENOENT || listing.OpenErrno == ENOTDIR)) {
      return FileError("stat", path, listing.OpenErrno);
    }
  }
  struct stat st {};
  if (::stat(path.empty() ? "." : path.c_str(), &st) != 0) return FileError("stat", path, errno);
  return S_ISDIR(st.st_mode);
}

unsigned FolderListings::CreatedInFoldersNamed(const std::string& name) const {
  auto it = created_in_.find(name);
  return it == created_in_.end() ? 0 : it->second;
}

void FolderListings::Created(const std::string& dir) {
  const std::string key = Key(dir);
  ++created_in_[PathBase(PathDir(key))];
  std::vector<const Listing*> dropped;
  auto drop = [&](std::map<std::string, Listing>::iterator it) {
    dropped.push_back(&it->second);
    return listings_.erase(it);
  };
  // What was read below the folder or of the folder itself (a failure) is read again.
  for (auto it = listings_.lower_bound(key); it != listings_.end();) {
    const std::string& path = it->first;
    if (path.compare(0, key.size(), key) != 0) break;
    if (path.size() > key.size() && path[key.size()] != '/' && key != "/") {
      ++it;
      continue;
    }
    it = drop(it);
  }
  // The folder's parent gains an entry; a parent remembered as missing exists now, and so on up
  // to the first folder that existed already.
  for (std::string child = key; child != "/" && child != ".";) {
    std::string parent = PathDir(child);
    auto it = listings_.find(parent);
    if (it != listings_.end()) {
      Listing& listing = it->second;
      if (listing.Entries.ok()) {
        const std::string name = PathBase(child);
        std::vector<Entry>& entries = *listing.Entries;
        auto same = [&](const Entry& entry) { return entry.Name == name; };
        if (std::find_if(entries.begin(), entries.end(), same) == entries.end()) {
          entries.push_back({name, DT_DIR});
          if (listing.sorted_ready_) {
            auto at = std::lower_bound(
                listing.sorted_.begin(), listing.sorted_.end(), name,
                [](const Entry& entry, const std::string& wanted) { return entry.Name < wanted; });
            listing.sorted_.insert(at, entries.back());
          }
        }
        break;
      }
      drop(it);
    }
    child = std::move(parent);
  }
  if (!dropped.empty()) {
    std::erase_if(asked_, [&](const auto& asked) {
      return std::find(dropped.begin(), dropped.end(), asked.second) != dropped.end();
    });
  }
}

}  // namespace tw::nuget
