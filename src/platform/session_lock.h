// The claim of one work directory by one session of the program.  Two
// sessions that shared a work directory would mix their work files (one
// would spool the other's listing, restore the other's screen), so a session
// takes an exclusive lock on a lock file there for its whole run, and a
// second session finds it taken.  The lock is flock(2) on the file: it ends
// with the process that holds it, so whatever file a dead session leaves
// never blocks a new one; the file is readable by everyone, so that any
// operator's session can take it, and nothing is ever written in it.  Only
// a regular file is used, never one through a symbolic link.
#ifndef PLATFORM_SESSION_LOCK_H_
#define PLATFORM_SESSION_LOCK_H_

#include <string>

#include "platform/work_file.h"

class SessionLock {
 public:
  SessionLock() = default;
  ~SessionLock() { Release(); }
  SessionLock(const SessionLock&) = delete;
  SessionLock& operator=(const SessionLock&) = delete;

  // Takes the lock file at path (a host path; made when missing), without
  // waiting.  heldByOther is set when another live session holds it; the
  // error says why it could not be taken otherwise.
  FileError Take(const std::string& path, bool& heldByOther);

  // Gives the lock up and removes its file.
  void Release();

  bool held() const { return fd_ >= 0; }

 private:
  std::string path_;
  int fd_ = -1;
};

#endif  // PLATFORM_SESSION_LOCK_H_
