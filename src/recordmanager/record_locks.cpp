#include "recordmanager/record_locks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {
constexpr std::int64_t kFileLockByte = 0;
constexpr std::int64_t kRecordLockBase = 1;
}  // namespace

bool RecordLocks::Open(const std::string& recordFilePath) {
  Close();
  const std::string path = recordFilePath + "-lock";
  // The lock file is shared by every operator of the record file and holds no
  // data, so it may well be another user's.  It is opened only as a regular
  // file and never through a symbolic link: a link planted in its place must
  // not make us create or lock a file elsewhere, nor a FIFO hang the open.
  // Close-on-exec: a program started from here must not keep our locks alive.
  constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | kFlags, 0600);
  if (fd_ >= 0) {
    // Whoever may write the record file may take its locks: the new lock file
    // gets the record file's permissions, whatever this user's umask.
    struct stat record;
    if (::stat(recordFilePath.c_str(), &record) == 0) ::fchmod(fd_, record.st_mode & 0666);
  } else if (errno == EEXIST) {
    fd_ = ::open(path.c_str(), O_RDWR | kFlags);
  }
  // On read-only media nobody can take a lock; others' locks are still seen.
  readOnly_ = fd_ < 0 && (errno == EROFS || errno == EACCES);
  if (readOnly_) {
    fd_ = ::open(path.c_str(), O_RDONLY | kFlags);
    if (fd_ < 0) return errno == ENOENT || errno == EACCES;
  }
  struct stat lockFile;
  if (fd_ < 0 || ::fstat(fd_, &lockFile) != 0 || !S_ISREG(lockFile.st_mode)) {
    Close();
    return false;
  }
  return true;
}

void RecordLocks::Close() {
  if (fd_ >= 0) ::close(fd_);  // gives up every lock of this open
  fd_ = -1;
  lockedPosition_ = 0;
}

bool RecordLocks::Conflicts(short type, std::int64_t start, std::int64_t length) const {
  if (fd_ < 0) return false;
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = length;
  if (::fcntl(fd_, F_OFD_GETLK, &lock) != 0) return false;
  return lock.l_type != F_UNLCK;
}

bool RecordLocks::Set(short type, std::int64_t start, std::int64_t length) {
  if (readOnly_) return true;
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = length;
  return ::fcntl(fd_, F_OFD_SETLK, &lock) == 0;
}

bool RecordLocks::FileLockedByOther() const { return Conflicts(F_RDLCK, kFileLockByte, 1); }

bool RecordLocks::RecordLockedByOther(std::int64_t position) const {
  return FileLockedByOther() || Conflicts(F_RDLCK, kRecordLockBase + position, 1);
}

bool RecordLocks::LockFile() {
  // Record locks of others stand in the way of a file lock, as the file lock
  // stands in the way of theirs.
  if (Conflicts(F_WRLCK, kRecordLockBase, 0)) return false;
  return Set(F_WRLCK, kFileLockByte, 1);
}

bool RecordLocks::LockRecord(std::int64_t position) {
  if (position == lockedPosition_) return true;
  UnlockRecord();
  if (FileLockedByOther() || !Set(F_WRLCK, kRecordLockBase + position, 1)) return false;
  lockedPosition_ = position;
  return true;
}

void RecordLocks::UnlockRecord() {
  if (lockedPosition_ != 0) Set(F_UNLCK, kRecordLockBase + lockedPosition_, 1);
  lockedPosition_ = 0;
}
