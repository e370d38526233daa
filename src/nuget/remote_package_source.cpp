#include "nuget/remote_package_source.h"

#include <re2/re2.h>

#include <nlohmann/json.hpp>
#include <optional>

#include "net/admission.h"
#include "net/url_parts.h"
#include "nuget/local_package_source.h"
#include "nuget/package_archive.h"
#include "util/format.h"
#include "util/logging.h"
#include "util/paths.h"
#include "util/strings.h"

namespace tw::nuget {

namespace {

using Json = nlohmann::json;

// The member of an object with this key, matched exactly first and then without regard to
// ASCII case; nullptr when absent or null.
const Json* Field(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto exact = object.find(std::string(key));
  if (exact != object.end()) return exact->is_null() ? nullptr : &*exact;
  const std::string lower = AsciiLower(key);
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (AsciiLower(it.key()) == lower) return it->is_null() ? nullptr : &*it;
  }
  return nullptr;
}

const char* JsonTypeName(const Json& value) {
  switch (value.type()) {
    case Json::value_t::object:
      return "object";
    case Json::value_t::array:
      return "array";
    case Json::value_t::string:
      return "string";
    case Json::value_t::boolean:
      return "bool";
    case Json::value_t::null:
      return "null";
    default:
      return "number";
  }
}

Error TypeError(const Json& value, std::string_view field, std::string_view wanted) {
  return Errorf("json: cannot unmarshal %s into field %s of type %s", JsonTypeName(value), field,
                wanted);
}

// A text member: "" when absent.
Result<std::string> TextField(const Json& object, std::string_view key) {
  const Json* value = Field(object, key);
  if (value == nullptr) return std::string();
  if (!value->is_string()) return TypeError(*value, key, "string");
  return value->get<std::string>();
}

// A list member: nullptr when absent.
Result<const Json*> ListField(const Json& object, std::string_view key) {
  const Json* value = Field(object, key);
  if (value == nullptr) return static_cast<const Json*>(nullptr);
  if (!value->is_array()) return TypeError(*value, key, "list");
  return value;
}

Status RequireObject(const Json& value, std::string_view what) {
  if (!value.is_object()) return TypeError(value, what, "object");
  return Ok();
}

struct Leaf {
  std::string Version;
  std::string PackageContent;
};

Result<Leaf> DecodeLeaf(const Json& leaf) {
  TW_RETURN_IF_ERROR(RequireObject(leaf, "items"));
  Leaf out;
  if (const Json* entry = Field(leaf, "catalogEntry")) {
    TW_RETURN_IF_ERROR(RequireObject(*entry, "catalogEntry"));
    TW_TRY(out.Version, TextField(*entry, "version"));
  }
  TW_TRY(out.PackageContent, TextField(leaf, "packageContent"));
  return out;
}

Result<std::vector<Leaf>> DecodeLeaves(const Json& items) {
  std::vector<Leaf> leaves;
  for (const Json& item : items) {
    TW_TRY(Leaf leaf, DecodeLeaf(item));
    leaves.push_back(std::move(leaf));
  }
  return leaves;
}

// A document of the published registration page format: its "items" are leaves.
bool IsLeafPage(const Json& document, const Json& items) {
  for (const Json& item : items) {
    if (Field(item, "catalogEntry") != nullptr) return true;
  }
  return Field(document, "lower") != nullptr || Field(document, "upper") != nullptr;
}

// Downloads one JSON document (empty server key, no proxy). Errors are wrapped with
// "getHttpJson"; a failed download's HTTP status stays in the chain (net::HttpStatusOf).
Result<Json> GetHttpJson(net::Downloader& downloader, const std::string& json_url) {
  Result<std::string> got = downloader.DownloadData(json_url, "", std::nullopt);
  if (!got.ok()) return Error::Wrap(got.error(), "getHttpJson");
  try {
    return Json::parse(*got);
  } catch (const Json::parse_error& e) {
    return Error::Wrap(Errorf("invalid JSON at byte %d", static_cast<uint64_t>(e.byte)),
                       "getHttpJson");
  } catch (const std::exception& e) {
    return Error::Wrap(Error(e.what()), "getHttpJson");
  }
}

// Downloads an archive to `download_location` and unpacks it beside it with its ".sha512" file
// and the folder's ".nupkg.metadata" naming `source`. Errors are wrapped with
// "downloadNugetPackage"; use inside InstallPackageFolder.
Status DownloadNugetPackage(net::Downloader& downloader, const std::string& nupkg_url,
                            const std::string& download_location, const std::string& source) {
  // A package enters the packages folder only as a readable zip archive of bounded size: an
  // HTML page or a body cut short is a failed download.
  TW_RETURN_IF_ERROR_WRAP(downloader.DownloadDocument(nupkg_url, download_location, "",
                                                      std::nullopt, net::BinaryCheckFor(".nupkg")),
                          "downloadNugetPackage");
  TW_RETURN_IF_ERROR_WRAP(UnpackArchiveBeside(download_location), "downloadNugetPackage");
  TW_RETURN_IF_ERROR_WRAP(WritePackageMetadata(download_location, source), "downloadNugetPackage");
  return Ok();
}

}  // namespace

Result<std::shared_ptr<NugetPackagesSourceRemote>> NewNugetPackagesSourceRemote(
    const Environment& env, const std::string& cache_dir, const std::string& feed,
    std::shared_ptr<net::Downloader> downloader, FolderListings* listings) {
  static const char* const kPrefix = "NewNugetPackagesSourceRemote";
  TW_TRY_WRAP(std::string absCache, env.Abs(cache_dir), kPrefix);
  TW_TRY_WRAP(FeedUrl feedUrl, ParseFeedUrl(feed), kPrefix);
  if (feedUrl.Scheme != "http" && feedUrl.Scheme != "https") {
    return Error("NewNugetPackagesSourceRemote: Remote source must use http or https");
  }
  std::shared_ptr<NugetPackagesSourceRemote> source(new NugetPackagesSourceRemote());
  source->source_ = feedUrl.Redacted();
  source->CacheDir = std::move(absCache);
  source->Downloader = std::move(downloader);
  source->listings_ = listings;
  if (feedUrl.Path.empty() || feedUrl.Path.back() == '/') {
    source->BaseUrl = feedUrl;
    source->Protocol = NugetPackagesSourceRemote::kPackageBaseAddress;
    return source;
  }

  TW_TRY_WRAP(Json index, GetHttpJson(*source->Downloader, feedUrl.Text), kPrefix);
  static const RE2 kPackageBase(R"(^PackageBaseAddress(/3(\..*))?$)");
  static const RE2 kRegistrations(R"(^RegistrationsBaseUrl(/3\.0\.0.*)?$)");
  static const RE2 kRegistrations340(R"(^RegistrationsBaseUrl/3\.4\.0$)");
  std::string package_base, registrations, registrations340;
  TW_TRY_WRAP(const Json* resources, ListField(index, "resources"),
              std::string(kPrefix) + ": getHttpJson");
  if (resources != nullptr) {
    for (const Json& resource : *resources) {
      if (resource.is_null()) continue;
      TW_RETURN_IF_ERROR_WRAP(RequireObject(resource, "resources"),
                              std::string(kPrefix) + ": getHttpJson");
      TW_TRY_WRAP(std::string id, TextField(resource, "@id"),
                  std::string(kPrefix) + ": getHttpJson");
      TW_TRY_WRAP(std::string type, TextField(resource, "@type"),
                  std::string(kPrefix) + ": getHttpJson");
      if (RE2::PartialMatch(type, kPackageBase)) package_base = id;
      if (RE2::PartialMatch(type, kRegistrations)) registrations = id;
      if (RE2::PartialMatch(type, kRegistrations340)) registrations340 = id;
    }
  }
  std::string chosen;
  const char* what = "package base address";
  if (!package_base.empty()) {
    chosen = package_base;
    source->Protocol = NugetPackagesSourceRemote::kPackageBaseAddress;
  } else if (!registrations340.empty()) {
    chosen = registrations340;
    source->Protocol = NugetPackagesSourceRemote::kRegistrationsBaseUrl340;
    what = "registrations base URL";
  } else if (!registrations.empty()) {
    chosen = registrations;
    source->Protocol = NugetPackagesSourceRemote::kRegistrationsBaseUrl;
    what = "registrations base URL";
  } else {
    return Error(
        "NewNugetPackagesSourceRemote: Missing package base address and registrations base URL "
        "in index");
  }
  if (chosen.back() != '/') chosen += '/';
  TW_TRY_WRAP(source->BaseUrl, ParseFeedUrl(chosen), kPrefix);
  if (source->BaseUrl.Scheme != "http" && source->BaseUrl.Scheme != "https") {
    return Errorf("NewNugetPackagesSourceRemote: Invalid %s in index", what);
  }
  return source;
}

Result<std::vector<PkgVersionPtr>> NugetPackagesSourceRemote::GetAvailableVersions(
    const std::string& id) {
  logging::Debugf("NugetPackagesSourceRemote: GetAvailableVersions: baseUrl=%s packageName=%q",
                  BaseUrl.GoString(), id);
  Result<std::vector<PkgVersionPtr>> versions = Error("");
  switch (Protocol) {
    case kPackageBaseAddress:
      versions = GetAvailableVersionsPBA(id);
      break;
    case kRegistrationsBaseUrl:
    case kRegistrationsBaseUrl340:
      versions = GetAvailableVersionsRBU(id);
      break;
    default:
      versions = Errorf("invalid remote feed protocol %d", Protocol);
  }
  if (!versions.ok()) {
    Error wrapped = Error::Wrap(versions.error(), "NugetPackagesSourceRemote.GetAvailableVersions");
    logging::Debug(wrapped.Text());
    return wrapped;
  }
  SortVersions(*versions);
  return versions;
}

Result<std::optional<Json>> NugetPackagesSourceRemote::FetchPackageIndex(
    const std::string& lower_id, const char* prefix) {
  TW_TRY_WRAP(FeedUrl indexUrl, ResolveFeedUrl(BaseUrl, lower_id + "/index.json"), prefix);
  logging::Debugf("GetAvailableVersions: normalizedPackageName=%q, packageIndexUrl=%s", lower_id,
                  indexUrl.Redacted());
  Result<Json> document = GetHttpJson(*Downloader, indexUrl.Text);
  if (!document.ok()) {
    // The HTTP status travels in the error's chain.
    if (net::HttpStatusOf(document.error()) == 404) return std::optional<Json>();
    return Error::Wrap(document.error(), prefix);
  }
  return std::optional<Json>(std::move(*document));
}

Result<std::vector<PkgVersionPtr>> NugetPackagesSourceRemote::GetAvailableVersionsPBA(
    const std::string& id) {
  static const char* const kPrefix = "NugetPackagesSourceRemote.getAvailableVersionsPBA";
  TW_TRY(std::optional<Json> document, FetchPackageIndex(AsciiLower(id), kPrefix));
  if (!document) return std::vector<PkgVersionPtr>{};
  TW_TRY_WRAP(const Json* listed, ListField(*document, "versions"),
              std::string(kPrefix) + ": getHttpJson");
  std::vector<PkgVersionPtr> versions;
  if (listed == nullptr) return versions;
  for (const Json& text : *listed) {
    if (!text.is_string()) {
      return Error::Wrap(TypeError(text, "versions", "string"),
                         std::string(kPrefix) + ": getHttpJson");
    }
    TW_TRY_WRAP(PkgVersionPtr version, NewVersion(text.get<std::string>()),
                "NugetPackagesSourceRemote.GetAvailableVersions");
    if (version != nullptr) versions.push_back(std::move(version));
  }
  return versions;
}

Result<std::vector<PkgVersionPtr>> NugetPackagesSourceRemote::GetAvailableVersionsRBU(
    const std::string& id) {
  static const char* const kPrefix = "NugetPackagesSourceRemote.getAvailableVersionsRBU";
  const std::string decode_error = std::string(kPrefix) + ": getHttpJson";
  const std::string lower = AsciiLower(id);
  TW_TRY(std::optional<Json> document, FetchPackageIndex(lower, kPrefix));
  if (!document) return std::vector<PkgVersionPtr>{};
  TW_TRY_WRAP(const Json* pages, ListField(*document, "items"), decode_error);

  std::vector<PkgVersionPtr> versions;
  std::map<std::string, std::string> urls;
  // Decodes a list of leaves (decoding failures wrapped with `decode_wrap`) and takes their
  // versions and archive URLs.
  auto take_leaves = [&](const Json& items, const std::string& decode_wrap) -> Status {
    TW_TRY_WRAP(std::vector<Leaf> leaves, DecodeLeaves(items), decode_wrap);
    for (const Leaf& leaf : leaves) {
      TW_TRY_WRAP(PkgVersionPtr version, NewVersion(leaf.Version),
                  "NugetPackagesSourceRemote.GetAvailableVersions");
      if (version == nullptr) continue;
      if (!leaf.PackageContent.empty()) urls[NormalizedVersion(version)] = leaf.PackageContent;
      versions.push_back(std::move(version));
    }
    return Ok();
  };

  if (pages != nullptr) {
    for (const Json& page : *pages) {
      TW_RETURN_IF_ERROR_WRAP(RequireObject(page, "items"), decode_error);
      TW_TRY_WRAP(const Json* inline_leaves, ListField(page, "items"), decode_error);
      if (inline_leaves != nullptr) {
        TW_RETURN_IF_ERROR(take_leaves(*inline_leaves, decode_error));
        continue;
      }
      TW_TRY_WRAP(std::string pageId, TextField(page, "@id"), decode_error);
      TW_TRY_WRAP(FeedUrl pageUrl, ResolveFeedUrl(BaseUrl, pageId),
                  std::string(kPrefix) + ": bad page URL");
      Result<Json> page_document = GetHttpJson(*Downloader, pageUrl.Text);
      if (!page_document.ok()) {
        return Error::Wrap(page_document.error(),
                           "NugetPackagesSourceRemote.GetAvailableVersions: fetching registration "
                           "page");
      }
      const std::string page_error =
          "NugetPackagesSourceRemote.GetAvailableVersions: fetching registration page: "
          "getHttpJson";
      TW_TRY_WRAP(const Json* items, ListField(*page_document, "items"), page_error);
      static const Json kNoItems = Json::array();
      if (items == nullptr) items = &kNoItems;
      if (IsLeafPage(*page_document, *items)) {
        TW_RETURN_IF_ERROR(take_leaves(*items, page_error));
        continue;
      }
      if (items->size() != 1) {
        return Errorf(
            "NugetPackagesSourceRemote.GetAvailableVersions: incorrect registration page count "
            "%d for package %s",
            items->size(), id);
      }
      const Json& only = (*items)[0];
      TW_RETURN_IF_ERROR_WRAP(RequireObject(only, "items"), page_error);
      TW_TRY_WRAP(const Json* leavesJson, ListField(only, "items"), page_error);
      if (leavesJson == nullptr) continue;
      TW_RETURN_IF_ERROR(take_leaves(*leavesJson, page_error));
    }
  }
  RememberPackageContent(lower, std::move(urls));
  return versions;
}

void NugetPackagesSourceRemote::RememberPackageContent(const std::string& lower_id,
                                                       std::map<std::string, std::string> urls) {
  if (PackageContentUrl.erase(lower_id) > 0) {
    std::erase(learned_order_, lower_id);
  }
  while (PackageContentUrl.size() >= kMaxLearnedIds && !learned_order_.empty()) {
    PackageContentUrl.erase(learned_order_.front());
    learned_order_.pop_front();
  }
  PackageContentUrl[lower_id] = std::move(urls);
  learned_order_.push_back(lower_id);
}

Result<std::string> NugetPackagesSourceRemote::GetDependencyDir(const std::string& id,
                                                                const PkgVersionPtr& version) {
  static const char* const kPrefix = "NugetPackagesSourceRemote.GetDependencyDir";
  if (id.empty()) {
    return Error("NugetPackagesSourceRemote.GetDependencyDir: Package name must be specified");
  }
  if (version == nullptr) {
    return Error("NugetPackagesSourceRemote.GetDependencyDir: Version must be specified");
  }
  const std::string lower = AsciiLower(id);
  const std::string v = NormalizedVersion(version);
  const std::string result_dir = CleanPath(CacheDir + "/" + lower + "/" + v);
  ListingsInUse listings(listings_);
  if (Result<bool> is_directory = listings->Stat(result_dir); is_directory.ok() && *is_directory) {
    return result_dir;
  }

  auto fail = [](const Error& error) {
    logging::Debug(error.Text());
    return error;
  };
  const std::string file_name = lower + "." + v + ".nupkg";
  std::optional<std::string> reference;
  if (Protocol == kPackageBaseAddress) {
    reference = lower + "/" + v + "/" + file_name;
  } else {
    if (PackageContentUrl.find(lower) == PackageContentUrl.end()) {
      Result<std::vector<PkgVersionPtr>> listed = GetAvailableVersionsRBU(id);
      if (!listed.ok()) return fail(Error::Wrap(listed.error(), kPrefix));
    }
    auto learned = PackageContentUrl.find(lower);
    if (learned != PackageContentUrl.end()) {
      auto url = learned->second.find(v);
      if (url != learned->second.end()) reference = url->second;
    }
  }
  if (!reference) {
    return fail(
        Errorf("NugetPackagesSourceRemote.GetDependencyDir: unable to locate package %s "
               "version %s",
               id, nuget::String(version)));
  }
  Result<FeedUrl> archive_url = ResolveFeedUrl(BaseUrl, *reference);
  if (!archive_url.ok()) return fail(Error::Wrap(archive_url.error(), kPrefix));
  Status installed = InstallPackageFolder(result_dir, [&](const std::string& staging) {
    return DownloadNugetPackage(*Downloader, archive_url->Text, staging + "/" + file_name, source_);
  });
  listings->Created(result_dir);
  if (!installed.ok()) return fail(Error::Wrap(installed.error(), kPrefix));
  return result_dir;
}

}  // namespace tw::nuget
