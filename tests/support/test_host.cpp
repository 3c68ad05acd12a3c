/*
 * Implements the test fixtures. ScopedHost swaps the process-wide host() for one built from its
 * own in-memory members, and puts the saved host back on destruction. TempDir makes a unique
 * directory with mkdtemp and removes its whole tree when it goes. The whole-file helpers read,
 * overwrite and probe host paths for fixtures.
 */
#include "support/test_host.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

// saved_ is copied before the members' addresses are installed, so destroying nested objects in
// reverse order restores each previous host.
ScopedHost::ScopedHost() : saved_(host()) {
  host() = Host{&console, &clipboard, &processes, &clock, &environment, &files};
}

ScopedHost::~ScopedHost() { host() = saved_; }

TempDir::TempDir(const std::string& under) {
  std::error_code error;
  // Under is used only when it is non-empty and an existing directory; otherwise, even when the
  // check itself fails, the system temp directory is used.
  const std::filesystem::path base = !under.empty() && std::filesystem::is_directory(under, error)
                                         ? std::filesystem::path(under)
                                         : std::filesystem::temp_directory_path();
  std::string pattern = (base / "expcodes-test-XXXXXX").string();
  // mkdtemp fills in the XXXXXX in place, so pattern then holds the created directory's path.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Errors are swallowed so that the destructor never throws.
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::suiteDir() const {
  std::string dir = path_ + "/";
  // For example, "/tmp/expcodes-test-ab12cd" becomes "\tmp\expcodes-test-ab12cd\".
  for (char& ch : dir) {
    if (ch == '/') ch = '\\';
  }
  return dir;
}

std::string ReadFileBytes(const std::string& hostPath) {
  std::ifstream in(hostPath, std::ios::binary);
  // A file that cannot be opened reads as an empty string, the same as an empty file.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& hostPath, const std::string& bytes) {
  std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool FileExists(const std::string& hostPath) {
  struct stat st;
  // True for any existing path, directories included.
  return ::stat(hostPath.c_str(), &st) == 0;
}
