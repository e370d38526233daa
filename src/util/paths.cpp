#include "util/paths.h"

// MD5() is marked deprecated in favour of the EVP interface, which costs several times more for
// the short texts hashed here.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/md5.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "util/environment.h"
#include "util/format.h"
#include "util/strings.h"

namespace tw {

const char* const kRuntimeOS = "linux";

namespace {

// The argument is an unsigned char because std::isalnum is undefined for negative values, which a
// plain char can hold. "%" is not in the list, so text that is already escaped is escaped again:
// "%20" becomes "%2520".
bool ShouldEscapeInSegment(unsigned char c) {
  if (std::isalnum(c)) return false;
  switch (c) {
    case '-':
    case '_':
    case '.':
    case '~':
    case '$':
    case '&':
    case '+':
    case ':':
    case '=':
    case '@':
      return false;
    default:
      return true;
  }
}

std::string EscapePathSegment(std::string_view segment) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : segment) {
    if (ShouldEscapeInSegment(c)) {
      // Each byte is escaped on its own, high four bits first: a blank is 0x20 and gives "%20".
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// A digest in the 8-4-4-4-12 form.
std::string DigestId(const unsigned char (&digest)[MD5_DIGEST_LENGTH]) {
  static const char kHex[] = "0123456789abcdef";
  char out[36];
  size_t at = 0;
  for (unsigned int i = 0; i < MD5_DIGEST_LENGTH; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out[at++] = '-';
    out[at++] = kHex[digest[i] >> 4];
    out[at++] = kHex[digest[i] & 0xF];
  }
  return std::string(out, at);
}

std::string Md5UniqueId(std::optional<std::string_view> text) {
  if (!text.has_value()) return "00000000-0000-0000-0000-000000000000";
  // Called for every component of every module: the one-shot function, not a digest context.
  unsigned char digest[MD5_DIGEST_LENGTH];
  MD5(reinterpret_cast<const unsigned char*>(text->data()), text->size(), digest);
  return DigestId(digest);
}

// Texts longer than this are not remembered by StringToUniqueID.
constexpr size_t kLongestRemembered = 64 * 1024;

// Hashes texts and compares them with views, so that a view finds its entry without a copy.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};
struct TextEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return a == b; }
};

}  // namespace

Result<std::string> WorkingDirectory() {
  std::vector<char> buf(4096);
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    // ERANGE means the buffer was too short, so the call is repeated with twice the room (4096,
    // then 8192). A larger buffer would not cure another error, so that one is returned.
    if (errno != ERANGE) return Errorf("getwd: %s", ErrnoText(errno));
    buf.resize(buf.size() * 2);
  }
  return std::string(buf.data());
}

std::string StringToUniqueID(std::optional<std::string_view> text) {
  if (!text.has_value()) return Md5UniqueId(text);
  // A run names the same components again and again (every module that reaches one, every
  // reference to it): the identifiers of the texts met are remembered, by each thread for
  // itself, up to a bound past which they are forgotten and remembered anew.
  constexpr size_t kRemembered = 1 << 15;
  thread_local std::unordered_map<std::string, std::string, TextHash, TextEqual> known;
  // A long text (the text of a whole model) is not remembered: keeping it costs its size for
  // the rest of the run, and its digest is quick beside the making of the text.
  if (text->size() > kLongestRemembered) return Md5UniqueId(text);
  if (auto found = known.find(*text); found != known.end()) return found->second;
  if (known.size() >= kRemembered) known.clear();
  std::string id = Md5UniqueId(text);
  known.emplace(std::string(*text), id);
  return id;
}

struct UniqueIdText::Digest {
  MD5_CTX Context;
};

UniqueIdText::UniqueIdText() = default;
UniqueIdText::~UniqueIdText() = default;

void UniqueIdText::Append(std::string_view piece) {
  held_.append(piece);
  if (held_.size() <= kLongestRemembered) return;
  if (!digest_) {
    digest_ = std::make_unique<Digest>();
    MD5_Init(&digest_->Context);
  }
  MD5_Update(&digest_->Context, held_.data(), held_.size());
  held_.clear();
}

std::string UniqueIdText::Id() {
  // A model's text is named once: not worth remembering for the run.
  if (!digest_) return Md5UniqueId(held_);
  MD5_Update(&digest_->Context, held_.data(), held_.size());
  held_.clear();
  unsigned char digest[MD5_DIGEST_LENGTH];
  MD5_Final(digest, &digest_->Context);
  digest_.reset();
  return DigestId(digest);
}

// CleanPath uses this test to skip splitting and rebuilding. A false answer costs only that pass:
// "../a" is refused here for its "..", and CleanPath then rebuilds the same text.
bool IsCleanPath(std::string_view path) {
  if (path.empty()) return false;
  if (path == "/") return true;
  size_t start = path[0] == '/' ? 1 : 0;
  while (true) {
    size_t end = path.find('/', start);
    std::string_view segment =
        path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // A doubled or trailing "/" shows up as an empty segment: for "a/" the second round starts at
    // 2, the end of the text, and finds nothing.
    if (segment.empty() || segment == "." || segment == "..") return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

std::string CleanPath(std::string_view path) {
  if (path.empty()) return ".";
  if (IsCleanPath(path)) return std::string(path);
  const bool rooted = path[0] == '/';
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view part = path.substr(i, j - i);
    i = j + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A ".." removes the segment before it, unless that is a ".." which had to be kept. With
      // nothing to remove, it is dropped at the root and kept in a relative path: "/../a" gives
      // "/a" and "a/../../b" gives "../b".
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(part);
      }
      continue;
    }
    parts.push_back(part);
  }
  std::string out = rooted ? "/" : "";
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out += '/';
    out.append(parts[k]);
  }
  // Segments can cancel out entirely, as in "a/..", and a relative path is then the current
  // directory.
  if (out.empty()) return ".";
  return out;
}

Result<bool> IsFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    // Below a regular file nothing exists either.
    if (errno == ENOENT || errno == ENOTDIR) return false;
    return Error::Wrap(Errorf("stat %s: %s", path, ErrnoText(errno)), "IsFile");
  }
  // A directory or a device exists but is not a regular file, so it gives false without an error.
  return S_ISREG(st.st_mode);
}

bool IsAbsPath(std::string_view path) { return !path.empty() && path.front() == '/'; }

std::string JoinPath(std::string_view a, std::string_view b) {
  if (a.empty() && b.empty()) return "";
  // An empty element must stay out of the joining: "" and "b" would otherwise become "/b", an
  // absolute path.
  if (a.empty()) return CleanPath(b);
  if (b.empty()) return CleanPath(a);
  return CleanPath(std::string(a) + "/" + std::string(b));
}

std::string JoinPath(std::string_view a, std::string_view b, std::string_view c) {
  return JoinPath(JoinPath(a, b), c);
}

std::string PathExt(std::string_view path) {
  for (size_t i = path.size(); i > 0; --i) {
    if (path[i - 1] == '/') break;
    if (path[i - 1] == '.') return std::string(path.substr(i - 1));
  }
  return "";
}

std::string ChildPath(const std::string& parent, const std::string& name) {
  if (!parent.empty() && parent.back() == '/') return parent + name;
  return parent + "/" + name;
}

std::string ResolvePath(std::string_view dir, std::string_view path) {
  if (IsAbsPath(path)) return CleanPath(path);
  return CleanPath(std::string(dir) + "/" + std::string(path));
}

namespace {

// The leading "/" leaves no element, so "/" gives an empty list. The views point into the
// argument's text, which must outlive them.
std::vector<std::string_view> Elements(std::string_view path) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    if (j > i) out.push_back(path.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

}  // namespace

Result<std::string> RelPath(const std::string& base_path, const std::string& target_path) {
  std::string base = CleanPath(base_path);
  std::string target = CleanPath(target_path);
  if (base == target) return std::string(".");
  // Left as it is, the "." would count as a directory to climb out of and add a wrong "..".
  if (base == ".") base.clear();
  if (IsAbsPath(base) != IsAbsPath(target)) {
    return Errorf("Rel: can't make %s relative to %s", target_path, base_path);
  }
  std::vector<std::string_view> b = Elements(base);
  std::vector<std::string_view> t = Elements(target);
  // Whole elements are compared, so "/ab" and "/a" share nothing. From "/a/b" to "/a/c/d" one
  // element is common: the remaining "b" gives "..", and the rest of the target makes it "../c/d".
  size_t common = 0;
  while (common < b.size() && common < t.size() && b[common] == t[common]) ++common;
  std::string out;
  for (size_t k = common; k < b.size(); ++k) {
    // A ".." left in the base leads up from a directory whose name the text does not tell, so no
    // way back down can be written.
    if (b[k] == "..") return Errorf("Rel: can't make %s relative to %s", target_path, base_path);
    out += out.empty() ? ".." : "/..";
  }
  for (size_t k = common; k < t.size(); ++k) {
    if (!out.empty()) out += '/';
    out.append(t[k]);
  }
  return out.empty() ? std::string(".") : out;
}

Result<std::string> GetUserHome(const Environment& env) {
  auto home = env.UserHome();
  if (!home.ok()) {
    return Error::Wrap(home.error(), "GetUserHome: Failed to retrieve the user home directory.");
  }
  auto abs = env.Abs(*home);
  if (!abs.ok()) {
    return Error::Wrap(
        abs.error(), "GetUserHome: Failed to retrieve the absolute path for user home directory.");
  }
  return *abs;
}

std::string GetVolumeName(std::string_view /*path*/) {
  // Paths on this platform have no volume name: every path lives under the one root.
  return "/";
}

std::string DirToFileUrl(std::string_view dir) {
  std::string joined;
  size_t i = 0;
  bool first = true;
  while (i <= dir.size()) {
    size_t j = dir.find('/', i);
    if (j == std::string_view::npos) j = dir.size();
    if (!first) joined += '/';
    // Splitting comes before escaping, so the slashes stay separators. "/a b" splits into an empty
    // segment and "a b", which join to "/a%20b".
    joined += EscapePathSegment(dir.substr(i, j - i));
    first = false;
    i = j + 1;
  }
  std::string cleaned = CleanPath(joined);
  // The URL already carries the root after "file://"; an absolute path must not add a second one.
  size_t skip = 0;
  while (skip < cleaned.size() && cleaned[skip] == '/') ++skip;
  cleaned.erase(0, skip);
  if (cleaned.empty() || cleaned == ".") return "file:///";
  return "file:///" + cleaned + "/";
}

std::string UrlPathToFSPath(std::string_view url_path) {
  std::string path(url_path);
  if (std::string_view(kRuntimeOS) == "windows") {
    bool has_volume = path.size() >= 2 && path[1] == ':';
    if (!has_volume && !path.empty() && path[0] == '/') path.erase(0, 1);
  }
  return CleanPath(path);
}

// Trailing slashes go first, but one character is left standing, so "/a/b//" gives "b" and "///"
// gives "/".
std::string PathBase(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path.empty()) return ".";
  if (path == "/") return "/";
  size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string PathDir(std::string_view path) {
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  // The slash is kept for the cleaning, so "/a" gives "/" and not ".". A trailing "/" counts as
  // the separator before an empty last element: "a/b/" gives "a/b".
  return CleanPath(path.substr(0, slash + 1));
}

}  // namespace tw
