#include "strategies/output_model.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <system_error>
#include <type_traits>
#include <vector>

#include "strategies/maven_conversion.h"
#include "strategies/output_model_internal.h"
#include "util/format.h"
#include "util/json_writer.h"
#include "util/logging.h"
#include "util/paths.h"
#include "util/secrets.h"
#include "util/strings.h"

namespace tw::strategies {
namespace {

// Writes the fields of one object; keeps track of the commas between them.
class ObjectWriter {
 public:
  explicit ObjectWriter(std::string& out) : out_(out) { out_ += '{'; }
  void End() { out_ += '}'; }

  // `key` is one of the record's field names: plain ASCII, written as it is.
  std::string& Key(std::string_view key) {
    // Written for every field of every component: one append, not four.
    char text[40];
    size_t n = 0;
    if (!first_) text[n++] = ',';
    first_ = false;
    text[n++] = '"';
    if (key.size() > sizeof(text) - n - 2) {
      out_.append(text, n).append(key).append("\":");
      return out_;
    }
    std::memcpy(text + n, key.data(), key.size());
    n += key.size();
    text[n++] = '"';
    text[n++] = ':';
    out_.append(text, n);
    return out_;
  }
  void String(std::string_view key, std::string_view value) {
    AppendJsonString(Key(key), value, HtmlChars::kEscaped);
  }
  // A field that is left out when empty.
  void OptionalString(std::string_view key, std::string_view value) {
    if (!value.empty()) String(key, value);
  }

 private:
  std::string& out_;
  bool first_ = true;
};

void AppendRef(std::string& out, const DependencyRefView& ref) {
  if (!ref.Text.empty()) {
    out += ref.Text;
    return;
  }
  ObjectWriter w(out);
  w.String("Id", ref.Id);
  w.String("Description", ref.Description);
  w.End();
}

// Refs of either form (records or views).
template <class Ref>
void AppendRefs(std::string& out, const std::vector<Ref>& refs) {
  out += '[';
  for (size_t i = 0; i < refs.size(); ++i) {
    if (i > 0) out += ',';
    if constexpr (std::is_same_v<Ref, DependencyRefView>) {
      AppendRef(out, refs[i]);
    } else {
      AppendRef(out, DependencyRefView{refs[i].Id, refs[i].Description, {}});
    }
  }
  out += ']';
}

void AppendStrings(std::string& out, std::span<const std::string> items) {
  out += '[';
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ',';
    AppendJsonString(out, items[i], HtmlChars::kEscaped);
  }
  out += ']';
}

void AppendCoordinates(std::string& out, const OutputMavenCoordinatesView& c) {
  ObjectWriter w(out);
  w.String("GroupId", c.GroupId);
  w.String("ArtifactId", c.ArtifactId);
  w.String("Version", c.Version);
  w.String("ArtifactType", c.ArtifactType);
  w.OptionalString("Classifier", c.Classifier);
  w.End();
}

void AppendDependencyView(std::string& out, const DependencyView& d) {
  ObjectWriter w(out);
  AppendRefs(w.Key("IncludedBy"), d.IncludedBy);
  w.String("InclusionType", OutputText(d.InclusionType));
  if (d.MavenCoordinates.has_value()) {
    AppendCoordinates(w.Key("MavenCoordinates"), *d.MavenCoordinates);
  }
  w.String("DependencyType", OutputText(d.DependencyType));
  w.String("DependencySource", OutputText(d.DependencySource));
  w.String("Name", d.Name);
  w.String("Version", d.Version);
  w.OptionalString("Present", OutputText(d.Present));
  std::string& artifacts = w.Key("Artifacts");
  if (d.Artifacts.has_value()) {
    AppendStrings(artifacts, *d.Artifacts);
  } else {
    artifacts += "null";
  }
  w.OptionalString("MetadataFile", d.MetadataFile);
  w.OptionalString("ModuleFile", d.ModuleFile);
  w.OptionalString("Scope", d.Scope);
  if (d.ShadedBy.has_value()) AppendRef(w.Key("ShadedBy"), *d.ShadedBy);
  w.End();
}

void AppendDependency(std::string& out, const Dependency& d) {
  AppendDependencyView(out, ViewOf(d));
}

template <class Table, class F>
void AppendTable(std::string& out, const Table& table, F append_value) {
  // std::map keeps its keys in ascending byte order, which is the order of the file.
  out += '{';
  bool first = true;
  for (const auto& [key, value] : table) {
    if (!first) out += ',';
    first = false;
    AppendJsonString(out, key, HtmlChars::kEscaped);
    out += ':';
    append_value(out, value);
  }
  out += '}';
}

void AppendModule(std::string& out, const ModuleInfo& m) {
  ObjectWriter w(out);
  w.String("ModuleFile", m.ModuleFile);
  w.String("ModuleDir", m.ModuleDir);
  w.OptionalString("ModuleName", m.ModuleName);
  w.OptionalString("ModuleVersion", m.ModuleVersion);
  std::string& deps = w.Key("Dependencies");
  if (m.Dependencies.has_value()) {
    AppendRefs(deps, *m.Dependencies);
  } else {
    deps += "null";
  }
  if (!m.PackedComponents.empty()) {
    w.Key("Components") += m.PackedComponents;
  } else {
    AppendTable(w.Key("Components"), m.Components, AppendDependency);
  }
  w.String("Strategy", m.Strategy);
  w.OptionalString("Error", m.Error);
  if (!m.OtherViews.empty()) AppendTable(w.Key("OtherViews"), m.OtherViews, AppendModule);
  w.End();
}

// The whole output object; `drain` is called after each module with the text made so far and
// may take it (leaving the string empty), so that the text of all modules need not be held at
// once.
template <class Drain>
void AppendOutput(std::string& out, const InspectionOutput& output, Drain drain) {
  ObjectWriter w(out);
  w.String("Dir", output.Dir);
  std::string& modules = w.Key("Modules");
  modules += '{';
  bool first = true;
  for (const auto& [key, value] : output.Modules) {
    if (!first) out += ',';
    first = false;
    AppendJsonString(out, key, HtmlChars::kEscaped);
    out += ':';
    AppendModule(out, value);
    drain(out);
  }
  out += '}';
  w.End();
  out += '\n';
}

// Writes all of `text` to the descriptor; false with errno set on failure.
bool WriteAllTo(int fd, std::string_view text) {
  size_t written = 0;
  while (written < text.size()) {
    ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    written += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string DependencyRefText(const DependencyRefView& ref) {
  std::string text;
  // {"Id":"","Description":""} and a little room for escapes: grown once, not four times.
  text.reserve(ref.Id.size() + ref.Description.size() + 40);
  AppendRef(text, DependencyRefView{ref.Id, ref.Description, {}});
  return text;
}

DependencyView ViewOf(const Dependency& d) {
  DependencyView view;
  view.IncludedBy.reserve(d.IncludedBy.size());
  for (const DependencyRef& ref : d.IncludedBy)
    view.IncludedBy.push_back({ref.Id, ref.Description, {}});
  view.InclusionType = d.InclusionType;
  if (d.MavenCoordinates.has_value()) {
    const OutputMavenCoordinates& c = *d.MavenCoordinates;
    view.MavenCoordinates = OutputMavenCoordinatesView{c.GroupId, c.ArtifactId, c.Version,
                                                       c.ArtifactType, c.Classifier};
  }
  view.DependencyType = d.DependencyType;
  view.DependencySource = d.DependencySource;
  view.Name = d.Name;
  view.Version = d.Version;
  view.Present = d.Present;
  if (d.Artifacts.has_value()) view.Artifacts = std::span<const std::string>(*d.Artifacts);
  view.MetadataFile = d.MetadataFile;
  view.ModuleFile = d.ModuleFile;
  view.Scope = d.Scope;
  if (d.ShadedBy.has_value())
    view.ShadedBy = DependencyRefView{d.ShadedBy->Id, d.ShadedBy->Description, {}};
  return view;
}

Dependency RecordOf(const DependencyView& view) {
  Dependency d;
  for (const DependencyRefView& ref : view.IncludedBy) {
    d.IncludedBy.push_back(DependencyRef{std::string(ref.Id), std::string(ref.Description)});
  }
  d.InclusionType = view.InclusionType;
  if (view.MavenCoordinates.has_value()) {
    const OutputMavenCoordinatesView& c = *view.MavenCoordinates;
    d.MavenCoordinates = OutputMavenCoordinates{std::string(c.GroupId), std::string(c.ArtifactId),
                                                std::string(c.Version), std::string(c.ArtifactType),
                                                std::string(c.Classifier)};
  }
  d.DependencyType = view.DependencyType;
  d.DependencySource = view.DependencySource;
  d.Name = view.Name;
  d.Version = view.Version;
  d.Present = view.Present;
  if (view.Artifacts.has_value()) {
    d.Artifacts = std::vector<std::string>(view.Artifacts->begin(), view.Artifacts->end());
  }
  d.MetadataFile = view.MetadataFile;
  d.ModuleFile = view.ModuleFile;
  d.Scope = view.Scope;
  if (view.ShadedBy.has_value()) {
    d.ShadedBy =
        DependencyRef{std::string(view.ShadedBy->Id), std::string(view.ShadedBy->Description)};
  }
  return d;
}

std::string PackedComponentsText(const ComponentViews& components) {
  std::string packed;
  // About 700 bytes a component is usual: one allocation mostly suffices.
  packed.reserve(components.size() * 768 + 2);
  AppendTable(packed, components, AppendDependencyView);
  if (packed.capacity() - packed.size() > packed.size() / 4) packed.shrink_to_fit();
  return packed;
}

void PackComponents(ModuleInfo& module) {
  ComponentViews views;
  for (const auto& [key, component] : module.Components) {
    views.emplace_hint(views.end(), key, ViewOf(component));
  }
  module.PackedComponents = PackedComponentsText(views);
  module.Components.clear();
}

std::string SerializeOutput(const InspectionOutput& output) {
  std::string out;
  AppendOutput(out, output, [](std::string&) {});
  return out;
}

namespace {

// Writes the text `produce` makes to an open descriptor a piece at a time (about a megabyte,
// at the points where `produce` calls its drain) rather than making it whole first.
Status WriteInPieces(int fd, const std::string& path, const DocumentProducer& produce) {
  constexpr size_t kChunk = 1 << 20;
  Status failure;
  auto flush = [&](std::string& text) {
    if (failure.ok() && !WriteAllTo(fd, text)) {
      failure = Errorf("write %s: %s", path, ErrnoText(errno));
    }
    text.clear();
  };
  std::string text;
  text.reserve(2 * kChunk);
  produce(text, [&](std::string& made) {
    if (made.size() >= kChunk) flush(made);
  });
  flush(text);
  return failure;
}

Error WriteFailure(const Error& cause) {
  return Error::Wrap(cause, "SerializeOutputToFile: error serializing inspection output model");
}

Error OpenFailure(const std::string& path, int err) {
  return Error::Wrap(Errorf("open %s: %s", path, ErrnoText(err)),
                     "SerializeOutputToFile: error writing inspection output file");
}

}  // namespace

namespace {

// Writes a file through `write_to`: to a temporary file in the same directory, renamed over the
// target once complete (a device or a pipe is written directly).
// `commit`, when given, is asked once the text is complete (before it replaces the target, or
// before a device is written): false leaves everything as it was.
Status WriteFileAtomically(const std::string& path, const std::function<Status(int)>& write_to,
                           const std::function<bool()>& commit = nullptr) {
  struct stat existing {};
  bool exists = ::stat(path.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) return OpenFailure(path, EISDIR);
  if (exists && !S_ISREG(existing.st_mode)) {
    // A device or a pipe (/dev/stdout, for one) is written as it is: it cannot be replaced.
    if (commit && !commit()) return Ok();
    int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return OpenFailure(path, errno);
    Status failure = write_to(fd);
    ::close(fd);
    if (!failure.ok()) return WriteFailure(failure.error());
    return Ok();
  }

  // The text goes to a temporary file beside the target, which replaces the target only once
  // it is complete: a full disk or a killed run leaves the previous output as it was. A
  // symbolic link keeps pointing where it did; the file it names is the one replaced.
  std::string target = path;
  if (exists) {
    std::error_code ec;
    std::filesystem::path real = std::filesystem::canonical(path, ec);
    if (!ec) target = real.string();
  }
  const std::string prefix = PathDir(target) + "/." + PathBase(target) + kOutputTempMarker;
  std::string temp;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    temp = Sprintf("%s%d-%d", prefix, static_cast<int>(::getpid()), attempt);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && (errno != EEXIST || attempt >= 100)) return OpenFailure(path, errno);
  }
  // A replaced file keeps its permissions.
  if (exists) (void)::fchmod(fd, existing.st_mode & 07777);
  Status failure = write_to(fd);
  if (failure.ok() && ::fsync(fd) != 0) failure = Errorf("write %s: %s", path, ErrnoText(errno));
  if (::close(fd) != 0 && failure.ok()) failure = Errorf("write %s: %s", path, ErrnoText(errno));
  if (failure.ok() && commit && !commit()) {
    ::unlink(temp.c_str());
    return Ok();
  }
  if (failure.ok() && ::rename(temp.c_str(), target.c_str()) != 0) {
    failure = Errorf("rename %s: %s", path, ErrnoText(errno));
  }
  if (!failure.ok()) {
    ::unlink(temp.c_str());
    return WriteFailure(failure.error());
  }
  return Ok();
}

}  // namespace

Status SerializeOutputToFile(const InspectionOutput& output, const std::string& path) {
  logging::Debugf("Writing output file to location '%s'", path);
  const DocumentProducer produce = [&](std::string& out,
                                       const std::function<void(std::string&)>& drain) {
    AppendOutput(out, output, drain);
  };
  return WriteFileAtomically(path, [&](int fd) { return WriteInPieces(fd, path, produce); });
}

Status SerializeDocumentToFile(const std::string& path, const DocumentProducer& produce,
                               const std::function<bool()>& commit) {
  logging::Debugf("Writing output file to location '%s'", path);
  return WriteFileAtomically(
      path, [&](int fd) { return WriteInPieces(fd, path, produce); }, commit);
}

ModuleInfo FailedModuleInfo(const std::string& module_file, const std::string& module_dir,
                            const std::string& strategy, const ::tw::Error& error) {
  ModuleInfo module;
  module.ModuleFile = module_file;
  module.ModuleDir = module_dir;
  module.ModuleName = CalcModuleNameFromFile(module_file);
  module.Strategy = strategy;
  module.Error = MaskUrlSecrets(error.Text());
  return module;
}

void ModuleTableSink::Add(ModuleInfo module) {
  const std::string path = module.ModuleFile;
  auto existing = modules_.find(path);
  if (existing == modules_.end()) {
    modules_.emplace(path, std::move(module));
  } else {
    std::string view_name = module.Strategy;
    existing->second.OtherViews[view_name] = std::move(module);
  }
}

std::string RunTally::SummaryLine() const {
  return Sprintf(
      "Summary: %d modules left out, %d components MISSING, %d dependencies not collected", LeftOut,
      Missing, Uncollected);
}

void TallyingSink::Add(ModuleInfo module) {
  if (files_.insert(module.ModuleFile).second) ++tally_.ModuleFiles;
  if (!module.Error.empty()) ++tally_.LeftOut;
  tally_.Missing += module.MissingComponents;
  tally_.Uncollected += module.UncollectedDependencies;
  next_.Add(std::move(module));
}

namespace {

// An unnamed file for the spill: in `dir` (when given) if its file system takes one, else in the
// temporary directory `temp`, else in /tmp; a named file removed at once where unnamed ones are
// not supported.
int OpenSpill(const std::string& dir, const std::string& temp) {
  std::vector<std::string> dirs;
  if (!dir.empty()) dirs.push_back(dir);
  dirs.push_back(temp);
  if (temp != "/tmp") dirs.push_back("/tmp");
  for (const std::string& d : dirs) {
    int fd = ::open(d.c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    std::string pattern = d + "/.tw-spill-XXXXXX";
    fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0) {
      ::unlink(pattern.c_str());
      return fd;
    }
  }
  return -1;
}

// Copies `size` bytes of `from` at `offset` to `to`.
bool CopyRange(int from, uint64_t offset, uint64_t size, int to) {
  std::vector<char> buffer(std::min<uint64_t>(size, 1 << 20));
  while (size > 0) {
    ssize_t n = ::pread(from, buffer.data(), std::min<uint64_t>(size, buffer.size()),
                        static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    if (!WriteAllTo(to, std::string_view(buffer.data(), static_cast<size_t>(n)))) return false;
    offset += static_cast<uint64_t>(n);
    size -= static_cast<uint64_t>(n);
  }
  return true;
}

}  // namespace

Result<std::unique_ptr<OutputFileWriter>> OutputFileWriter::Open(const Environment& env,
                                                                 const std::string& path,
                                                                 std::string dir) {
  // Beside the output, so the spill is on the file system that receives it; a target that is
  // a device or a pipe (/dev/stdout) keeps its spill in the temporary directory.
  struct stat st {};
  const bool special = ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
  int spill = OpenSpill(special ? std::string() : PathDir(path), env.TempDir());
  if (spill < 0) return OpenFailure(path, errno);
  return std::unique_ptr<OutputFileWriter>(new OutputFileWriter(path, std::move(dir), spill));
}

OutputFileWriter::~OutputFileWriter() {
  if (spill_ >= 0) ::close(spill_);
}

void OutputFileWriter::Add(ModuleInfo module) {
  std::string text;
  AppendModule(text, module);
  if (failure_.ok() && !WriteAllTo(spill_, text)) {
    failure_ = Errorf("write %s: %s", path_, ErrnoText(errno));
  }
  index_[module.ModuleFile].push_back(Piece{module.Strategy, end_, text.size()});
  end_ += text.size();
}

Status OutputFileWriter::Finish() {
  logging::Debugf("Writing output file to location '%s'", path_);
  if (!failure_.ok()) return WriteFailure(failure_.error());
  return WriteFileAtomically(path_, [&](int fd) -> Status {
    auto failed = [&] { return Errorf("write %s: %s", path_, ErrnoText(errno)); };
    std::string head;
    ObjectWriter w(head);
    w.String("Dir", dir_);
    w.Key("Modules") += '{';
    if (!WriteAllTo(fd, head)) return failed();
    bool first = true;
    for (const auto& [file, pieces] : index_) {
      std::string key = first ? "" : ",";
      first = false;
      AppendJsonString(key, file, HtmlChars::kEscaped);
      key += ':';
      if (!WriteAllTo(fd, key)) return failed();
      const Piece& main = pieces.front();
      if (pieces.size() == 1) {
        if (!CopyRange(spill_, main.Offset, main.Size, fd)) return failed();
        continue;
      }
      // The later modules of the file are its other views, by strategy (a later one of the same
      // strategy replaces an earlier one), after the main module's last field.
      std::map<std::string, const Piece*> views;
      for (size_t i = 1; i < pieces.size(); ++i) views[pieces[i].Strategy] = &pieces[i];
      if (!CopyRange(spill_, main.Offset, main.Size - 1, fd)) return failed();
      std::string between = ",\"OtherViews\":{";
      bool first_view = true;
      for (const auto& [strategy, piece] : views) {
        if (!first_view) between += ',';
        first_view = false;
        AppendJsonString(between, strategy, HtmlChars::kEscaped);
        between += ':';
        if (!WriteAllTo(fd, between)) return failed();
        between.clear();
        if (!CopyRange(spill_, piece->Offset, piece->Size, fd)) return failed();
      }
      if (!WriteAllTo(fd, "}}")) return failed();
    }
    if (!WriteAllTo(fd, "}}\n")) return failed();
    return Ok();
  });
}

}  // namespace tw::strategies
