#include "forms/browse_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "platform/paths.h"
#include "startup/session.h"

namespace {

// Positions are 32-bit in the file: nothing is kept beyond the last one.
constexpr std::int64_t kLastPosition = std::numeric_limits<std::int32_t>::max();

std::string CachePath() { return HostPath(session.workDir + "Browse.tmp"); }

void PutLe(std::string& bytes, std::uint32_t value, int size) {
  for (int i = 0; i < size; ++i) {
    bytes += static_cast<char>(value & 0xFF);
    value >>= 8;
  }
}

std::uint32_t GetLe(const char* bytes, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = value * 256 + static_cast<unsigned char>(bytes[i]);
  return value;
}

// The file operations of the cache.  The file is only ever the user's own
// regular file, reached without following a link.

int CreateEmpty(const std::string& path) {
  // Whatever holds the name goes first; a link is removed, not followed.
  // Should anything take the name again before the create, the create fails.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return -1;
  return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

int OpenOwn(const std::string& path, struct stat& st) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool ReadAt(int fd, std::int64_t position, char* bytes, std::size_t length) {
  std::size_t done = 0;
  while (done < length) {
    const ssize_t n = ::pread(fd, bytes + done, length - done,
                              static_cast<off_t>(position - 1 + static_cast<std::int64_t>(done)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool WriteAt(int fd, std::int64_t position, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                               static_cast<off_t>(position - 1 + static_cast<std::int64_t>(done)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Deletes the file at path when it is still the one open as (device, inode).
void RemoveIfSame(const std::string& path, std::uint64_t device, std::uint64_t inode) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && st.st_dev == device && st.st_ino == inode)
    ::unlink(path.c_str());
}

}  // namespace

std::string EncodeBrowseEntry(const BrowseEntry& entry) {
  const std::size_t length = std::min(entry.line.size(), kBrowseLineLimit);
  std::string bytes;
  bytes.reserve(kBrowseHeaderLength + length);
  PutLe(bytes, static_cast<std::uint32_t>(entry.backLink), 4);
  PutLe(bytes, static_cast<std::uint32_t>(entry.recordPosition), 4);
  PutLe(bytes, static_cast<std::uint32_t>(length), 2);
  bytes.append(entry.line, 0, length);
  return bytes;
}

bool BrowseCache::Create() {
  CloseAndDelete();
  fd_ = CreateEmpty(CachePath());
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
    CloseAndDelete();
    return false;
  }
  device_ = st.st_dev;
  inode_ = st.st_ino;
  writable_ = true;
  return true;
}

void BrowseCache::OpenFound() {
  CloseAndDelete();
  struct stat st {};
  fd_ = OpenOwn(CachePath(), st);
  if (fd_ < 0) return;
  device_ = st.st_dev;
  inode_ = st.st_ino;
  end_ = 1 + std::min<std::int64_t>(st.st_size, kLastPosition);
}

void BrowseCache::CloseAndDelete() {
  if (fd_ >= 0) {
    RemoveIfSame(CachePath(), device_, inode_);
    ::close(fd_);
  }
  fd_ = -1;
  end_ = 1;
  writable_ = false;
}

bool BrowseCache::Read(std::int64_t position, BrowseEntry& entry) {
  char header[kBrowseHeaderLength];
  if (fd_ >= 0 && position >= 1 && position + kBrowseHeaderLength <= end_ &&
      ReadAt(fd_, position, header, sizeof header)) {
    const auto length = static_cast<std::int16_t>(GetLe(header + 8, 2));
    if (length >= 0 && position + kBrowseHeaderLength + length <= end_) {
      std::string line(static_cast<std::size_t>(length), '\0');
      if (ReadAt(fd_, position + kBrowseHeaderLength, line.data(), line.size())) {
        entry.backLink = static_cast<std::int32_t>(GetLe(header, 4));
        entry.recordPosition = static_cast<std::int32_t>(GetLe(header + 4, 4));
        entry.line = std::move(line);
        return true;
      }
    }
  }
  // What follows cannot be trusted: the cache ends here.
  if (position >= 1 && position < end_) end_ = position;
  return false;
}

std::int32_t BrowseCache::BackLink(std::int64_t position, const BrowseEntry& entry) {
  const std::int64_t back = entry.backLink;
  char header[kBrowseHeaderLength];
  if (fd_ < 0 || back < 1 || back + kBrowseHeaderLength > position ||
      !ReadAt(fd_, back, header, sizeof header))
    return 0;
  const auto length = static_cast<std::int16_t>(GetLe(header + 8, 2));
  return back + kBrowseHeaderLength + length == position ? entry.backLink : 0;
}

bool BrowseCache::Append(const BrowseEntry& entry) {
  const std::string bytes = EncodeBrowseEntry(entry);
  if (!writable_ || end_ - 1 + static_cast<std::int64_t>(bytes.size()) > kLastPosition ||
      !WriteAt(fd_, end_, bytes)) {
    writable_ = false;
    return false;
  }
  end_ += static_cast<std::int64_t>(bytes.size());
  return true;
}
