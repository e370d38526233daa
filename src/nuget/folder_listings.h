// The folders that package resolution reads, each read once per run: the version folders of a
// package id, the asset folders (ref, lib, build) of an unpacked package and the framework
// folders below them. Thousands of resolutions of one run meet the same few thousand package
// folders again and again, with other ranges or for other frameworks.
//
// What is remembered stays true for the run because package folders only appear whole
// (InstallPackageFolder renames a complete folder into place) and whoever installs one calls
// Created for it. Failures are remembered too (a folder that is not there); Created mends what
// it makes untrue: the new folder's parent gains an entry, parents remembered as missing are
// read again, and so is anything read below the new folder.
//
// Folders are remembered by their absolute clean path (a relative one taken from the process's
// working directory, as the file-system calls take it), so two spellings of one folder share
// an entry. Not thread-safe: one per run.
#pragma once

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "util/error.h"

namespace tw::nuget {

class FolderListings {
 public:
  struct Entry {
    std::string Name;
    unsigned char Type;  // d_type: DT_DIR, DT_REG, DT_LNK, ... or DT_UNKNOWN
  };

  struct Listing {
    // The entries without "." and "..", in the order the folder lists them, or the error of
    // opening ("open <dir>: ...") or reading ("readdirent <dir>: ...") the folder.
    Result<std::vector<Entry>> Entries = std::vector<Entry>{};
    // Whether the failure came from opening the folder, and its errno.
    bool OpenFailed = false;
    int OpenErrno = 0;
    // The same entries sorted by name.
    const std::vector<Entry>& Sorted() const;

   private:
    friend class FolderListings;
    mutable std::vector<Entry> sorted_;
    mutable bool sorted_ready_ = false;
  };

  FolderListings() = default;
  FolderListings(const FolderListings&) = delete;
  FolderListings& operator=(const FolderListings&) = delete;

  // The folder's listing, read on first request. The reference stays valid unless Created
  // drops it.
  const Listing& Read(const std::string& dir);

  // Whether the entry of `dir` is a directory, links followed.
  static bool IsDirectory(const std::string& dir, const Entry& entry);
  // Whether the entry of `dir` is itself a regular file (a link is not).
  static bool IsRegularFile(const std::string& dir, const Entry& entry);

  // stat(2) of `path` answered from the listing of its folder where it can be: whether the path
  // (links followed) is a directory, or, when it is not there or cannot be looked at,
  // "stat <path>: <reason>" with the errno kept (FileErrorCode).
  Result<bool> Stat(const std::string& path);

  // A folder was created (a package installed): see above.
  void Created(const std::string& dir);

  // How many folders Created was told of inside folders of that name, wherever they are: a
  // package's version folders sit in a folder named after its lower-cased id, so an answer
  // worked out for the package while this count was lower may no longer hold.
  unsigned CreatedInFoldersNamed(const std::string& name) const;

 private:
  std::string Key(const std::string& path);

  std::string working_dir_;  // read on first need
  std::map<std::string, Listing> listings_;
  // The listings by the paths they were asked for, as given (no cleaning on a repeated ask).
  std::unordered_map<std::string, const Listing*> asked_;
  // Folder name -> folders created inside folders of that name.
  std::unordered_map<std::string, unsigned> created_in_;
};

// `name` below `dir` as the file-system calls take it: "" for the folder leaves the name as it
// is, and no separator is doubled.
std::string ChildPath(const std::string& dir, const std::string& name);

// The run's listings when there are some, else a fresh one that lives as long as this object
// (one call of a source made without them).
class ListingsInUse {
 public:
  explicit ListingsInUse(FolderListings* shared) : listings_(shared ? *shared : own_) {}
  FolderListings* operator->() { return &listings_; }
  FolderListings& operator*() { return listings_; }

 private:
  FolderListings own_;
  FolderListings& listings_;
};

}  // namespace tw::nuget
