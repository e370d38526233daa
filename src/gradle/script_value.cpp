#include "gradle/script_value.h"

#include <cmath>
#include <cstdio>

#include "re2/re2.h"
#include "util/paths.h"

namespace tw::gradle {

const ScriptValueData* ValueMap::Find(std::string_view key) const {
  for (const auto& [k, v] : Entries) {
    if (k == key) return &v;
  }
  return nullptr;
}

ScriptValueData* ValueMap::Find(std::string_view key) {
  for (auto& [k, v] : Entries) {
    if (k == key) return &v;
  }
  return nullptr;
}

void ValueMap::Set(const std::string& key, ScriptValueData value) {
  if (ScriptValueData* found = Find(key)) {
    *found = std::move(value);
    return;
  }
  Entries.emplace_back(key, std::move(value));
}

Value UnknownValue(std::string written) {
  Value v;
  v.Text = std::move(written);
  return v;
}

Value NullValue() {
  Value v;
  v.Kind = ValueKind::kNull;
  return v;
}

Value BoolValue(bool b) {
  Value v;
  v.Kind = ValueKind::kBool;
  v.Bool = b;
  return v;
}

Value NumberValue(double n) {
  Value v;
  v.Kind = ValueKind::kNumber;
  v.Number = n;
  return v;
}

Value StringValue(std::string text, bool partial) {
  Value v;
  v.Kind = ValueKind::kString;
  v.Text = std::move(text);
  v.Partial = partial;
  return v;
}

Value ListValue(ValueList items) {
  Value v;
  v.Kind = ValueKind::kList;
  v.List = std::make_shared<ValueList>(std::move(items));
  return v;
}

Value MapValue(ValueMap map) {
  Value v;
  v.Kind = ValueKind::kMap;
  v.Map = std::make_shared<ValueMap>(std::move(map));
  return v;
}

Value ProjectValue(GradleProjectState* project) {
  Value v;
  v.Kind = ValueKind::kProject;
  v.Project = project;
  return v;
}

Value ObjectValue(ObjectKind kind, GradleProjectState* project, std::string name) {
  Value v;
  v.Kind = ValueKind::kObject;
  v.Object = kind;
  v.Project = project;
  v.Name = std::move(name);
  return v;
}

Value NotationValue(DependencyNotation notation) {
  Value v;
  v.Kind = ValueKind::kNotation;
  v.Notation = std::make_shared<DependencyNotation>(std::move(notation));
  return v;
}

bool IsKnown(const Value& v) {
  return v.Kind != ValueKind::kUnknown && !(v.Kind == ValueKind::kString && v.Partial);
}

std::optional<bool> Truth(const Value& v) {
  switch (v.Kind) {
    case ValueKind::kUnknown:
      return std::nullopt;
    case ValueKind::kNull:
      return false;
    case ValueKind::kBool:
      return v.Bool;
    case ValueKind::kNumber:
      return v.Number != 0;
    case ValueKind::kString:
      if (v.Partial) return std::nullopt;
      return !v.Text.empty();
    case ValueKind::kList:
      return !v.List->empty();
    case ValueKind::kMap:
      return !v.Map->Entries.empty();
    default:
      return true;
  }
}

namespace {

std::string NumberText(double n) {
  if (std::isfinite(n) && n == std::floor(n) && std::fabs(n) < 1e15) {
    return std::to_string(static_cast<long long>(n));
  }
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%g", n);
  return buffer;
}

}  // namespace

std::string TextOf(const Value& v, bool* partial) {
  switch (v.Kind) {
    case ValueKind::kUnknown:
      *partial = true;
      return v.Text.empty() ? "${?}" : v.Text;
    case ValueKind::kNull:
      return "null";
    case ValueKind::kBool:
      return v.Bool ? "true" : "false";
    case ValueKind::kNumber:
      return NumberText(v.Number);
    case ValueKind::kString:
      if (v.Partial) *partial = true;
      return v.Text;
    case ValueKind::kList: {
      std::string out = "[";
      for (size_t i = 0; i < v.List->size(); ++i) {
        if (i > 0) out += ", ";
        out += TextOf((*v.List)[i], partial);
      }
      return out + "]";
    }
    case ValueKind::kMap: {
      std::string out = "[";
      for (size_t i = 0; i < v.Map->Entries.size(); ++i) {
        if (i > 0) out += ", ";
        out += v.Map->Entries[i].first + ":" + TextOf(v.Map->Entries[i].second, partial);
      }
      return out + "]";
    }
    case ValueKind::kNotation: {
      const DependencyNotation& n = *v.Notation;
      if (n.VersionPartial) *partial = true;
      std::string out = n.Group + ":" + n.Name;
      if (!n.Version.empty()) out += ":" + n.Version;
      return out;
    }
    case ValueKind::kObject:
      if (v.Object == ObjectKind::kFile) return v.Text;
      if (!v.Text.empty()) return v.Text;
      *partial = true;
      return "${?}";
    default:
      *partial = true;
      return "${?}";
  }
}

std::string PlainText(const Value& v) {
  bool partial = false;
  return TextOf(v, &partial);
}

std::optional<std::string> KnownText(const Value& v) {
  if (!IsKnown(v)) return std::nullopt;
  if (v.Kind == ValueKind::kString || v.Kind == ValueKind::kNumber || v.Kind == ValueKind::kBool) {
    return PlainText(v);
  }
  if (v.Kind == ValueKind::kObject && v.Object == ObjectKind::kFile) return v.Text;
  return std::nullopt;
}

Value FileValue(std::string path) {
  Value v = ObjectValue(ObjectKind::kFile);
  v.Text = CleanPath(std::move(path));
  return v;
}

std::optional<bool> ValuesEqual(const Value& a, const Value& b) {
  if (!IsKnown(a) || !IsKnown(b)) return std::nullopt;
  if (a.Kind == ValueKind::kNull || b.Kind == ValueKind::kNull) return a.Kind == b.Kind;
  if (a.Kind == ValueKind::kNumber && b.Kind == ValueKind::kNumber) return a.Number == b.Number;
  if (a.Kind == ValueKind::kBool && b.Kind == ValueKind::kBool) return a.Bool == b.Bool;
  if (a.Kind == ValueKind::kProject && b.Kind == ValueKind::kProject) {
    return a.Project == b.Project;
  }
  const bool texts =
      a.Kind == ValueKind::kString || a.Kind == ValueKind::kNumber || a.Kind == ValueKind::kBool;
  const bool other_texts =
      b.Kind == ValueKind::kString || b.Kind == ValueKind::kNumber || b.Kind == ValueKind::kBool;
  if (texts && other_texts) {
    bool partial = false;
    return TextOf(a, &partial) == TextOf(b, &partial);
  }
  if (a.Kind == ValueKind::kObject && b.Kind == ValueKind::kObject &&
      a.Object == ObjectKind::kFile && b.Object == ObjectKind::kFile) {
    return a.Text == b.Text;
  }
  if (a.Kind == ValueKind::kList && b.Kind == ValueKind::kList) {
    if (a.List->size() != b.List->size()) return false;
    for (size_t i = 0; i < a.List->size(); ++i) {
      std::optional<bool> same = ValuesEqual((*a.List)[i], (*b.List)[i]);
      if (!same) return std::nullopt;
      if (!*same) return false;
    }
    return true;
  }
  return std::nullopt;
}

std::optional<DependencyNotation> ParseNotationText(std::string_view text, bool partial) {
  DependencyNotation n;
  std::string_view body = text;
  // "@ext" ends the notation; an "@" inside a "${...}" part belongs to that part.
  if (size_t at = body.rfind('@');
      at != std::string_view::npos && body.find('}', at) == std::string_view::npos) {
    n.Extension = std::string(body.substr(at + 1));
    body = body.substr(0, at);
  }
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    size_t colon = body.find(':', start);
    parts.push_back(body.substr(start, colon == std::string_view::npos ? colon : colon - start));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  if (parts.size() < 2 || parts.size() > 4) return std::nullopt;
  n.Group = std::string(parts[0]);
  n.Name = std::string(parts[1]);
  if (parts.size() > 2) n.Version = std::string(parts[2]);
  if (parts.size() > 3) n.Classifier = std::string(parts[3]);
  if (partial) n.VersionPartial = n.Version.find('$') != std::string::npos;
  if (n.Version.size() > 2 && n.Version.ends_with("!!")) {
    n.Version.resize(n.Version.size() - 2);
    n.Strictly = n.Version;
  }
  return n;
}

std::optional<bool> RegexMatches(const Value& pattern, const Value& text, RegexMatch how) {
  auto known = [](const Value& v) -> std::optional<std::string> {
    if (!IsKnown(v) || (v.Kind != ValueKind::kString && v.Kind != ValueKind::kNumber)) {
      return std::nullopt;
    }
    bool partial = false;
    return TextOf(v, &partial);
  };
  std::optional<std::string> p = known(pattern);
  std::optional<std::string> t = known(text);
  if (!p || !t) return std::nullopt;
  re2::RE2::Options options;
  options.set_log_errors(false);
  const re2::RE2 re(*p, options);
  if (!re.ok()) return std::nullopt;
  return how == RegexMatch::kFind ? re2::RE2::PartialMatch(*t, re) : re2::RE2::FullMatch(*t, re);
}

}  // namespace tw::gradle
