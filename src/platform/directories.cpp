/*
 * Each function wraps one libc lookup, turning failure into an errno value or a fallback name;
 * unique_ptr deleters release the DIR stream and realpath's buffer on every return.
 */
#include "platform/directories.h"

#include <dirent.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>

int DirectoryNames(const std::string& hostPath, std::vector<std::string>& names) {
  names.clear();
  std::unique_ptr<DIR, int (*)(DIR*)> directory(::opendir(hostPath.c_str()), ::closedir);
  if (!directory) return errno;
  // readdir returns null both at the end and on an error; only an errno cleared beforehand tells
  // the two apart.
  errno = 0;
  while (const dirent* entry = ::readdir(directory.get())) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  if (errno != 0) {
    const int error = errno;
    // A read error drops the names already gathered.
    names.clear();
    return error;
  }
  std::sort(names.begin(), names.end());
  return 0;
}

int ResolvedPath(const std::string& hostPath, std::string& resolved) {
  std::unique_ptr<char, void (*)(void*)> real(::realpath(hostPath.c_str(), nullptr), std::free);
  if (!real) return errno;
  resolved = real.get();
  return 0;
}

std::string UserName(uid_t uid) {
  // getpwuid_r with a buffer that grows while the host says it is too small.
  std::vector<char> buffer(1024);
  for (;;) {
    passwd entry{};
    passwd* found = nullptr;
    const int error = ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
    // From 1024 the buffer doubles up to 1<<20 bytes (ten doublings); ERANGE at that size falls
    // through to the fallback name.
    if (error == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    // An error of 0 with found null means the host has no such user.
    if (error == 0 && found != nullptr) return found->pw_name;
    return "user " + std::to_string(uid);
  }
}
