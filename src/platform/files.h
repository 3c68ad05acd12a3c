// The host's files, behind one small interface.  Everything the program and
// its tools do to a file (open, read, write, sync, rename, link, remove,
// lock) goes through host().files, the record manager's lock files and the
// files SQLite opens for it included, so that a test can make any one call fail the way a
// full disk, a failing disk or a read-only mount makes it fail (FaultyFiles).
// The safe work-file operations built on these calls are in
// platform/work_file.h; code outside src/platform uses those.
//
// Every operation is one host call.  It returns 0, or the errno value of its
// failure (an interrupted call is retried, never reported).  Paths are host
// paths (HostPath); a path holding a NUL byte names no file and is refused
// with EINVAL.
#ifndef PLATFORM_FILES_H_
#define PLATFORM_FILES_H_

#include <fcntl.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

class Files {
 public:
  virtual ~Files() = default;
  // open(2): the new descriptor in fd.
  virtual int Open(const std::string& path, int flags, int mode, int& fd) = 0;
  virtual int Close(int fd) = 0;
  // Reads or writes up to length bytes at offset; done is how many (a read
  // gives 0 at the end of the file).
  virtual int ReadAt(int fd, std::int64_t offset, char* bytes, std::size_t length,
                     std::size_t& done) = 0;
  virtual int WriteAt(int fd, std::int64_t offset, const char* bytes, std::size_t length,
                      std::size_t& done) = 0;
  virtual int Truncate(int fd, std::int64_t length) = 0;
  virtual int Sync(int fd) = 0;
  virtual int ChangeMode(int fd, int mode) = 0;
  // fstat(2) of an open file; lstat(2) of a path (a symbolic link itself).
  virtual int Status(int fd, struct stat& st) = 0;
  virtual int PathStatus(const std::string& path, struct stat& st) = 0;
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  // link(2): a new name to for the file from, never following a symbolic
  // link at from; EEXIST when to exists.
  virtual int Link(const std::string& from, const std::string& to) = 0;
  virtual int Remove(const std::string& path) = 0;
  // flock(2): LOCK_EX, LOCK_SH or LOCK_UN, with LOCK_NB to try only.
  virtual int Lock(int fd, int operation) = 0;
  // A byte-range lock of the open file description, without waiting:
  // command F_OFD_SETLK takes or gives up lock (EAGAIN when another holds a
  // conflicting one), F_OFD_GETLK sets lock.l_type to F_UNLCK when nothing
  // stands in its way, else describes a lock that does.
  virtual int RangeLock(int fd, int command, struct flock& lock) = 0;
};

// The host's own files.
class HostFiles : public Files {
 public:
  int Open(const std::string& path, int flags, int mode, int& fd) override;
  int Close(int fd) override;
  int ReadAt(int fd, std::int64_t offset, char* bytes, std::size_t length,
             std::size_t& done) override;
  int WriteAt(int fd, std::int64_t offset, const char* bytes, std::size_t length,
              std::size_t& done) override;
  int Truncate(int fd, std::int64_t length) override;
  int Sync(int fd) override;
  int ChangeMode(int fd, int mode) override;
  int Status(int fd, struct stat& st) override;
  int PathStatus(const std::string& path, struct stat& st) override;
  int Rename(const std::string& from, const std::string& to) override;
  int Link(const std::string& from, const std::string& to) override;
  int Remove(const std::string& path) override;
  int Lock(int fd, int operation) override;
  int RangeLock(int fd, int command, struct flock& lock) override;
};

// The tests' files: every call goes on to other Files (the host's), except
// the failures a test asks for, as SQLite's test file system fails them.
// Calls are counted from the last FailAt or Watch; only calls on a path that
// holds the watched text count (a descriptor's calls count for the path it
// was opened with), and, when a kind of call is watched, only calls of that
// kind.  A call that fails does not reach the other Files.
//
//   files.Watch("vuzovara");          // count the print file's calls only
//   files.FailAt(3, ENOSPC);          // its third call fails, once
//   files.FailAt(3, EIO, true);       // its third call and all later ones
class FaultyFiles : public Files {
 public:
  explicit FaultyFiles(Files& next) : next_(next) {}

  // call: "open", "close", "read", "write", "truncate", "sync", "chmod",
  // "stat", "rename", "link", "remove", "lock" (or another kind that Inject
  // is given); empty for every kind.
  void Watch(const std::string& pathPart, const std::string& call = "");
  // The nth counted call from now (1: the next) fails with error; with
  // persistent, every counted call after it fails too.
  void FailAt(long n, int error, bool persistent = false);
  // No more failures; the count goes on.
  void Heal();
  // Counted calls since the last FailAt or Watch, and how many failed.
  long calls() const { return calls_; }
  long failures() const { return failures_; }

  int Open(const std::string& path, int flags, int mode, int& fd) override;
  int Close(int fd) override;
  int ReadAt(int fd, std::int64_t offset, char* bytes, std::size_t length,
             std::size_t& done) override;
  int WriteAt(int fd, std::int64_t offset, const char* bytes, std::size_t length,
              std::size_t& done) override;
  int Truncate(int fd, std::int64_t length) override;
  int Sync(int fd) override;
  int ChangeMode(int fd, int mode) override;
  int Status(int fd, struct stat& st) override;
  int PathStatus(const std::string& path, struct stat& st) override;
  int Rename(const std::string& from, const std::string& to) override;
  int Link(const std::string& from, const std::string& to) override;
  int Remove(const std::string& path) override;
  int Lock(int fd, int operation) override;
  int RangeLock(int fd, int command, struct flock& lock) override;

  // A call made on a file through another way than these Files (SQLite's
  // reads, writes, syncs and locks of a record file), counted and failed
  // exactly as these calls are: the error it is to fail with, or 0.
  int Inject(const char* call, const std::string& path);
  // How many counted calls of each kind ("open", "read", "lock", ...) there
  // were since the last FailAt or Watch.
  const std::map<std::string, long>& callsByKind() const { return kinds_; }

 private:
  // The error the call on path fails with, or 0 when it goes on.
  int Fault(const char* call, const std::string& path);
  int Fault(const char* call, int fd);

  Files& next_;
  std::string watched_;
  std::string watchedCall_;
  std::map<int, std::string> openPaths_;
  long calls_ = 0;
  long failures_ = 0;
  std::map<std::string, long> kinds_;
  long failAt_ = 0;  // 0: none
  int error_ = 0;
  bool persistent_ = false;
};

// The host's files as a process-wide object: what host().files names when
// nothing else was installed (the tools).
Files& RealFiles();

#endif  // PLATFORM_FILES_H_
