#include "util/xml_record.h"

#include <cerrno>
#include <cstdlib>

#include "util/format.h"
#include "util/strings.h"

namespace tw {
namespace {

Status ForEachFrom(const XmlElement& element, const std::vector<std::string>& steps, size_t i,
                   const std::function<Status(const XmlElement&)>& fn) {
  if (i == steps.size()) return fn(element);
  for (const XmlElement& child : element.children) {
    if (steps[i] == "*" || child.local == steps[i]) {
      TW_RETURN_IF_ERROR(ForEachFrom(child, steps, i + 1, fn));
    }
  }
  return Ok();
}

}  // namespace

std::vector<std::string> SplitXmlPath(std::string_view path) {
  std::vector<std::string> steps;
  if (path.empty()) return steps;
  size_t start = 0;
  while (true) {
    size_t gt = path.find('>', start);
    steps.emplace_back(path.substr(start, gt == std::string_view::npos ? path.npos : gt - start));
    if (gt == std::string_view::npos) break;
    start = gt + 1;
  }
  return steps;
}

Status ForEachXmlMatch(const XmlElement& element, const std::vector<std::string>& steps,
                       const std::function<Status(const XmlElement&)>& fn) {
  return ForEachFrom(element, steps, 0, fn);
}

Result<int64_t> ParseXmlInt(const XmlElement& element, int64_t min, int64_t max) {
  std::string_view s = TrimXmlSpace(element.text);
  if (s.empty()) return int64_t{0};
  std::string digits(s);
  size_t i = (digits[0] == '+' || digits[0] == '-') ? 1 : 0;
  bool ok = i < digits.size();
  for (size_t k = i; k < digits.size(); ++k) ok = ok && digits[k] >= '0' && digits[k] <= '9';
  if (ok) {
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(digits.c_str(), &end, 10);
    if (errno != ERANGE && v >= min && v <= max) return static_cast<int64_t>(v);
    return Errorf("XML value error on line %d: element %q: %q is out of range", element.line,
                  element.local, digits);
  }
  return Errorf("XML value error on line %d: element %q: %q is not an integer", element.line,
                element.local, digits);
}

Result<bool> ParseXmlBool(const XmlElement& element) {
  std::string_view s = TrimXmlSpace(element.text);
  if (s.empty()) return false;
  if (s == "1" || s == "t" || s == "T" || s == "TRUE" || s == "true" || s == "True") return true;
  if (s == "0" || s == "f" || s == "F" || s == "FALSE" || s == "false" || s == "False") {
    return false;
  }
  return Errorf("XML value error on line %d: element %q: %q is not a boolean", element.line,
                element.local, std::string(s));
}

}  // namespace tw
