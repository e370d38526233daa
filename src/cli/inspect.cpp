#include "cli/inspect.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <future>
#include <map>
#include <memory>
#include <vector>

#include "cli/cli_errors.h"
#include "cli/inspect_internal.h"
#include "maven/driver.h"
#include "net/http_client.h"
#include "net/uri_record.h"
#include "nuget/msbuild_resolution.h"
#include "nuget/nuget_folders.h"
#include "re2/re2.h"
#include "run/run_context.h"
#include "strategies/cyclonedx_writer.h"
#include "strategies/spdx_writer.h"
#include "util/environment.h"
#include "util/format.h"
#include "util/logging.h"
#include "util/paths.h"
#include "util/stat_cache.h"
#include "util/strings.h"

namespace tw::cli {

const char* const kInspectUsage = R"TXT(Tarnwick
Inspect: Extract information from supported modules in the given directory.

USAGE:
   tarnwick inspect (-h | --help)
   tarnwick inspect --dir <dir>
                              --output-file <output-file>
                             [--cyclonedx-file <cyclonedx-file>]
                             [--spdx-file <spdx-file>]
                             [--skip-binary-downloads]
                             [--fail-on-incomplete]
                             [--exclude <exclude>]...
                             [--build-system <bs>]...
                             [--conf <conf>]...
                             [--force-maven-repos <repo>]...
                             [--force-gradle-repos <repo>]...
                             [--force-nuget-repos <repo>]...


DESCRIPTION:
  Build a best-effort model of all modules in the given directory without requiring a build or build environment.

OPTIONS:
   -h --help                    Show this message.
   --dir <dir>                  Directory to be inspected.
   --output-file <output-file>  Json file that'll contain all information
                                relevant to the identified modules.
   --cyclonedx-file <cyclonedx-file>  CycloneDX 1.6 Json file that'll list the same modules
                                and components with package URLs, licences, hashes and
                                the dependency graph.
   --spdx-file <spdx-file>      SPDX 2.3 Json file with the same content.
   --skip-binary-downloads      Skips download of binaries where possible.
   --fail-on-incomplete         Exit with code 3 when a module could not be resolved, a component
                                is MISSING or a dependency could not be collected.
   --exclude <exclude>          Regular expression that determines what files or directories
                                will be ignored while identifying module files.
   --build-system <bs>          Indicates the type of modules to be identified and inspected.
                                Available build systems:
                                  DEFAULT: Enables inspection for MAVEN, GRADLE, MSBUILD and NPM.
                                  MAVEN: Inspect pom.xml files; honours Maven settings.
                                  GRADLE: Inspect *.gradle files; honours Maven repositories and settings.
                                  MSBUILD: Inspect *.sln and *.csproj files.
   --conf <conf>                Configure inspection behaviours for supported build and repository systems.
                                Supported values:
                                By repository system:
                                   MAVEN (Gradle and Maven build systems)
                                    - REPO : Defines a blessed repository, can be used multiple times.
                                             Will ignore other remote repositories and use the given one(s) instead.
                                             Example:
                                              >  --conf "maven.repo:https://repo.example.com/maven2"
                                              >  --conf "maven.repo:https://artifacts.example.org/repository/maven-public"
                                   NUGET (MSBuild build system)
                                    - REPO : Defines a blessed repository, can be used multiple times.
                                             Will ignore other remote repositories and use the given one(s) instead.
                                             Example:
                                              >  --conf "nuget.repo:https://nuget.example.com/v3/index.json"
                                              >  --conf "nuget.repo:https://packages.example.org/nuget/v3/index.json"
   --force-maven-repos <repo>  Maven repository override (Deprecated).
   --force-gradle-repos <repo>  Gradle repository override (Deprecated).
   --force-nuget-repos <repo>  Nuget repository override (Deprecated).
)TXT";

const std::vector<std::string> kAllowedConfArgs = {"maven.repo", "nuget.repo"};

namespace {

std::string ToUpper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

// A path is absent when it or one of its parent directories does not exist, and also when a
// parent is not a directory at all (then the checks below report the parent).
bool IsAbsent(int err) { return err == ENOENT || err == ENOTDIR; }

std::string Join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += sep;
    out += parts[i];
  }
  return out;
}

}  // namespace

Status ValidateDirExists(const std::string& not_exist_msg, const std::string& not_dir_msg,
                         const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    int err = errno;
    if (IsAbsent(err)) return NewUserErrorf(kDirectoryNotExist, "%s", not_exist_msg);
    return Error::Wrap(Errorf("stat %s: %s", path, ErrnoText(err)),
                       "ValidateDirExists: error stat'ing path");
  }
  if (!S_ISDIR(st.st_mode)) return NewUserErrorf(kNotDirectory, "%s", not_dir_msg);
  return Ok();
}

Status ValidateOutputFilePath(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    int err = errno;
    if (IsAbsent(err)) {
      return ValidateDirExists("Output file can't be created, parent dir doesn't exist",
                               "Output file parent isn't a directory", PathDir(path));
    }
    return Error::Wrap(Errorf("stat %s: %s", path, ErrnoText(err)),
                       "ValidateFileExists: error stat'ing path");
  }
  if (S_ISREG(st.st_mode)) return Ok();
  return NewUserErrorf(kFileNotRegularFile, "Output file exists but it isn't a regular file");
}

Result<strategies::Exclusions> ValidateExclusions(const std::vector<std::string>& patterns) {
  strategies::Exclusions out;
  RE2::Options options;
  options.set_log_errors(false);
  for (const std::string& pattern : patterns) {
    auto re = std::make_shared<const RE2>(pattern, options);
    if (!re->ok()) {
      return NewUserErrorf(kInvalidExclusionPattern,
                           "Received exclusion pattern \"%s\" is an invalid regex expression",
                           pattern);
    }
    out.push_back(std::move(re));
  }
  return out;
}

Result<strategies::StrategyTable> ValidateStrategies(const std::vector<std::string>& names) {
  std::vector<std::string> wanted = names;
  if (wanted.empty()) wanted.push_back("DEFAULT");
  std::optional<strategies::EnabledSet> enabled;
  for (const std::string& given : wanted) {
    std::string name = ToUpper(std::string(TrimAsciiSpace(given)));
    auto next = strategies::EnableStrategy(name, enabled);
    if (!next.ok()) {
      logging::Debugf("Failed to enable strategy \"%s\". Reason: %s", name, next.error().Text());
      return NewUserErrorf(kInvalidStrategyCombination, "Error enabling strategy \"%s\"", name);
    }
    enabled = std::move(*next);
  }
  strategies::StrategyTable table;
  const strategies::StrategyTable& available = strategies::AvailableStrategies();
  for (const auto& [name, on] : enabled.value_or(strategies::EnabledSet{})) {
    if (!on) continue;
    auto it = available.find(name);
    if (it != available.end()) table[name] = it->second;
  }
  return table;
}

Result<std::string> ParseRepoUrl(const std::string& text) {
  if (text.empty()) return Error("parse \"\": empty url");
  net::UriRecord uri;
  if (!uri.Parse(text).ok()) return Errorf("parse %q: invalid URI for request", text);
  // Without a scheme only an absolute path is a request URI.
  if (!uri.HasScheme() && text[0] != '/') {
    return Errorf("parse %q: invalid URI for request", text);
  }
  const std::string scheme = AsciiLower(net::UriRecord::Part(uri.uri().scheme));
  if (scheme != "http" && scheme != "https") {
    return Errorf("missing or unsupported scheme for url \"%s\". Expected http or https.", text);
  }
  // The parser keeps every component as written (an IPv6 host included), so the serialised
  // form is the text itself with the scheme in lower case.
  return scheme + text.substr(scheme.size());
}

Result<std::vector<std::string>> ValidateRepositories(const std::vector<std::string>& urls) {
  std::vector<std::string> out;
  for (const std::string& url : urls) {
    auto parsed = ParseRepoUrl(url);
    if (!parsed.ok()) return Errorf("received invalid repository URL \"%s\"", url);
    out.push_back(std::move(*parsed));
  }
  return out;
}

Result<InspectOptions> ValidateArgs(const Environment& env, const OptionsMap& /*global*/,
                                    OptionsMap& command) {
  // The deprecated repository options are "--conf" values of their own.
  std::vector<std::string> conf = GetList(command, "--conf");
  const std::pair<const char*, const char*> deprecated[] = {
      {"--force-maven-repos", "maven.repo:"},
      {"--force-gradle-repos", "maven.repo:"},
      {"--force-nuget-repos", "nuget.repo:"},
  };
  for (const auto& [option, key] : deprecated) {
    for (const auto& url : GetList(command, option)) conf.push_back(key + url);
  }
  command["--conf"] = OptValue::List(conf);

  InspectOptions options;
  auto target = env.Abs(GetText(command, "--dir").value_or(""));
  if (!target.ok()) {
    return Error::Wrap(target.error(),
                       "validateArgs failed to retrieve absolute path of target directory.");
  }
  options.TargetDir = *target;
  auto output = env.Abs(GetText(command, "--output-file").value_or(""));
  if (!output.ok()) {
    return Error::Wrap(output.error(),
                       "validateArgs failed to retrieve absolute path of output file.");
  }
  options.OutputFile = *output;
  // The SBOM files are made absolute and checked as the output file is.
  const std::pair<const char*, std::string*> documents[] = {
      {"--cyclonedx-file", &options.CyclonedxFile}, {"--spdx-file", &options.SpdxFile}};
  for (const auto& [option, field] : documents) {
    std::optional<std::string> given = GetText(command, option);
    if (!given.has_value()) continue;
    auto absolute = env.Abs(*given);
    if (!absolute.ok()) {
      return Error::Wrap(absolute.error(),
                         Sprintf("validateArgs failed to retrieve absolute path of %s.", option));
    }
    *field = *absolute;
  }

  Status paths = ValidateDirExists("Received target dir doesn't exists.",
                                   "Received target dir isn't a directory.", options.TargetDir);
  if (paths.ok()) paths = ValidateOutputFilePath(options.OutputFile);
  for (const std::string* file : {&options.CyclonedxFile, &options.SpdxFile}) {
    if (paths.ok() && !file->empty()) paths = ValidateOutputFilePath(*file);
  }
  if (!paths.ok()) return NewUserErrorf(kInvalidTargetDir, "%s", paths.error().Text());

  std::map<std::string, std::vector<std::string>> conf_values;
  for (const std::string& given : conf) {
    std::string entry(TrimAsciiSpace(given));
    if (entry.empty()) return NewUserErrorf(kInvalidCliCommand, "Received empty --conf parameter");
    size_t colon = entry.find(':');
    std::string key = colon == std::string::npos ? "" : AsciiLower(entry.substr(0, colon));
    bool allowed = false;
    for (const auto& k : kAllowedConfArgs) {
      if (colon != std::string::npos && k == key) allowed = true;
    }
    if (!allowed) {
      return NewUserErrorf(kInvalidCliCommand, "Received invalid --conf parameter \"%s\"", entry);
    }
    conf_values[key].push_back(entry.substr(colon + 1));
  }

  TW_TRY(options.Exclusions, ValidateExclusions(GetList(command, "--exclude")));
  TW_TRY(options.Strategies, ValidateStrategies(GetList(command, "--build-system")));

  auto maven = ValidateRepositories(conf_values["maven.repo"]);
  if (!maven.ok()) {
    return NewUserErrorf(kInvalidMavenUrl, "Maven override %s", maven.error().Text());
  }
  auto nuget = ValidateRepositories(conf_values["nuget.repo"]);
  if (!nuget.ok()) {
    return NewUserErrorf(kInvalidNugetUrl, "Nuget override %s", nuget.error().Text());
  }

  options.SkipBinaryDownloads = GetFlag(command, "--skip-binary-downloads");
  options.FailOnIncomplete = GetFlag(command, "--fail-on-incomplete");
  options.BlessedRepos = {
      {BuildSystem::kMaven, *maven}, {BuildSystem::kGradle, *maven}, {BuildSystem::kNuget, *nuget}};
  return options;
}

namespace {

// The inspection; with RunEnd::kProcessExits the POM cache is left to the end of the process.
// When the options ask for an SBOM document and `sbom` is given, it receives what the documents
// are written from.
// With a `sink`, every module goes to it as it is made and the output's table stays empty.
Result<strategies::InspectionOutput> Inspect(const Environment& env, const InspectOptions& options,
                                             RunEnd end, strategies::SbomDocument* sbom,
                                             strategies::ModuleSink* sink) {
  // What the run reads from the network and keeps for all its modules, made once and handed
  // down with the environment. Downloads are fetched ahead in parallel unless told otherwise
  // (for comparisons).
  // The stat cache outlives the HTTP clients, whose answers fetched ahead may still ask it.
  StatCache stats;
  net::CurlHttpClientFactory http(env, env.GetEnv("TARNWICK_SEQUENTIAL_DOWNLOADS") != "1");
  const std::shared_ptr<net::DownloaderConnectionInfo> connection_info =
      net::NewDownloaderConnectionInfo();

  // What repositories did not have is remembered in the local repository as Maven remembers it;
  // TARNWICK_FORCE_UPDATE=1 asks again (as mvn -U does).
  const maven::UpdateCheck updates = maven::UpdateCheck::FromEnvironment(env);
  maven::CachingRepositoryAccessFactory repository_access(&stats, &updates);
  // Every POM the run built, with its completed model: hundreds of thousands of records.
  auto poms = std::make_unique<maven::PomCache>();
  struct LeaveAtExit {
    std::unique_ptr<maven::PomCache>& Poms;
    RunEnd End;
    ~LeaveAtExit() {
      if (End == RunEnd::kProcessExits) (void)Poms.release();
    }
  } leave{poms, end};
  maven::MavenRunParts maven{repository_access, poms.get()};

  nuget::SystemNugetFolders::Options folder_options;
  if (auto exe = env.ExecutablePath(); exe.ok()) folder_options.ExecutablePath = *exe;
  nuget::SystemNugetFolders nuget_folders(env, folder_options);
  nuget::NugetResolutionCache nuget_cache;
  nuget::NugetRunParts nuget{
      nuget_folders, net::NewDownloader(http, connection_info, net::kMaxConnectionFailures), ""};
  nuget.Cache = &nuget_cache;

  const RunContext run{env, http, options.BlessedRepos, connection_info, &stats, &maven, &nuget};

  std::vector<std::string> names;
  for (const auto& [name, strategy] : options.Strategies) names.push_back(name);
  logging::Infof("Using strategies: %s", Join(names, ", "));
  auto files =
      strategies::IdentifyProjectFiles(options.TargetDir, options.Strategies, options.Exclusions);
  if (!files.ok()) return Error::Wrap(files.error(), "inspect: failed to identify project files");

  const ResolutionType type = options.SkipBinaryDownloads ? ResolutionType::kSkipBinaryDownloads
                                                          : ResolutionType::kFullResolution;
  // The SBOM documents are fed module by module as the strategies convert them.
  std::optional<strategies::SbomCollector> collector;
  if (sbom != nullptr && (!options.CyclonedxFile.empty() || !options.SpdxFile.empty())) {
    collector.emplace();
  }
  strategies::InspectionOutput output;
  output.Dir = options.TargetDir;
  strategies::ModuleTableSink table(output.Modules);
  output.Tally =
      strategies::BuildProjectFiles(options.TargetDir, *files, options.Strategies, type, run,
                                    collector ? &*collector : nullptr, sink ? *sink : table);
  if (collector) *sbom = collector->Finish(options.TargetDir, poms.get());
  logging::Infof("Inspection completed, processed %d module files.", output.Tally.ModuleFiles);
  return output;
}

}  // namespace

Result<int> InspectCmd(const Environment& env, const OptionsMap& global, OptionsMap& command,
                       RunEnd end) {
  logging::Debugf("Executing inspection with params: %v", FormatOptionsMap(command));
  // Errors are handed up as they are: the front end prints one line per level of the chain.

  TW_TRY(const InspectOptions options, ValidateArgs(env, global, command));
  logging::Debugf("Executing inspection with adjusted params: %v", FormatOptionsMap(command));
  // The modules are written out as they are made; the file itself appears when all are in.
  TW_TRY(std::unique_ptr<strategies::OutputFileWriter> writer,
         strategies::OutputFileWriter::Open(env, options.OutputFile, options.TargetDir));
  strategies::SbomDocument sbom;
  TW_TRY(const auto output, Inspect(env, options, end, &sbom, writer.get()));
  // The SBOM documents are made on threads of their own while the output file is finished; a
  // document replaces its file only once the output file and the documents before it are in
  // place, as if they were written one after the other.
  std::vector<strategies::DocumentProducer> producers;
  std::vector<std::string> paths;
  strategies::SbomRunInfo run;
  if (!options.CyclonedxFile.empty() || !options.SpdxFile.empty()) {
    run = strategies::NewSbomRunInfo(env.Now());
  }
  if (!options.CyclonedxFile.empty()) {
    paths.push_back(options.CyclonedxFile);
    producers.push_back([&](std::string& out, const strategies::SbomTextDrain& drain) {
      strategies::AppendCycloneDx(out, sbom, run, drain);
    });
  }
  if (!options.SpdxFile.empty()) {
    paths.push_back(options.SpdxFile);
    producers.push_back([&](std::string& out, const strategies::SbomTextDrain& drain) {
      strategies::AppendSpdx(out, sbom, run, drain);
    });
  }
  std::promise<bool> output_written;
  std::shared_future<bool> before = output_written.get_future().share();
  std::vector<std::future<Status>> documents;
  for (size_t i = 0; i < producers.size(); ++i) {
    std::promise<bool> written;
    std::shared_future<bool> next = written.get_future().share();
    documents.push_back(std::async(
        std::launch::async, [&, i, before, written = std::move(written)]() mutable -> Status {
          bool go = false;
          Status status = strategies::SerializeDocumentToFile(paths[i], producers[i], [&] {
            go = before.get();
            return go;
          });
          written.set_value(go && status.ok());
          return status;
        }));
    before = std::move(next);
  }
  Status finished = writer->Finish();
  writer.reset();
  output_written.set_value(finished.ok());
  std::vector<Status> written;
  for (std::future<Status>& document : documents) written.push_back(document.get());
  TW_RETURN_IF_ERROR(finished);
  for (Status& status : written) TW_RETURN_IF_ERROR(status);
  // The run's last line says what it lost; a CI job can make that its failure.
  const strategies::RunTally& tally = output.Tally;
  if (!tally.Incomplete()) {
    logging::Info(tally.SummaryLine());
    return kExitSuccess;
  }
  logging::Warn(tally.SummaryLine());
  return options.FailOnIncomplete ? kExitIncomplete : kExitSuccess;
}

}  // namespace tw::cli
