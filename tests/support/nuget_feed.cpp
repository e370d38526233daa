#include "support/nuget_feed.h"

#include <zip.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace tw::testing {

namespace {

std::string LowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

void Check(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error("BuildZip: " + what);
}

}  // namespace

std::string BuildZip(const std::vector<ZipEntry>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  Check(buffer != nullptr, "buffer");
  zip_source_keep(buffer);
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  Check(archive != nullptr, "open");
  for (const ZipEntry& entry : entries) {
    zip_source_t* data = zip_source_buffer(archive, entry.Content.data(), entry.Content.size(), 0);
    Check(data != nullptr, "entry source");
    zip_int64_t index = zip_file_add(archive, entry.Name.c_str(), data, ZIP_FL_ENC_RAW);
    if (index < 0) zip_source_free(data);
    Check(index >= 0, "add " + entry.Name);
  }
  Check(zip_close(archive) == 0, "close");
  Check(zip_source_open(buffer) == 0, "reopen");
  std::string bytes;
  char chunk[8192];
  zip_int64_t n;
  while ((n = zip_source_read(buffer, chunk, sizeof(chunk))) > 0) {
    bytes.append(chunk, static_cast<size_t>(n));
  }
  zip_source_close(buffer);
  zip_source_free(buffer);
  return bytes;
}

std::string BuildNupkg(const std::string& id, const std::string& version,
                       const std::vector<std::string>& tfms, const std::vector<ZipEntry>& extra) {
  std::vector<ZipEntry> entries;
  entries.push_back({id + ".nuspec",
                     "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                     "<package xmlns=\"http://schemas.microsoft.com/packaging/2013/05/"
                     "nuspec.xsd\">\n  <metadata>\n    <id>" +
                         id + "</id>\n    <version>" + version +
                         "</version>\n  </metadata>\n</package>\n"});
  for (const std::string& tfm : tfms) {
    entries.push_back({"lib/" + tfm + "/" + id + ".dll", "MZ " + id + " " + version + " " + tfm});
  }
  entries.insert(entries.end(), extra.begin(), extra.end());
  return BuildZip(entries);
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path);
}

NugetFeed::NugetFeed() = default;
NugetFeed::~NugetFeed() { Stop(); }

void NugetFeed::Start() {
  server_.Start();
  archives_.Start();
  Publish();
}

void NugetFeed::Stop() {
  archives_.Stop();
  server_.Stop();
}

void NugetFeed::AddPackage(const std::string& id, const std::string& version, std::string nupkg) {
  auto& versions = packages_[LowerAscii(id)];
  for (auto& [v, bytes] : versions) {
    if (v == version) {
      bytes = std::move(nupkg);
      return;
    }
  }
  versions.emplace_back(version, std::move(nupkg));
}

void NugetFeed::SetResources(std::vector<std::pair<std::string, std::string>> resources) {
  resources_ = std::move(resources);
  custom_resources_ = true;
}

std::string NugetFeed::FlatIndexPath(const std::string& id) {
  return "/v3-flatcontainer/" + LowerAscii(id) + "/index.json";
}
std::string NugetFeed::FlatArchivePath(const std::string& id, const std::string& version) {
  const std::string lower = LowerAscii(id);
  const std::string v = LowerAscii(version);
  return "/v3-flatcontainer/" + lower + "/" + v + "/" + lower + "." + v + ".nupkg";
}
std::string NugetFeed::RegistrationIndexPath(const std::string& id) {
  return "/v3/registration/" + LowerAscii(id) + "/index.json";
}
std::string NugetFeed::RegistrationPagePath(const std::string& id, size_t page) {
  return "/v3/registration/" + LowerAscii(id) + "/page" + std::to_string(page) + ".json";
}
std::string NugetFeed::ArchivePath(const std::string& id, const std::string& version) {
  return "/packages/" + LowerAscii(id) + "." + LowerAscii(version) + ".nupkg";
}

void NugetFeed::Publish() {
  using Json = nlohmann::json;
  Json resources = Json::array();
  if (custom_resources_) {
    for (const auto& [type, id] : resources_) resources.push_back({{"@id", id}, {"@type", type}});
  } else {
    resources.push_back({{"@id", FlatContainerUrl()}, {"@type", "PackageBaseAddress/3.0.0"}});
    resources.push_back({{"@id", RegistrationsUrl()}, {"@type", "RegistrationsBaseUrl/3.6.0"}});
  }
  server_.SetContent("/v3/index.json", Json{{"version", "3.0.0"}, {"resources", resources}}.dump());

  for (const auto& [id, versions] : packages_) {
    Json listed = Json::array();
    for (const auto& [version, bytes] : versions) {
      listed.push_back(version);
      server_.SetContent(FlatArchivePath(id, version), bytes);
      archives_.SetContent(ArchivePath(id, version), bytes);
    }
    server_.SetContent(FlatIndexPath(id), Json{{"versions", listed}}.dump());

    Json pages = Json::array();
    for (size_t start = 0, n = 0; start < versions.size(); start += page_size_, ++n) {
      Json leaves = Json::array();
      size_t end = std::min(versions.size(), start + page_size_);
      for (size_t i = start; i < end; ++i) {
        const std::string& version = versions[i].first;
        leaves.push_back({{"@id", server_.url() + "/v3/registration/" + id + "/" +
                                      LowerAscii(version) + ".json"},
                          {"catalogEntry", {{"id", id}, {"version", version}}},
                          {"packageContent", archives_.url() + ArchivePath(id, version)}});
      }
      const std::string lower = versions[start].first;
      const std::string upper = versions[end - 1].first;
      const std::string page_url = server_.url() + RegistrationPagePath(id, n);
      Json page = {{"@id", page_url}, {"count", leaves.size()}, {"lower", lower}, {"upper", upper}};
      switch (pages_) {
        case Pages::kInline:
          page["items"] = leaves;
          break;
        case Pages::kLinked: {
          Json document = page;
          document["items"] = leaves;
          document["parent"] = server_.url() + RegistrationIndexPath(id);
          server_.SetContent(RegistrationPagePath(id, n), document.dump());
          break;
        }
        case Pages::kLinkedWrapped: {
          Json inner = {{"@id", page_url}, {"items", leaves}};
          server_.SetContent(RegistrationPagePath(id, n),
                             Json{{"count", 1}, {"items", Json::array({inner})}}.dump());
          break;
        }
      }
      pages.push_back(page);
    }
    server_.SetContent(RegistrationIndexPath(id),
                       Json{{"count", pages.size()}, {"items", pages}}.dump());
  }
}

}  // namespace tw::testing
