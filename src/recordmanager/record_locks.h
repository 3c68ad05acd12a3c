// Record and file locks shared between processes: byte-range locks on a lock
// file beside the record file ("<file>-lock").  Byte 0 is the file lock; byte
// 1 + position is the lock of the record at that position.  The locks belong
// to one open of the lock file, so two opens, in one process or in two, see
// each other's locks, and every lock goes when its holder closes or dies.
// Every call reaches the lock file through the host's files.
#ifndef RECORDMANAGER_RECORD_LOCKS_H_
#define RECORDMANAGER_RECORD_LOCKS_H_

#include <cstdint>
#include <string>

class RecordLocks {
 public:
  RecordLocks() = default;
  ~RecordLocks() { Close(); }
  RecordLocks(const RecordLocks&) = delete;
  RecordLocks& operator=(const RecordLocks&) = delete;

  // Opens (creating when missing, with the record file's permissions) the
  // lock file of the record file.  Where it cannot be written, locks are
  // granted without being taken.  0, or why it cannot be used: ELOOP for a
  // symbolic link, kRefusedNotRegular (platform/work_file.h) for anything
  // but a regular file, the errno value of an open that failed.
  int Open(const std::string& recordFilePath);
  void Close();

  // Statuses: 0; 84 when another holds the record's lock; 85 when another
  // holds the file lock (or, for LockFile, any record lock); 2 when the lock
  // file cannot be asked.
  int FileLockStatus() const;
  int RecordLockStatus(std::int64_t position) const;
  // Takes the file lock.
  int LockFile();
  // Takes the single record lock at position, giving up the one held before;
  // nothing is held when it fails.
  int LockRecord(std::int64_t position);
  void UnlockRecord();

  std::int64_t lockedPosition() const { return lockedPosition_; }

 private:
  int OpenLockFile(const std::string& path, const std::string& recordFilePath);
  // 0 when nobody else holds a lock in the way of one of type on the
  // range, conflict when someone does, 2 when the lock file cannot be asked.
  int Conflicts(short type, std::int64_t start, std::int64_t length, int conflict) const;
  int Set(short type, std::int64_t start, std::int64_t length, int conflict);

  int fd_ = -1;
  bool readOnly_ = false;
  std::int64_t lockedPosition_ = 0;  // 0: no record lock held
};

#endif  // RECORDMANAGER_RECORD_LOCKS_H_
