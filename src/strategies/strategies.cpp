#include "strategies/strategies.h"

#include "strategies/gradle_strategy.h"
#include "strategies/maven_strategy.h"
#include "strategies/msbuild_strategy.h"
#include "strategies/strategies_internal.h"
#include "util/format.h"
#include "util/logging.h"
#include "util/paths.h"
#include "util/strings.h"

namespace tw::strategies {
namespace {

// The table in the form the debug line shows it: "map[GRADLE:[a b] MAVEN:[]]".
std::string FilesText(const StrategyFiles& files) {
  std::string out = "map[";
  bool first = true;
  for (const auto& [name, list] : files) {
    if (!first) out += ' ';
    first = false;
    out += name;
    out += ":[";
    for (size_t i = 0; i < list.size(); ++i) {
      if (i > 0) out += ' ';
      out += list[i];
    }
    out += ']';
  }
  out += ']';
  return out;
}

}  // namespace

const StrategyTable& AvailableStrategies() {
  static const MavenStrategy kMaven;
  static const GradleStrategy kGradle;
  static const MSBuildStrategy kMsbuild;
  static const StrategyTable kTable = {
      {kStrategyMaven, &kMaven},
      {kStrategyGradle, &kGradle},
      {kStrategyMSBuild, &kMsbuild},
  };
  return kTable;
}

Result<StrategyFiles> IdentifyProjectFiles(const std::string& target_dir,
                                           const StrategyTable& strategies,
                                           const Exclusions& exclusions) {
  logging::Infof("Identifying module files in target directory \"%s\"", target_dir);
  scan::Visitors visitors;
  for (const auto& [name, strategy] : strategies) visitors[name] = strategy->GetFileVisitor();

  auto scanner = scan::NewScanner(std::move(visitors), exclusions);
  if (!scanner.ok()) {
    return Error::Wrap(scanner.error(), "IdentifyProjectFiles: failed to initialize file scanner");
  }
  auto files = scanner->IdentifyFiles(target_dir);
  if (!files.ok()) {
    return Error::Wrap(files.error(), "IdentifyProjectFiles: failed to identify project files");
  }

  // settings.gradle files go to the Gradle builder but are not modules of their own.
  int settings_files = 0;
  if (auto it = files->find(kStrategyGradle); it != files->end()) {
    for (const std::string& file : it->second) {
      const std::string name = AsciiLower(PathBase(file));
      if (name == "settings.gradle" || name == "settings.gradle.kts") ++settings_files;
    }
  }
  logging::Info("Identified Module Files:");
  for (const auto& [name, list] : *files) {
    int count = static_cast<int>(list.size());
    if (name == kStrategyGradle) count -= settings_files;
    logging::Infof("    %s: %d", name, count);
  }
  logging::Debugf("Identified in target directory %v", FilesText(*files));
  return files;
}

void EmitModule(const BuildRequest& request, ModuleTable& modules, ModuleInfo module) {
  if (request.Sink != nullptr) {
    request.Sink->Add(std::move(module));
  } else {
    ModuleTableSink(modules).Add(std::move(module));
  }
}

ModuleTable BuildProjectFiles(const std::string& target_dir, const StrategyFiles& files,
                              const StrategyTable& strategies, ResolutionType type,
                              const RunContext& run, SbomCollector* sbom) {
  ModuleTable modules;
  ModuleTableSink sink(modules);
  BuildProjectFiles(target_dir, files, strategies, type, run, sbom, sink);
  return modules;
}

RunTally BuildProjectFiles(const std::string& target_dir, const StrategyFiles& files,
                           const StrategyTable& strategies, ResolutionType type,
                           const RunContext& run, SbomCollector* sbom, ModuleSink& sink) {
  TallyingSink tally(sink);
  static const std::vector<std::string> kNoFiles;
  // The table is ordered by name, so the strategies run in ascending byte order: the module of
  // the first strategy for a path is the main entry, later ones become its other views.
  for (const auto& [name, strategy] : strategies) {
    auto it = files.find(name);
    const std::vector<std::string>& list = it != files.end() ? it->second : kNoFiles;
    auto built = strategy->BuildModules(BuildRequest{target_dir, list, type, run, sbom, &tally});
    if (!built.ok()) {
      logging::LogErrorf("Failed to generate models for strategy \"%s\": %s", name,
                         built.error().Text());
      continue;
    }
    // A strategy that keeps its modules hands them on when it is done.
    for (auto& [path, module] : *built) tally.Add(std::move(module));
  }
  return tally.Tally();
}

}  // namespace tw::strategies
