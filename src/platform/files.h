// The host's files, behind one small interface.  Everything the program and
// its tools do to a file (open, read, write, sync, rename, remove, lock) goes
// through host().files, so that a test can make any one call fail the way a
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
  virtual int Remove(const std::string& path) = 0;
  // flock(2): LOCK_EX, LOCK_SH or LOCK_UN, with LOCK_NB to try only.
  virtual int Lock(int fd, int operation) = 0;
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
  int Remove(const std::string& path) override;
  int Lock(int fd, int operation) override;
};

// The tests' files: every call goes on to other Files (the host's), except
// the failures a test asks for, as SQLite's test file system fails them.
// Calls are counted from the last FailAt or Watch; only calls on a path that
// holds the watched text count (a descriptor's calls count for the path it
// was opened with).  A call that fails does not reach the other Files.
//
//   files.Watch("vuzovara");          // count the print file's calls only
//   files.FailAt(3, ENOSPC);          // its third call fails, once
//   files.FailAt(3, EIO, true);       // its third call and all later ones
class FaultyFiles : public Files {
 public:
  explicit FaultyFiles(Files& next) : next_(next) {}

  void Watch(const std::string& pathPart);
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
  int Remove(const std::string& path) override;
  int Lock(int fd, int operation) override;

 private:
  // The error the call on path fails with, or 0 when it goes on.
  int Fault(const std::string& path);
  int Fault(int fd);

  Files& next_;
  std::string watched_;
  std::map<int, std::string> openPaths_;
  long calls_ = 0;
  long failures_ = 0;
  long failAt_ = 0;  // 0: none
  int error_ = 0;
  bool persistent_ = false;
};

// The host's files as a process-wide object: what host().files names when
// nothing else was installed (the tools).
Files& RealFiles();

#endif  // PLATFORM_FILES_H_
