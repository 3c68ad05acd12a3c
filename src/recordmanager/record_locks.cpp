#include "recordmanager/record_locks.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/host.h"
#include "platform/work_file.h"
#include "storage/btrcall.h"

namespace {
constexpr std::int64_t kFileLockByte = 0;
constexpr std::int64_t kRecordLockBase = 1;

// The lock file is shared by every operator of the record file and holds no
// data, so it may well be another user's.  It is opened only as a regular
// file and never through a symbolic link: a link planted in its place must
// not make us create or lock a file elsewhere, nor a FIFO hang the open.
// Close-on-exec: a program started from here must not keep our locks alive.
constexpr int kOpenFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

struct flock Range(short type, std::int64_t start, std::int64_t length) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = length;
  return lock;
}
}  // namespace

// Creates the lock file, or opens the one there; fd_ is set on success.
int RecordLocks::OpenLockFile(const std::string& path, const std::string& recordFilePath) {
  Files& files = hostFiles();
  readOnly_ = false;
  int error = files.Open(path, O_RDWR | O_CREAT | O_EXCL | kOpenFlags, 0600, fd_);
  if (error == 0) {
    // Whoever may write the record file may take its locks: the new lock file
    // gets the record file's permissions, whatever this user's umask.
    // A lock file others cannot take locks in would let them write unseen:
    // one that cannot be given its permissions goes again.
    struct stat record {};
    error = files.PathStatus(recordFilePath, record);
    if (error == 0) error = files.ChangeMode(fd_, record.st_mode & 0666);
    if (error != 0) {
      files.Remove(path);
      files.Close(fd_);
    }
    return error;
  }
  if (error == EEXIST) error = files.Open(path, O_RDWR | kOpenFlags, 0, fd_);
  // On read-only media nobody can take a lock; others' locks are still seen.
  readOnly_ = error == EROFS || error == EACCES;
  if (readOnly_) error = files.Open(path, O_RDONLY | kOpenFlags, 0, fd_);
  return error;
}

int RecordLocks::Open(const std::string& recordFilePath) {
  Close();
  int error = OpenLockFile(recordFilePath + "-lock", recordFilePath);
  if (error != 0) {
    fd_ = -1;
    // Nobody can have made a lock file where this user may make none:
    // there is no lock to see, and none to take.
    return readOnly_ && (error == ENOENT || error == EACCES) ? 0 : error;
  }
  struct stat lockFile {};
  error = hostFiles().Status(fd_, lockFile);
  if (error == 0 && !S_ISREG(lockFile.st_mode)) error = kRefusedNotRegular;
  if (error != 0) Close();
  return error;
}

void RecordLocks::Close() {
  if (fd_ >= 0) hostFiles().Close(fd_);  // gives up every lock of this open
  fd_ = -1;
  lockedPosition_ = 0;
}

int RecordLocks::Conflicts(short type, std::int64_t start, std::int64_t length,
                           int conflict) const {
  if (fd_ < 0) return 0;
  struct flock lock = Range(type, start, length);
  if (hostFiles().RangeLock(fd_, F_OFD_GETLK, lock) != 0) return kStatusIoError;
  return lock.l_type != F_UNLCK ? conflict : 0;
}

int RecordLocks::Set(short type, std::int64_t start, std::int64_t length, int conflict) {
  if (readOnly_) return 0;
  struct flock lock = Range(type, start, length);
  const int error = hostFiles().RangeLock(fd_, F_OFD_SETLK, lock);
  if (error == 0) return 0;
  return error == EAGAIN || error == EACCES ? conflict : kStatusIoError;
}

int RecordLocks::FileLockStatus() const {
  return Conflicts(F_RDLCK, kFileLockByte, 1, kStatusFileLocked);
}

int RecordLocks::RecordLockStatus(std::int64_t position) const {
  if (int status = FileLockStatus()) return status;
  return Conflicts(F_RDLCK, kRecordLockBase + position, 1, kStatusRecordLocked);
}

int RecordLocks::LockFile() {
  // Record locks of others stand in the way of a file lock, as the file lock
  // stands in the way of theirs.
  if (int status = Conflicts(F_WRLCK, kRecordLockBase, 0, kStatusFileLocked)) return status;
  return Set(F_WRLCK, kFileLockByte, 1, kStatusFileLocked);
}

int RecordLocks::LockRecord(std::int64_t position) {
  if (position == lockedPosition_) return 0;
  UnlockRecord();
  if (int status = FileLockStatus()) return status;
  if (int status = Set(F_WRLCK, kRecordLockBase + position, 1, kStatusRecordLocked)) {
    // The file lock taken meanwhile is what stands in the way.
    return status == kStatusRecordLocked && FileLockStatus() == kStatusFileLocked
               ? kStatusFileLocked
               : status;
  }
  lockedPosition_ = position;
  return 0;
}

void RecordLocks::UnlockRecord() {
  if (lockedPosition_ != 0) Set(F_UNLCK, kRecordLockBase + lockedPosition_, 1, 0);
  lockedPosition_ = 0;
}
