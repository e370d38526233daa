#include "support/temp_dir.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace tw::testing {

namespace fs = std::filesystem;

TempDir::TempDir(const std::string& prefix) {
  const char* base = std::getenv("TMPDIR");
  std::string root = (base != nullptr && *base != '\0') ? base : "/tmp";
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  std::string pattern = root + "/" + prefix + "XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data()) == nullptr) {
    throw std::runtime_error("cannot create a temporary directory from " + pattern);
  }
  std::error_code ec;
  fs::path canonical = fs::canonical(buf.data(), ec);
  path_ = ec ? std::string(buf.data()) : canonical.string();
}

TempDir::~TempDir() {
  std::error_code ec;
  // Make everything writable first so that read-only test folders are removed too.
  for (auto it = fs::recursive_directory_iterator(path_, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code ignored;
    if (!it->is_symlink(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

std::string TempDir::Sub(const std::string& relative) const { return path_ + "/" + relative; }

std::string TempDir::WriteFile(const std::string& relative, const std::string& content) const {
  fs::path p = Sub(relative);
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + p.string());
  return p.string();
}

std::string TempDir::MakeDir(const std::string& relative) const {
  fs::path p = Sub(relative);
  fs::create_directories(p);
  return p.string();
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "";
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace tw::testing

namespace tw::testing {

std::string TinyZip(const std::string& content) {
  // A stored entry with a fixed time and its CRC: local header, data, central directory, end.
  uint32_t crc = 0xffffffffu;
  for (unsigned char c : content) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  crc ^= 0xffffffffu;
  auto u16 = [](std::string& out, uint32_t v) {
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>((v >> 8) & 0xff);
  };
  auto u32 = [&](std::string& out, uint32_t v) {
    u16(out, v & 0xffff);
    u16(out, v >> 16);
  };
  const std::string name = "content";
  const auto size = static_cast<uint32_t>(content.size());
  std::string zip;
  u32(zip, 0x04034b50);
  u16(zip, 10);      // version needed
  u16(zip, 0);       // flags
  u16(zip, 0);       // stored
  u16(zip, 0);       // time
  u16(zip, 0x5021);  // date: 2020-01-01
  u32(zip, crc);
  u32(zip, size);
  u32(zip, size);
  u16(zip, static_cast<uint32_t>(name.size()));
  u16(zip, 0);
  zip += name;
  zip += content;
  const auto directory = static_cast<uint32_t>(zip.size());
  u32(zip, 0x02014b50);
  u16(zip, 20);  // made by
  u16(zip, 10);
  u16(zip, 0);
  u16(zip, 0);
  u16(zip, 0);
  u16(zip, 0x5021);
  u32(zip, crc);
  u32(zip, size);
  u32(zip, size);
  u16(zip, static_cast<uint32_t>(name.size()));
  u16(zip, 0);  // extra
  u16(zip, 0);  // comment
  u16(zip, 0);  // disk
  u16(zip, 0);  // internal attributes
  u32(zip, 0);  // external attributes
  u32(zip, 0);  // offset of the local header
  zip += name;
  const auto directory_size = static_cast<uint32_t>(zip.size()) - directory;
  u32(zip, 0x06054b50);
  u16(zip, 0);
  u16(zip, 0);
  u16(zip, 1);
  u16(zip, 1);
  u32(zip, directory_size);
  u32(zip, directory);
  u16(zip, 0);
  return zip;
}

}  // namespace tw::testing
