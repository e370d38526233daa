// NuGet test material: .nupkg archives built with libzip, and a NuGet v3 feed served by the
// in-process HTTP server.
//
// NugetFeed publishes the packages it is given as:
//   <url>/v3/index.json                                  service index (resources settable)
//   <url>/v3-flatcontainer/<id>/index.json               {"versions": [...]}
//   <url>/v3-flatcontainer/<id>/<v>/<id>.<v>.nupkg       archives of the flat container
//   <url>/v3/registration/<id>/index.json                registration index
//   <url>/v3/registration/<id>/page<n>.json              linked registration pages
//   <archives url>/packages/<id>.<v>.nupkg               packageContent, on a second server
// Ids are lower-cased in paths, versions given as normalised texts. Faults are set on the
// servers directly (server().SetStatus(path, 500), SetStall, SetShortBody, SetDrop), and both
// servers record their requests.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/http_server.h"

namespace tw::testing {

struct ZipEntry {
  std::string Name;  // stored exactly as given ("lib\\net45\\a.dll", "../evil.dll")
  std::string Content;
};

// The bytes of a zip archive holding the entries in order.
std::string BuildZip(const std::vector<ZipEntry>& entries);

// A package archive: "<id>.nuspec" (the id's own case) and lib/<tfm>/<id>.dll for every tfm,
// then the extra entries.
std::string BuildNupkg(const std::string& id, const std::string& version,
                       const std::vector<std::string>& tfms,
                       const std::vector<ZipEntry>& extra = {});

// Writes bytes to a file, creating its parent folders.
void WriteBytes(const std::string& path, const std::string& bytes);

class NugetFeed {
 public:
  // How registration pages reach the client.
  enum class Pages {
    kInline,         // leaves inside the index's pages
    kLinked,         // page documents whose own "items" are the leaves (published format)
    kLinkedWrapped,  // page documents holding one page whose "items" are the leaves
  };

  NugetFeed();
  ~NugetFeed();
  NugetFeed(const NugetFeed&) = delete;
  NugetFeed& operator=(const NugetFeed&) = delete;

  void Start();
  void Stop();

  HttpServer& server() { return server_; }
  HttpServer& archives() { return archives_; }

  // Adds (or replaces) a version of a package; call Publish() afterwards.
  void AddPackage(const std::string& id, const std::string& version, std::string nupkg);
  // Regenerates every document from the packages added so far.
  void Publish();

  // The service index's resources, as (@type, @id) pairs; by default PackageBaseAddress/3.0.0
  // and RegistrationsBaseUrl/3.6.0 pointing at this feed.
  void SetResources(std::vector<std::pair<std::string, std::string>> resources);
  void SetPages(Pages pages) { pages_ = pages; }
  // Versions per registration page (the last page may hold fewer).
  void SetPageSize(size_t size) { page_size_ = size; }

  std::string ServiceIndexUrl() const { return server_.url() + "/v3/index.json"; }
  std::string FlatContainerUrl() const { return server_.url() + "/v3-flatcontainer/"; }
  std::string RegistrationsUrl() const { return server_.url() + "/v3/registration/"; }

  static std::string FlatIndexPath(const std::string& id);
  static std::string FlatArchivePath(const std::string& id, const std::string& version);
  static std::string RegistrationIndexPath(const std::string& id);
  static std::string RegistrationPagePath(const std::string& id, size_t page);
  static std::string ArchivePath(const std::string& id, const std::string& version);

 private:
  HttpServer server_;
  HttpServer archives_;
  // lower-cased id -> version -> archive bytes (versions in the order added)
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> packages_;
  std::vector<std::pair<std::string, std::string>> resources_;
  bool custom_resources_ = false;
  Pages pages_ = Pages::kInline;
  size_t page_size_ = 64;
};

}  // namespace tw::testing
