#include "gradle/script_library.h"

#include "gradle/file_text.h"
#include "gradle/script_parser.h"
#include "util/logging.h"

namespace tw::gradle {

const Script* ScriptLibrary::Get(const std::string& path) {
  if (auto it = scripts_.find(path); it != scripts_.end()) return it->second.get();
  Result<std::shared_ptr<const Script>> parsed = ParseScriptFile(path);
  if (!parsed.ok()) {
    logging::Debugf("Couldn't read Gradle script \"%s\": %s", path, parsed.error().Text());
    scripts_[path] = nullptr;
    return nullptr;
  }
  const Script* raw = parsed->get();
  scripts_[path] = std::move(*parsed);
  return raw;
}

std::string ScriptLibrary::PackageOf(const std::string& path) {
  Result<std::string> text = ReadFileText(path);
  if (!text.ok()) return "";
  size_t pos = 0;
  while (pos < text->size()) {
    size_t end = text->find('\n', pos);
    if (end == std::string::npos) end = text->size();
    std::string_view line(text->data() + pos, end - pos);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == ';')) {
      line.remove_suffix(1);
    }
    if (line.starts_with("package ")) return std::string(line.substr(8));
    if (!line.empty() && !line.starts_with("//") && !line.starts_with("/*") &&
        !line.starts_with("*") && !line.starts_with("@")) {
      return "";
    }
    pos = end + 1;
  }
  return "";
}

void ScriptLibrary::AddSource(const std::string& logic_root, const std::string& path) {
  Logic& logic = logic_[logic_root];
  for (const std::string& known : logic.Files) {
    if (known == path) return;
  }
  logic.Files.push_back(path);
  const Script* script = Get(path);
  if (script == nullptr) return;
  const std::string package = PackageOf(path);
  for (const Node* item : script->Root().Items) {
    if (item->Kind == NodeKind::kClass && !item->Text.empty()) {
      logic.Classes.emplace(item->Text, SourceDeclaration{item, script});
      if (!package.empty()) {
        logic.Classes.emplace(package + "." + item->Text, SourceDeclaration{item, script});
      }
    } else if (item->Kind == NodeKind::kFunction || item->Kind == NodeKind::kVar) {
      logic.TopLevel.push_back(SourceDeclaration{item, script});
    }
  }
}

const SourceDeclaration* ScriptLibrary::FindClass(const std::string& logic_root,
                                                  const std::string& name) const {
  auto logic = logic_.find(logic_root);
  if (logic == logic_.end()) return nullptr;
  if (auto it = logic->second.Classes.find(name); it != logic->second.Classes.end()) {
    return &it->second;
  }
  // A qualified name of a class whose package the file does not declare as written.
  size_t dot = name.rfind('.');
  if (dot != std::string::npos) {
    if (auto it = logic->second.Classes.find(name.substr(dot + 1));
        it != logic->second.Classes.end()) {
      return &it->second;
    }
  }
  return nullptr;
}

const std::vector<SourceDeclaration>& ScriptLibrary::TopLevel(const std::string& logic_root) const {
  auto logic = logic_.find(logic_root);
  return logic == logic_.end() ? none_ : logic->second.TopLevel;
}

}  // namespace tw::gradle
