#include "strategies/sbom_records.h"

#include <openssl/rand.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_set>

#include "maven/java_model.h"
#include "maven/update_check.h"
#include "nuget/manifest_license.h"
#include "nuget/package_archive.h"
#include "strategies/maven_conversion.h"
#include "strategies/purl.h"
#include "util/build_config.h"
#include "util/file_digest.h"
#include "util/logging.h"
#include "util/paths.h"
#include "util/strings.h"
#include "util/xml_decoder.h"

namespace tw::strategies {
namespace {

std::string ModuleKey(std::string_view file) { return "module\n" + std::string(file); }

// The purl's file type of a Maven module's packaging: what a dependency on it would name.
std::string PackagingExtension(std::string_view packaging) {
  if (packaging.empty() || packaging == "jar" || packaging == "bundle" ||
      packaging == "maven-plugin") {
    return "jar";
  }
  const maven::ArtifactType* type = maven::FindArtifactType(packaging);
  return type != nullptr ? type->Extension : std::string(packaging);
}

// The better of two presences: PRESENT, then UNKNOWN, then MISSING.
int PresenceRank(Presence present) {
  switch (present) {
    case Presence::kPresent:
      return 0;
    case Presence::kUnknown:
      return 1;
    case Presence::kMissing:
      return 2;
    case Presence::kNotWritten:
      break;
  }
  return 3;
}

void MergeInto(SbomNode& into, const SbomNode& from) {
  if (from.Used && (!into.Used || from.Use < into.Use)) into.Use = from.Use;
  into.Used = into.Used || from.Used;
  if (PresenceRank(from.Present) < PresenceRank(into.Present)) {
    into.Present = from.Present;
    into.ArtifactPath = from.ArtifactPath;
  }
  if (into.ArtifactPath.empty()) into.ArtifactPath = from.ArtifactPath;
  if (into.NuspecFile.empty()) into.NuspecFile = from.NuspecFile;
  if (into.ShadedBy < 0) into.ShadedBy = from.ShadedBy;
  into.InModules.insert(into.InModules.end(), from.InModules.begin(), from.InModules.end());
}

// The NuGet package archive beside the manifest of an unpacked package:
// <folder>/<lower-cased id>.<version folder>.nupkg.
std::string NupkgOf(const SbomNode& node) {
  if (node.NuspecFile.empty()) return "";
  const std::string dir = PathDir(node.NuspecFile);
  return JoinPath(dir, AsciiLower(node.Name) + "." + PathBase(dir) + ".nupkg");
}

// The URL without user information (a name or password before "@" in the authority): a
// document names where a package is had, never how to log in there.
std::string WithoutUserInfo(std::string url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string::npos) return url;
  const size_t start = scheme + 3;
  const size_t end = url.find_first_of("/?#", start);
  const size_t at = url.rfind('@', end == std::string::npos ? url.size() : end);
  if (at != std::string::npos && at >= start) url.erase(start, at + 1 - start);
  return url;
}

// The artifact's URL in the repository it came from: the first repository, in the order the
// modules that use it asked theirs, whose id the local repository records for the file. Empty
// when the file is not in a module's local repository, has no record (installed by hand) or
// names only repositories the run does not know.
std::string MavenDownloadLocation(const SbomDocument& doc, const SbomNode& node,
                                  const std::vector<std::string>& recorded) {
  if (recorded.empty()) return "";
  for (int module : node.InModules) {
    const SbomOrigins* origins = doc.Nodes[static_cast<size_t>(module)].Origins.get();
    if (origins == nullptr) continue;
    const std::string& local = origins->LocalRepository;
    if (node.ArtifactPath.size() <= local.size() + 1 || !node.ArtifactPath.starts_with(local) ||
        node.ArtifactPath[local.size()] != '/') {
      continue;
    }
    const std::string_view relative = std::string_view(node.ArtifactPath).substr(local.size() + 1);
    for (const auto& [id, url] : origins->Urls) {
      if (!std::binary_search(recorded.begin(), recorded.end(), id)) continue;
      std::string location = WithoutUserInfo(url);
      if (location.empty() || location.back() != '/') location += '/';
      return location.append(relative);
    }
  }
  return "";
}

// A NuGet package's download location: the source its folder names, when that is a URL (a
// folder source is not a place to download from).
std::string NugetDownloadLocation(const std::vector<std::string>& recorded) {
  if (recorded.empty()) return "";
  const std::string& source = recorded.front();
  return source.starts_with("https://") || source.starts_with("http://") ? WithoutUserInfo(source)
                                                                         : "";
}

}  // namespace

SbomRunInfo NewSbomRunInfo(const TimeValue& now) {
  SbomRunInfo info;
  info.ToolVersion = kBuildVersion;
  std::time_t seconds = static_cast<std::time_t>(now.UnixSeconds);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[32];
  std::strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%SZ", &utc);
  info.Timestamp = text;
  unsigned char bytes[16] = {};
  if (RAND_bytes(bytes, sizeof(bytes)) != 1) {
    // No random bytes: the clock and the process still make the number unique to the run.
    uint64_t a =
        static_cast<uint64_t>(now.UnixSeconds) * 1000000000ull + static_cast<uint64_t>(now.Nanos);
    uint64_t b = static_cast<uint64_t>(::getpid());
    std::memcpy(bytes, &a, 8);
    std::memcpy(bytes + 8, &b, 8);
  }
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);
  static const char kDigits[] = "0123456789abcdef";
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) info.Uuid += '-';
    info.Uuid += kDigits[bytes[i] >> 4];
    info.Uuid += kDigits[bytes[i] & 15];
  }
  return info;
}

namespace {

ArtifactFacts FactsOf(const std::string& path, bool maven) {
  ArtifactFacts facts;
  if (Result<FileDigests> made = DigestFile(path); made.ok()) facts.Digests = std::move(*made);
  if (maven) {
    facts.Origins = maven::RecordedOrigins(path);
  } else if (Result<std::string> source = nuget::ReadPackageSource(PathDir(path)); source.ok()) {
    facts.Origins.push_back(std::move(*source));
  }
  return facts;
}

}  // namespace

std::vector<ArtifactFacts> ReadArtifactFacts(
    const std::vector<std::pair<std::string, bool>>& files) {
  std::vector<ArtifactFacts> out(files.size());
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i = next++; i < files.size(); i = next++) {
      out[i] = FactsOf(files[i].first, files[i].second);
    }
  };
  const size_t threads = std::min<size_t>(4, files.size() / 16);
  std::vector<std::thread> pool;
  for (size_t t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
  for (size_t i = 0; i < files.size(); ++i) {
    if (!out[i].Digests.has_value()) logging::Debugf("No digests of \"%s\"", files[i].first);
  }
  return out;
}

SbomUse UseOfScope(std::string_view scope) {
  if (scope == "runtime") return SbomUse::kRuntime;
  if (scope == "provided") return SbomUse::kProvided;
  if (scope == "test") return SbomUse::kTest;
  return SbomUse::kCompile;
}

struct SbomCollector::DigestAhead {
  std::mutex Mutex;
  std::condition_variable Wake;
  std::deque<std::pair<std::string, bool>> Queue;  // (path, whether a Maven artifact)
  std::unordered_set<std::string> Asked;
  std::unordered_map<std::string, ArtifactFacts> Done;
  bool Closing = false;
  std::vector<std::thread> Workers;

  // Queues a module's files at once: one lock and one wake-up for them all.
  void Add(std::vector<std::pair<std::string, bool>> files) {
    if (files.empty()) return;
    {
      std::lock_guard<std::mutex> lock(Mutex);
      if (Closing) return;
      for (auto& file : files) {
        if (Asked.insert(file.first).second) Queue.push_back(std::move(file));
      }
      if (Workers.empty()) {
        for (int i = 0; i < 2; ++i) Workers.emplace_back([this] { Work(); });
      }
    }
    Wake.notify_all();
  }
  void Work() {
    std::unique_lock<std::mutex> lock(Mutex);
    for (;;) {
      Wake.wait(lock, [this] { return Closing || !Queue.empty(); });
      if (Queue.empty()) return;
      auto [path, maven] = std::move(Queue.front());
      Queue.pop_front();
      lock.unlock();
      ArtifactFacts facts = FactsOf(path, maven);
      lock.lock();
      Done.emplace(std::move(path), std::move(facts));
    }
  }
  // Waits for what was queued and hands it over.
  std::unordered_map<std::string, ArtifactFacts> Close() {
    {
      std::lock_guard<std::mutex> lock(Mutex);
      Closing = true;
    }
    Wake.notify_all();
    for (std::thread& worker : Workers) worker.join();
    Workers.clear();
    return std::move(Done);
  }
  ~DigestAhead() { Close(); }
};

SbomCollector::SbomCollector() : ahead_(std::make_unique<DigestAhead>()) {}
SbomCollector::~SbomCollector() = default;

void SbomCollector::DigestAheadOf(SbomNode& node,
                                  std::vector<std::pair<std::string, bool>>& files) {
  if (node.DigestQueued || node.IsModule || node.Present != Presence::kPresent) return;
  std::string path;
  if (node.Ecosystem == "maven") path = node.ArtifactPath;
  if (node.Ecosystem == "nuget") path = NupkgOf(node);
  if (path.empty()) return;
  node.DigestQueued = true;
  files.emplace_back(std::move(path), node.Ecosystem == "maven");
}

int SbomCollector::ModuleNode(const ModuleInfo& module,
                              const maven::MavenCoordinates* coordinates) {
  auto [it, added] = by_key_.try_emplace(ModuleKey(module.ModuleFile), 0);
  if (added) {
    it->second = static_cast<int>(nodes_.size());
    nodes_.emplace_back();
  }
  SbomNode& node = nodes_[static_cast<size_t>(it->second)];
  if (node.IsModule) return it->second;  // a second view of the same file
  node.IsModule = true;
  node.ModuleFile = module.ModuleFile;
  node.Strategy = module.Strategy;
  node.Present = Presence::kNotWritten;
  if (coordinates != nullptr && !coordinates->GroupId.empty() && !coordinates->ArtifactId.empty()) {
    node.Ecosystem = "maven";
    node.Group = coordinates->GroupId;
    node.Name = coordinates->ArtifactId;
    node.Version = coordinates->Version;
    node.Packaging = coordinates->ArtifactType;
    node.Purl =
        MavenPackageUrl(node.Group, node.Name, node.Version, "", PackagingExtension(node.Packaging))
            .String();
  } else {
    node.Ecosystem = "generic";
    node.Group.clear();
    node.Name = module.ModuleName;
    node.Version.clear();
    node.Purl = GenericModuleUrl(module.ModuleName, "").String();
  }
  return it->second;
}

int SbomCollector::ComponentNode(const DependencyView& view, std::string_view nuspec) {
  SbomNode made;
  if (view.MavenCoordinates.has_value()) {
    const OutputMavenCoordinatesView& c = *view.MavenCoordinates;
    made.Ecosystem = "maven";
    made.Group = c.GroupId;
    made.Name = c.ArtifactId;
    made.Version = c.Version;
    made.Purl =
        MavenPackageUrl(c.GroupId, c.ArtifactId, c.Version, c.Classifier, c.ArtifactType).String();
  } else if (view.DependencySource == SourceKind::kModule && !view.ModuleFile.empty()) {
    // A project reference: named by the module it points at.
    made.Ecosystem = "generic";
    made.Name = CalcModuleNameFromFile(std::string(view.ModuleFile));
    made.Purl = GenericModuleUrl(made.Name, "").String();
  } else {
    made.Ecosystem = "nuget";
    made.Name = view.Name;
    made.Version = view.Version;
    made.Purl = NugetPackageUrl(view.Name, view.Version).String();
  }
  made.IsModuleRef = view.DependencySource == SourceKind::kModule && !view.ModuleFile.empty();
  made.ModuleFile = view.ModuleFile;
  made.Present = view.Present;
  if (view.Artifacts.has_value() && !view.Artifacts->empty()) {
    made.ArtifactPath = view.Artifacts->front();
  }
  made.NuspecFile = nuspec;

  std::string key = made.IsModuleRef ? ModuleKey(made.ModuleFile) : AsciiLower(made.Purl);
  auto [it, added] = by_key_.try_emplace(std::move(key), static_cast<int>(nodes_.size()));
  if (added) {
    nodes_.push_back(std::move(made));
  } else {
    SbomNode& node = nodes_[static_cast<size_t>(it->second)];
    if (!node.IsModule && !node.IsModuleRef) {
      MergeInto(node, made);
    } else if (node.IsModuleRef && !node.IsModule) {
      MergeInto(node, made);
    }
  }
  return it->second;
}

void SbomCollector::AddEdge(int from, int to, SbomUse use, bool from_module_ref) {
  if (from == to) return;
  if (out_edges_.size() <= static_cast<size_t>(from)) out_edges_.resize(nodes_.size());
  // A node brings in few others: its list is looked through.
  std::vector<RawEdge>& out = out_edges_[static_cast<size_t>(from)];
  for (RawEdge& edge : out) {
    if (edge.To != to) continue;
    if (use < edge.Use) edge.Use = use;
    edge.FromModuleRef = edge.FromModuleRef && from_module_ref;
    return;
  }
  out.push_back(RawEdge{from, to, use, from_module_ref});
}

void SbomCollector::AddModuleGraph(
    int module, const ModuleInfo& info, const ComponentViews& components,
    const std::unordered_map<std::string_view, std::string>* nuspecs) {
  // The nodes of the module's components in the order of `components`. An identifier names
  // the same coordinates, scope and shading (or package and version) in every module, so a node
  // is found again by it without making its purl; a node belongs to this module's graph when
  // this module is the last of its InModules.
  std::vector<int> placed;
  placed.reserve(components.size());
  std::vector<std::pair<std::string, bool>> to_digest;
  for (const auto& [id, view] : components) {
    int node;
    if (auto seen = by_id_.find(id); seen != by_id_.end()) {
      node = seen->second;
      SbomNode& known = nodes_[static_cast<size_t>(node)];
      if (!known.IsModule && PresenceRank(view.Present) < PresenceRank(known.Present)) {
        known.Present = view.Present;
        if (view.Artifacts.has_value() && !view.Artifacts->empty()) {
          known.ArtifactPath = view.Artifacts->front();
        }
      }
    } else {
      std::string_view nuspec;
      if (nuspecs != nullptr) {
        if (auto found = nuspecs->find(id); found != nuspecs->end()) nuspec = found->second;
      }
      node = ComponentNode(view, nuspec);
      by_id_.emplace(std::string(id), node);
    }
    const SbomUse use =
        view.MavenCoordinates.has_value() ? UseOfScope(view.Scope) : SbomUse::kCompile;
    SbomNode& n = nodes_[static_cast<size_t>(node)];
    if (!n.Used || use < n.Use) n.Use = use;
    n.Used = true;
    if (n.InModules.empty() || n.InModules.back() != module) {
      n.InModules.push_back(module);
      n.ModuleUse = use;
    } else if (use < n.ModuleUse) {
      n.ModuleUse = use;
    }
    DigestAheadOf(n, to_digest);
    placed.push_back(node);
  }
  ahead_->Add(std::move(to_digest));
  // The node of an identifier in this module's graph, or -1.
  auto in_module = [&](std::string_view id) {
    auto found = by_id_.find(id);
    if (found == by_id_.end()) return -1;
    const SbomNode& n = nodes_[static_cast<size_t>(found->second)];
    return !n.InModules.empty() && n.InModules.back() == module ? found->second : -1;
  };
  if (info.Dependencies.has_value()) {
    for (const DependencyRef& ref : *info.Dependencies) {
      if (int to = in_module(ref.Id); to >= 0) {
        AddEdge(module, to, nodes_[static_cast<size_t>(to)].ModuleUse, false);
      }
    }
  }
  size_t at = 0;
  for (const auto& [id, view] : components) {
    const int to = placed[at++];
    const SbomUse use =
        view.MavenCoordinates.has_value() ? UseOfScope(view.Scope) : SbomUse::kCompile;
    for (const DependencyRefView& includer : view.IncludedBy) {
      if (int from = in_module(includer.Id); from >= 0) {
        AddEdge(from, to, use, nodes_[static_cast<size_t>(from)].IsModuleRef);
      }
    }
    if (view.ShadedBy.has_value()) {
      if (int by = in_module(view.ShadedBy->Id); by >= 0) {
        SbomNode& n = nodes_[static_cast<size_t>(to)];
        if (n.ShadedBy < 0) n.ShadedBy = by;
      }
    }
  }
}

void SbomCollector::AddJavaModule(const ModuleInfo& module, const ComponentViews& components,
                                  const maven::JavaResolutionResults& results) {
  int node = ModuleNode(module, &results.Coordinates);
  if (!results.LocalRepository.empty()) {
    // Modules of one build mostly ask the same repositories: they share one record.
    SbomNode& self = nodes_[static_cast<size_t>(node)];
    if (!last_origins_ || last_origins_->LocalRepository != CleanPath(results.LocalRepository) ||
        last_origins_->Urls != results.RepositoryUrls) {
      // Kept clean, as the artifacts' paths below it are (a setting may end in "/").
      last_origins_ = std::make_shared<const SbomOrigins>(
          SbomOrigins{CleanPath(results.LocalRepository), results.RepositoryUrls});
    }
    self.Origins = last_origins_;
  }
  AddModuleGraph(node, module, components, nullptr);
}

void SbomCollector::AddMSBuildModule(const ModuleInfo& module,
                                     const nuget::MSBuildResolutionResults& results) {
  int node = ModuleNode(module, nullptr);
  // A project that declares its package id is named as that package.
  SbomNode& self = nodes_[static_cast<size_t>(node)];
  if (!results.PackageId.empty() && self.Ecosystem == "generic") {
    self.Ecosystem = "nuget";
    self.Name = results.PackageId;
    self.Version = results.PackageVersion;
    self.Purl = NugetPackageUrl(self.Name, self.Version).String();
  }
  std::unordered_map<std::string_view, std::string> nuspecs;
  for (const nuget::MSBuildDependency& dep : results.Dependencies) {
    if (!dep.NuspecFilename.empty()) nuspecs.try_emplace(dep.Id, dep.NuspecFilename);
  }
  ComponentViews views;
  for (const auto& [id, component] : module.Components) {
    views.emplace_hint(views.end(), id, ViewOf(component));
  }
  AddModuleGraph(node, module, views, &nuspecs);
}

SbomDocument SbomCollector::Finish(const std::string& dir, const maven::PomCache* poms) {
  SbomDocument doc;
  doc.Dir = dir;
  const size_t count = nodes_.size();

  // One node per purl: a later node with the purl of an earlier one is merged into it, except
  // that two modules without coordinates that came out alike are told apart by their file.
  std::vector<int> target(count);
  std::unordered_map<std::string, int> by_purl;
  for (size_t i = 0; i < count; ++i) {
    SbomNode& node = nodes_[i];
    auto [it, added] = by_purl.try_emplace(AsciiLower(node.Purl), static_cast<int>(i));
    if (!added && node.IsModule && node.Ecosystem == "generic" &&
        nodes_[static_cast<size_t>(it->second)].IsModule) {
      PackageUrl url = GenericModuleUrl(node.Name, "");
      std::string file = node.ModuleFile;
      if (file.starts_with(dir + "/")) file = file.substr(dir.size() + 1);
      url.Qualifiers["file"] = file;
      node.Purl = url.String();
      std::tie(it, added) = by_purl.try_emplace(AsciiLower(node.Purl), static_cast<int>(i));
    }
    target[i] = it->second;
    if (!added) {
      SbomNode& into = nodes_[static_cast<size_t>(it->second)];
      if (node.IsModule && !into.IsModule) {
        // The module's record stands; what was known of the package joins it.
        SbomNode module = node;
        MergeInto(module, into);
        module.Present = Presence::kNotWritten;
        into = std::move(module);
      } else {
        MergeInto(into, node);
      }
    }
  }

  // Modules first, in the order they came; then the packages by purl.
  std::vector<int> order;
  for (size_t i = 0; i < count; ++i) {
    if (target[i] == static_cast<int>(i) && nodes_[i].IsModule)
      order.push_back(static_cast<int>(i));
  }
  const size_t modules = order.size();
  for (size_t i = 0; i < count; ++i) {
    if (target[i] == static_cast<int>(i) && !nodes_[i].IsModule)
      order.push_back(static_cast<int>(i));
  }
  std::sort(order.begin() + static_cast<std::ptrdiff_t>(modules), order.end(), [&](int a, int b) {
    return nodes_[static_cast<size_t>(a)].Purl < nodes_[static_cast<size_t>(b)].Purl;
  });
  std::vector<int> position(count, -1);
  for (size_t at = 0; at < order.size(); ++at)
    position[static_cast<size_t>(order[at])] = static_cast<int>(at);
  auto final_of = [&](int i) {
    return position[static_cast<size_t>(target[static_cast<size_t>(i)])];
  };

  doc.Nodes.reserve(order.size());
  for (int i : order) doc.Nodes.push_back(std::move(nodes_[static_cast<size_t>(i)]));
  for (SbomNode& node : doc.Nodes) {
    for (int& m : node.InModules) m = final_of(m);
    std::sort(node.InModules.begin(), node.InModules.end());
    node.InModules.erase(std::unique(node.InModules.begin(), node.InModules.end()),
                         node.InModules.end());
    if (node.ShadedBy >= 0) node.ShadedBy = final_of(node.ShadedBy);
  }

  // The edges in their final numbering, sorted, one per pair with the strongest use.
  std::vector<RawEdge> raw;
  for (const std::vector<RawEdge>& out : out_edges_) {
    for (const RawEdge& edge : out) {
      int from = final_of(edge.From);
      int to = final_of(edge.To);
      if (from == to) continue;
      // What a module brings in is told by the module's own graph, not by a reference to it.
      if (edge.FromModuleRef && doc.Nodes[static_cast<size_t>(from)].IsModule) continue;
      raw.push_back(RawEdge{from, to, edge.Use, false});
    }
  }
  out_edges_.clear();
  std::sort(raw.begin(), raw.end(), [](const RawEdge& a, const RawEdge& b) {
    return a.From != b.From ? a.From < b.From : a.To != b.To ? a.To < b.To : a.Use < b.Use;
  });
  std::vector<std::pair<std::pair<int, int>, SbomUse>> edges;
  for (const RawEdge& edge : raw) {
    if (!edges.empty() && edges.back().first == std::make_pair(edge.From, edge.To)) continue;
    edges.push_back({{edge.From, edge.To}, edge.Use});
  }

  // Licences. Maven: the models of the POM cache by coordinates (the nearest ancestor's when a
  // POM names none, as the model builder inherits them).
  std::unordered_map<std::string, const std::vector<maven::PomXmlLicense>*> pom_licenses;
  if (poms != nullptr) {
    for (const auto& [path, pom] : *poms) {
      const maven::JavaCoordinates& c = pom.Coordinates;
      auto [it, added] =
          pom_licenses.try_emplace(c.GroupId + ":" + c.ArtifactId + ":" + c.Version, &pom.Licenses);
      if (!added && it->second->empty()) it->second = &pom.Licenses;
    }
  }
  // The files to digest, each once: read by a few threads at a time (the digests are the same
  // whatever the order), then handed to their nodes.
  std::unordered_map<std::string, size_t> file_index;
  std::vector<std::pair<std::string, bool>> files;    // (path, whether a Maven artifact)
  std::vector<std::pair<size_t, size_t>> node_files;  // (node, file)
  for (size_t i = 0; i < doc.Nodes.size(); ++i) {
    const SbomNode& node = doc.Nodes[i];
    std::string path;
    if (node.IsModule || node.Present != Presence::kPresent) continue;
    if (node.Ecosystem == "maven") path = node.ArtifactPath;
    if (node.Ecosystem == "nuget") path = NupkgOf(node);
    if (path.empty()) continue;
    auto [it, added] = file_index.try_emplace(path, files.size());
    if (added) files.emplace_back(path, node.Ecosystem == "maven");
    node_files.emplace_back(i, it->second);
  }
  // What was read ahead is taken as it is; the rest (a file that became the present one late)
  // is read now.
  std::unordered_map<std::string, ArtifactFacts> ahead = ahead_->Close();
  std::vector<ArtifactFacts> facts(files.size());
  std::vector<std::pair<std::string, bool>> rest;
  std::vector<size_t> rest_of;
  for (size_t i = 0; i < files.size(); ++i) {
    if (auto found = ahead.find(files[i].first); found != ahead.end()) {
      facts[i] = std::move(found->second);
    } else {
      rest_of.push_back(i);
      rest.push_back(files[i]);
    }
  }
  std::vector<ArtifactFacts> late = ReadArtifactFacts(rest);
  for (size_t k = 0; k < rest.size(); ++k) facts[rest_of[k]] = std::move(late[k]);
  for (const auto& [index, file] : node_files) {
    SbomNode& node = doc.Nodes[index];
    const ArtifactFacts& known = facts[file];
    if (known.Digests.has_value()) {
      node.Sha1 = known.Digests->Sha1;
      node.Sha256 = known.Digests->Sha256;
    }
    node.DownloadLocation = node.Ecosystem == "maven"
                                ? MavenDownloadLocation(doc, node, known.Origins)
                                : NugetDownloadLocation(known.Origins);
  }
  for (SbomNode& node : doc.Nodes) {
    if (node.Ecosystem == "maven") {
      auto found = pom_licenses.find(node.Group + ":" + node.Name + ":" + node.Version);
      if (found != pom_licenses.end()) {
        for (const maven::PomXmlLicense& license : *found->second) {
          if (license.Name.empty() && license.Url.empty()) continue;
          node.Licenses.push_back(LicenseFromNameAndUrl(license.Name, license.Url));
        }
      }
    } else if (node.Ecosystem == "nuget" && !node.NuspecFile.empty()) {
      Result<nuget::NuspecLicense> manifest = nuget::ReadNuspecLicense(node.NuspecFile);
      if (!manifest.ok()) {
        logging::Debugf("No licence read from \"%s\": %s", node.NuspecFile,
                        manifest.error().Text());
      } else {
        if (!manifest->License.empty() && manifest->Type == "expression") {
          DeclaredLicense license;
          license.Text = manifest->License;
          const SpdxLicense* known = FindSpdxLicense(license.Text);
          license.Form = known != nullptr ? DeclaredLicense::Kind::kSpdxId
                                          : DeclaredLicense::Kind::kExpression;
          if (known != nullptr) license.Text = known->Id;
          node.Licenses.push_back(std::move(license));
        } else if (!manifest->License.empty() && manifest->Type == "file") {
          node.Licenses.push_back(
              DeclaredLicense{DeclaredLicense::Kind::kNamed, "file:" + manifest->License, ""});
        } else if (!manifest->LicenseUrl.empty()) {
          node.Licenses.push_back(LicenseFromNameAndUrl("", manifest->LicenseUrl));
        }
        if (manifest->DevelopmentDependency) node.Use = SbomUse::kDevelopment;
      }
      if (node.Present == Presence::kPresent) {
        const std::string nupkg = NupkgOf(node);
        if (Result<std::string> text = ReadWholeFile(nupkg + ".sha512", 4096); text.ok()) {
          node.Sha512 = Base64ToHex(*text);
        }
      }
    }
  }

  doc.Edges.reserve(edges.size());
  std::vector<bool> depended(doc.Nodes.size(), false);
  for (auto& [pair, use] : edges) {
    SbomUse edge_use = use;
    const SbomNode& to = doc.Nodes[static_cast<size_t>(pair.second)];
    if (to.Ecosystem == "nuget" && to.Use == SbomUse::kDevelopment) {
      edge_use = SbomUse::kDevelopment;
    }
    if (doc.Nodes[static_cast<size_t>(pair.first)].IsModule)
      depended[static_cast<size_t>(pair.second)] = true;
    doc.Edges.push_back(SbomEdge{pair.first, pair.second, edge_use});
  }
  for (size_t i = 0; i < doc.Nodes.size(); ++i) {
    SbomNode& node = doc.Nodes[i];
    if (node.IsModule) node.Application = !depended[i] && node.Packaging != "pom";
  }
  nodes_.clear();
  by_key_.clear();
  by_id_.clear();
  return doc;
}

}  // namespace tw::strategies
