#include "session/ini_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "platform/host.h"
#include "platform/paths.h"
#include "platform/work_file.h"

namespace {

// How often a rewrite is attempted before the file is left as it was, and
// the pause between attempts.
constexpr int kWriteAttempts = 10;
constexpr int kRetryPauseMs = 50;
// The longest wait for the directory lock, and the pause between tries.
constexpr int kLockWaitMs = 3000;
constexpr int kLockPauseMs = 10;

std::string Upper(std::string text) {
  for (char& ch : text) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  return text;
}

std::string TrimLeft(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first);
}

std::string TrimRight(const std::string& text) {
  const std::size_t last = text.find_last_not_of(' ');
  return last == std::string::npos ? std::string() : text.substr(0, last + 1);
}

std::string Trim(const std::string& text) { return TrimRight(TrimLeft(text)); }

// The name comparison of both operations: upper case, outer spaces ignored.
bool SameName(const std::string& written, const std::string& wanted) {
  return Upper(Trim(written)) == Upper(Trim(wanted));
}

std::string CutComment(const std::string& line) { return line.substr(0, line.find(';')); }

// The section name of a header line (already cut and trimmed on the left):
// after "[", up to the first "]" or the end of the line.
std::string SectionName(const std::string& header) {
  const std::size_t close = header.find(']');
  return header.substr(1, close == std::string::npos ? std::string::npos : close - 1);
}

// Splits file bytes into lines.  A line ends in CR LF or in LF alone; the
// line end is not part of the line.  A last line without a line end counts.
std::vector<std::string> SplitLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    const std::size_t next = end == std::string::npos ? bytes.size() : end + 1;
    if (end == std::string::npos) end = bytes.size();
    if (end > start && bytes[end - 1] == '\r') --end;
    lines.push_back(bytes.substr(start, end - start));
    start = next;
  }
  return lines;
}

// The new text of the file: the old lines copied in order, the entries named
// key in the section replaced (or dropped for an empty value), and a missing
// entry added after the last content line of the section, or a missing
// section added at the end.  Blank and comment lines are held back and
// written only before the next content line, which is what puts an added
// entry before the blank lines that separate its section from the next.
std::string RewriteIniText(const std::string& old, const std::string& section,
                           const std::string& key, const std::string& value) {
  std::string out;
  std::vector<const std::string*> held;
  bool inSection = false;
  bool written = false;
  auto writeLine = [&out](const std::string& line) { out += line + "\r\n"; };
  auto writePendingEntry = [&] {
    if (!written && !section.empty() && !key.empty() && !value.empty()) {
      if (!inSection) writeLine("[" + section + "]");
      writeLine(key + "=" + value);
    }
    written = true;
  };

  const std::vector<std::string> lines = SplitLines(old);
  for (const std::string& original : lines) {
    const std::string content = Trim(CutComment(original));
    if (content.empty()) {
      held.push_back(&original);
      continue;
    }
    std::string line = original;
    bool skip = false;
    if (!inSection) {
      inSection = content[0] == '[' && SameName(SectionName(content), section);
    } else if (content[0] == '[') {
      // A header ends the section, even one of the same name.
      writePendingEntry();
      inSection = false;
    } else if (const std::size_t equals = content.find('=');
               equals != std::string::npos && SameName(content.substr(0, equals), key)) {
      line = original.substr(0, original.find('=') + 1) + value;
      written = true;
      skip = value.empty();
    }
    for (const std::string* blank : held) writeLine(*blank);
    held.clear();
    if (!skip) writeLine(line);
  }
  writePendingEntry();
  for (const std::string* blank : held) writeLine(*blank);
  return out;
}

// An exclusive lock of F's directory, taken for as long as the object lives
// when it can be had within kLockWaitMs.  Our writers serialise on it, held
// from the reading of F to the rename, so that no update of another writer
// is lost.  The lock cannot be on F itself: the rename replaces F's inode,
// and a writer waiting on the old one would then copy a file that is gone.
// A lock file beside F would stay behind in the suite's directories; the
// directory is always there and is never replaced.  Anyone who can read the
// directory can hold the lock, so the wait is bounded: after it the rewrite
// goes on unlocked, still atomic.  The lock ends with the process.
class DirectoryLock {
 public:
  explicit DirectoryLock(const std::string& dir) {
    Files& files = hostFiles();
    if (files.Open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0, fd_) != 0) {
      fd_ = -1;
      return;
    }
    for (int waited = 0; files.Lock(fd_, LOCK_EX | LOCK_NB) == EWOULDBLOCK; waited += kLockPauseMs) {
      if (waited >= kLockWaitMs) break;
      hostClock().Pause(kLockPauseMs);  // a termination signal ends the wait
    }
  }
  ~DirectoryLock() {
    if (fd_ >= 0) hostFiles().Close(fd_);
  }
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

 private:
  int fd_ = -1;
};

// One attempt at replacing F with its rewritten copy.  On failure F is as it
// was and no temporary file is left.
FileError TryRewrite(const std::string& path, const std::string& section, const std::string& key,
                     const std::string& value) {
  // The file is read as it is opened, never through a link another user
  // swapped in after a look at its name: what it holds goes into the new
  // copy.
  std::string old;
  int mode = -1;
  if (FileError error = ReadReplaceable(path, old, mode)) return error;
  // The new copy keeps the permissions of the file it replaces.
  if (mode < 0) mode = NewFileMode();
  FileReplacement copy;
  if (FileError failed = copy.Begin(path, mode)) return failed;
  if (FileError failed = copy.Write(RewriteIniText(old, section, key, value))) return failed;
  return copy.Commit(/*durable=*/true);
}

// The value of key in section of an INI file's bytes (ReadIniValue).
std::string IniValue(const std::string& bytes, const std::string& section,
                     const std::string& key) {
  std::string value;
  bool inSection = false;
  for (const std::string& raw : SplitLines(bytes)) {
    const std::string line = TrimLeft(CutComment(raw));
    if (line.empty()) continue;
    if (!inSection) {
      inSection = line[0] == '[' && SameName(SectionName(line), section);
      continue;
    }
    if (line[0] == '[') break;  // the key is not in the section's first occurrence
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos || !SameName(line.substr(0, equals), key)) continue;
    value = line.substr(equals + 1);
    break;
  }
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
    value = value.substr(1, value.size() - 2);
  return value;
}

}  // namespace

std::string ReadIniValue(const std::string& file, const std::string& section,
                         const std::string& key) {
  std::string bytes;
  if (ReadWholeFile(HostPath(file), bytes)) return std::string();
  return IniValue(bytes, section, key);
}

std::string ReadWorkIniValue(const std::string& file, const std::string& section,
                             const std::string& key) {
  std::string path;
  if (FollowOwnLink(HostPath(file), path)) return std::string();
  std::string bytes;
  // The user's own link is followed, as for a rewrite; anything else is
  // read as the file that stands there, no link followed.
  const FileError error =
      path == HostPath(file) ? ReadWithoutLinks(path, bytes) : ReadWholeFile(path, bytes);
  return error ? std::string() : IniValue(bytes, section, key);
}

FileError WriteIniValue(const std::string& file, const std::string& section,
                        const std::string& key, const std::string& value) {
  // An entry needs a section and a key; without them the file stays as it is.
  if (Trim(section).empty() || Trim(key).empty()) return {};
  std::string path;
  if (FileError refused = FollowOwnLink(HostPath(file), path)) return refused;
  DirectoryLock lock(DirectoryOf(path));
  FileError error;
  for (int attempt = 1; attempt <= kWriteAttempts; ++attempt) {
    error = TryRewrite(path, section, key, value);
    // A refusal stays a refusal however often it is tried.
    if (!error || error.code < 0) break;
    if (attempt < kWriteAttempts) hostClock().Pause(kRetryPauseMs);
  }
  return error;
}
