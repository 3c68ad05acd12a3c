#include "platform/session_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host.h"
#include "platform/termination.h"
#include "platform/work_directory.h"

namespace {

constexpr int kOpenFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
// Everyone's sessions must be able to open it to take the lock; in a
// group's work directory, the group's.
constexpr int kLockFileMode = 0644;
// A session that ends between our open and our lock removes the file; the
// open is then made again, a few times at most.
constexpr int kTakeTries = 5;

// The path made absolute, so that the same file is released whatever the
// current directory has become meanwhile.
std::string Absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char* cwd = ::getcwd(nullptr, 0);
  if (cwd == nullptr) return path;
  std::string absolute = std::string(cwd) + "/" + path;
  ::free(cwd);
  return absolute;
}

// Opens the lock file, making it when it is missing.
int OpenLockFile(const std::string& path, int& fd) {
  Files& files = hostFiles();
  int error = files.Open(path, kOpenFlags, 0, fd);
  if (error == EACCES) {
    // One that no session of ours made (they are readable by all): it goes,
    // when it may, and is made anew; else it is no lock of ours to take.
    if (files.Remove(path) != 0) return kRefusedOtherOwner;
    error = ENOENT;
  }
  if (error == ENOENT) {
    DirectorySharing sharing;
    error = SharingOfDirectory(DirectoryOf(path), sharing);
    const int mode = NewWorkFileMode(sharing, kLockFileMode);
    if (error == 0) error = files.Open(path, kOpenFlags | O_CREAT | O_EXCL, mode, fd);
    if (error == 0) files.ChangeMode(fd, mode);  // whatever the umask
    if (error == EEXIST) error = files.Open(path, kOpenFlags, 0, fd);
  }
  return error == ELOOP ? kRefusedSymbolicLink : error;
}

}  // namespace

FileError SessionLock::Take(const std::string& path, bool& heldByOther) {
  Release();
  heldByOther = false;
  const std::string absolute = Absolute(path);
  Files& files = hostFiles();
  for (int i = 0; i < kTakeTries; ++i) {
    int fd = -1;
    if (const int error = OpenLockFile(absolute, fd)) return {error, absolute};
    struct stat opened {}, named {};
    int error = files.Status(fd, opened);
    if (error == 0 && S_ISDIR(opened.st_mode)) error = EISDIR;
    if (error == 0 && !S_ISREG(opened.st_mode)) error = kRefusedNotRegular;
    if (error == 0) error = files.Lock(fd, LOCK_EX | LOCK_NB);
    if (error == EWOULDBLOCK) {
      heldByOther = true;
      files.Close(fd);
      return {error, absolute};
    }
    if (error != 0) {
      files.Close(fd);
      return {error, absolute};
    }
    // Still the file of that name: a session ending meanwhile may have
    // removed the one we locked.
    if (files.PathStatus(absolute, named) == 0 && named.st_dev == opened.st_dev &&
        named.st_ino == opened.st_ino) {
      path_ = absolute;
      fd_ = fd;
      // Even a program that must be ended from its signal handler leaves no
      // claim behind.
      SetLastResortRemoval(path_);
      return {};
    }
    files.Close(fd);
  }
  return {EAGAIN, absolute};
}

void SessionLock::Release() {
  if (fd_ < 0) return;
  // Removed while still held, so that no session locks a file on its way out.
  hostFiles().Remove(path_);
  SetLastResortRemoval("");
  hostFiles().Close(fd_);
  fd_ = -1;
  path_.clear();
}
