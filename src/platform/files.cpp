/*
 * HostFiles passes each Files call to one POSIX call, refusing paths with NUL bytes and retrying
 * interrupted calls through Checked, and RealFiles hands out one shared instance. FaultyFiles
 * wraps another Files: each call first asks Fault, which counts calls whose path holds the watched
 * text (descriptor calls are mapped back to the path Open recorded) and returns the armed error on
 * the chosen call. Only a call that passes reaches the wrapped Files. Watch and FailAt both
 * restart the count, so a test arms FailAt after Watch.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace {

// c_str() stops at the first NUL, so such a path would reach the host as a shorter, different
// name.
bool HoldsNul(const std::string& path) { return path.find('\0') != std::string::npos; }

// The result of a call that sets errno on failure, retried while it is
// interrupted by a signal.
template <typename Call>
int Checked(Call call) {
  // Any non-negative result counts as success, so one helper serves calls that return 0, a
  // descriptor or a byte count; the lambda stores that result in the caller's variable as it goes.
  for (;;) {
    if (call() >= 0) return 0;
    if (errno != EINTR) return errno;
  }
}

}  // namespace

int HostFiles::Open(const std::string& path, int flags, int mode, int& fd) {
  if (HoldsNul(path)) return EINVAL;
  return Checked([&] { return fd = ::open(path.c_str(), flags, mode); });
}

int HostFiles::Close(int fd) {
  // A close interrupted by a signal has closed the descriptor all the same.
  if (::close(fd) == 0 || errno == EINTR) return 0;
  return errno;
}

int HostFiles::ReadAt(int fd, std::int64_t offset, char* bytes, std::size_t length,
                      std::size_t& done) {
  ssize_t n = 0;
  const int error = Checked([&] { return n = ::pread(fd, bytes, length, offset); });
  // Whenever an error is returned, done is reported as 0.
  done = error == 0 ? static_cast<std::size_t>(n) : 0;
  return error;
}

int HostFiles::WriteAt(int fd, std::int64_t offset, const char* bytes, std::size_t length,
                       std::size_t& done) {
  ssize_t n = 0;
  int error = Checked([&] { return n = ::pwrite(fd, bytes, length, offset); });
  // A write that takes nothing while there is something to write would be
  // retried for ever: the disk is full.
  if (error == 0 && n == 0 && length > 0) error = ENOSPC;
  done = error == 0 ? static_cast<std::size_t>(n) : 0;
  return error;
}

int HostFiles::Truncate(int fd, std::int64_t length) {
  return Checked([&] { return ::ftruncate(fd, length); });
}

int HostFiles::Sync(int fd) {
  return Checked([&] { return ::fsync(fd); });
}

int HostFiles::ChangeMode(int fd, int mode) {
  return Checked([&] { return ::fchmod(fd, static_cast<mode_t>(mode)); });
}

int HostFiles::Status(int fd, struct stat& st) {
  return Checked([&] { return ::fstat(fd, &st); });
}

int HostFiles::PathStatus(const std::string& path, struct stat& st) {
  if (HoldsNul(path)) return EINVAL;
  return Checked([&] { return ::lstat(path.c_str(), &st); });
}

int HostFiles::Rename(const std::string& from, const std::string& to) {
  if (HoldsNul(from) || HoldsNul(to)) return EINVAL;
  return Checked([&] { return ::rename(from.c_str(), to.c_str()); });
}

int HostFiles::Link(const std::string& from, const std::string& to) {
  if (HoldsNul(from) || HoldsNul(to)) return EINVAL;
  return Checked([&] { return ::link(from.c_str(), to.c_str()); });
}

int HostFiles::Remove(const std::string& path) {
  if (HoldsNul(path)) return EINVAL;
  return Checked([&] { return ::unlink(path.c_str()); });
}

int HostFiles::Lock(int fd, int operation) {
  // A wait for the lock is not retried when a signal interrupts it: the
  // caller decides whether to wait on.
  return ::flock(fd, operation) == 0 ? 0 : errno;
}

int HostFiles::RangeLock(int fd, int command, struct flock& lock) {
  return Checked([&] { return ::fcntl(fd, command, &lock); });
}

// Built on first use, then shared by every caller.
Files& RealFiles() {
  static HostFiles files;
  return files;
}

// Leaves failAt_ armed, so a failure set before Watch now counts among the newly watched calls.
void FaultyFiles::Watch(const std::string& pathPart, const std::string& call) {
  watched_ = pathPart;
  watchedCall_ = call;
  calls_ = 0;
  failures_ = 0;
  kinds_.clear();
}

void FaultyFiles::FailAt(long n, int error, bool persistent) {
  calls_ = 0;
  failures_ = 0;
  kinds_.clear();
  failAt_ = n;
  error_ = error;
  persistent_ = persistent;
}

// Counts and per-kind tallies go on; only the armed failure is dropped.
void FaultyFiles::Heal() { failAt_ = 0; }

int FaultyFiles::Fault(const char* call, const std::string& path) {
  // An empty watched text is found in every path, so then every call counts.
  if (path.find(watched_) == std::string::npos) return 0;
  if (!watchedCall_.empty() && watchedCall_ != call) return 0;
  ++calls_;
  ++kinds_[call];
  // With FailAt(3, ENOSPC), calls 1 and 2 pass, call 3 fails and calls from 4 on pass; with
  // persistent, calls 3, 4, 5 and on all fail. A failAt_ of 0 disarms.
  if (failAt_ == 0 || calls_ < failAt_ || (calls_ > failAt_ && !persistent_)) return 0;
  ++failures_;
  return error_;
}

int FaultyFiles::Fault(const char* call, int fd) {
  // A descriptor not opened through this object counts under an empty path, which matches only
  // when the watched text is empty.
  const auto found = openPaths_.find(fd);
  return Fault(call, found == openPaths_.end() ? std::string() : found->second);
}

int FaultyFiles::Inject(const char* call, const std::string& path) { return Fault(call, path); }

int FaultyFiles::Open(const std::string& path, int flags, int mode, int& fd) {
  if (const int error = Fault("open", path)) return error;
  const int error = next_.Open(path, flags, mode, fd);
  // Recorded only on success; when the fault fires, fd is left untouched.
  if (error == 0) openPaths_[fd] = path;
  return error;
}

int FaultyFiles::Close(int fd) {
  const int fault = Fault("close", fd);
  // A failed close has still closed the descriptor, as the host's does.
  const int error = next_.Close(fd);
  // The entry goes whether the close failed or not, as the descriptor is gone either way.
  openPaths_.erase(fd);
  // An injected fault wins over the host's own result.
  return fault != 0 ? fault : error;
}

int FaultyFiles::ReadAt(int fd, std::int64_t offset, char* bytes, std::size_t length,
                        std::size_t& done) {
  if (const int error = Fault("read", fd)) return error;
  return next_.ReadAt(fd, offset, bytes, length, done);
}

int FaultyFiles::WriteAt(int fd, std::int64_t offset, const char* bytes, std::size_t length,
                         std::size_t& done) {
  if (const int error = Fault("write", fd)) return error;
  return next_.WriteAt(fd, offset, bytes, length, done);
}

int FaultyFiles::Truncate(int fd, std::int64_t length) {
  if (const int error = Fault("truncate", fd)) return error;
  return next_.Truncate(fd, length);
}

int FaultyFiles::Sync(int fd) {
  if (const int error = Fault("sync", fd)) return error;
  return next_.Sync(fd);
}

int FaultyFiles::ChangeMode(int fd, int mode) {
  if (const int error = Fault("chmod", fd)) return error;
  return next_.ChangeMode(fd, mode);
}

int FaultyFiles::Status(int fd, struct stat& st) {
  if (const int error = Fault("stat", fd)) return error;
  return next_.Status(fd, st);
}

int FaultyFiles::PathStatus(const std::string& path, struct stat& st) {
  if (const int error = Fault("stat", path)) return error;
  return next_.PathStatus(path, st);
}

int FaultyFiles::Rename(const std::string& from, const std::string& to) {
  // Both names are joined by a line end, so a watched text in either name counts the call.
  if (const int error = Fault("rename", from + "\n" + to)) return error;
  return next_.Rename(from, to);
}

int FaultyFiles::Remove(const std::string& path) {
  if (const int error = Fault("remove", path)) return error;
  return next_.Remove(path);
}

int FaultyFiles::Lock(int fd, int operation) {
  if (const int error = Fault("lock", fd)) return error;
  return next_.Lock(fd, operation);
}

int FaultyFiles::Link(const std::string& from, const std::string& to) {
  if (const int error = Fault("link", from + "\n" + to)) return error;
  return next_.Link(from, to);
}

int FaultyFiles::RangeLock(int fd, int command, struct flock& lock) {
  // Counted under the same kind as Lock, so watching "lock" covers both.
  if (const int error = Fault("lock", fd)) return error;
  return next_.RangeLock(fd, command, lock);
}
