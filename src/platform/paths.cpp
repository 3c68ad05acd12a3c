/*
 * Turns suite paths into host paths and normalizes host paths. HostPath rewrites separators and
 * drive, then walks the text component by component, keeping each as written when it exists under
 * the path built so far and otherwise asking FindIgnoringCase to scan that directory for a
 * case-insensitive match. NormalPath works on the text alone and touches no files.
 */
#include "platform/paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/codepage.h"

namespace {

// lstat, so a dangling symbolic link still counts as existing and keeps its spelling.
bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// The entry of directory dir whose name matches name without regard to case
// (ASCII letters; names are compared as code page 850 bytes); name itself when
// there is none.
std::string FindIgnoringCase(const std::string& dir, const std::string& name) {
  // An empty dir is the start of a relative path, so the current directory is scanned; the deleter
  // closes it on every return.
  std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir.empty() ? "." : dir.c_str()),
                                        ::closedir);
  if (!d) return name;
  const std::string folded = Utf8ToCp850(name);
  // The first match in readdir order wins when several entries differ only in case.
  while (const dirent* entry = ::readdir(d.get())) {
    const std::string candidate = entry->d_name;
    if (SameIgnoringCase(Utf8ToCp850(candidate), folded)) return candidate;
  }
  return name;
}

}  // namespace

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

std::string HostPath(const std::string& suitePath) {
  std::string text = suitePath;
  // The drive is dropped only when a letter precedes the colon: "C:\ZEK" becomes "\ZEK", then
  // "/ZEK", an absolute path.
  if (text.size() >= 2 && text[1] == ':' && std::isalpha(static_cast<unsigned char>(text[0])))
    text.erase(0, 2);
  for (char& ch : text) {
    if (ch == '\\') ch = '/';
  }
  text = Cp850ToUtf8(text);

  const bool absolute = !text.empty() && text[0] == '/';
  std::string result(absolute ? 1 : 0, '/');
  std::size_t start = absolute ? 1 : 0;
  // The "<=" lets the text after the last slash, or the whole text with no slash, be handled as a
  // component.
  while (start <= text.size()) {
    std::size_t slash = text.find('/', start);
    if (slash == std::string::npos) slash = text.size();
    std::string component = text.substr(start, slash - start);
    if (!component.empty()) {
      const std::string dir = result;
      std::string candidate = dir + component;
      if (component != "." && component != ".." && !Exists(candidate))
        candidate = dir + FindIgnoringCase(dir, component);
      result = candidate;
    }
    // A slash is added only when result does not already end in one, so "DADES\\X" collapses to
    // "DADES/X".
    if (slash < text.size() && !result.empty() && result.back() != '/') result += '/';
    start = slash + 1;
  }
  return result;
}

std::string NormalPath(const std::string& hostPath) {
  std::string text = hostPath;
  if (text.empty() || text[0] != '/') {
    std::unique_ptr<char, void (*)(void*)> cwd(::getcwd(nullptr, 0), std::free);
    // When getcwd fails, the relative path is taken from the root.
    text = std::string(cwd ? cwd.get() : "") + "/" + text;
  }
  std::vector<std::string> components;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t slash = text.find('/', start);
    if (slash == std::string::npos) slash = text.size();
    const std::string component = text.substr(start, slash - start);
    if (component == "..") {
      // ".." at the root is dropped, so "/.." gives "/".
      if (!components.empty()) components.pop_back();
    } else if (!component.empty() && component != ".") {
      components.push_back(component);
    }
    start = slash + 1;
  }
  std::string normal;
  for (const std::string& component : components) normal += "/" + component;
  return normal.empty() ? "/" : normal;
}

int ChangeCurrentDirectory(const std::string& hostPath) {
  return ::chdir(hostPath.c_str()) == 0 ? 0 : errno;
}
