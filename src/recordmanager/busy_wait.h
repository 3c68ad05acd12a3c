// Waiting for another holder of an SQLite record file.  A connection that is
// writing, or a program that holds the file exclusively, makes a call of this
// one wait.  The wait goes in short pauses on the host's clock; once it has
// lasted a moment the operator is shown why the screen stands still (the
// storage's wait hooks begin and end, record_storage.h); it is given up after
// a few seconds, the call then reporting the file locked (85), and at once
// when a termination signal arrives.  Nothing is asked of the operator from
// inside SQLite (the hook abandon is not called): the program must not end
// there, and the record layer's own wait for the lock, which follows, is the
// one the operator may give up.
//
// A BusyWait belongs to one open record file.
#ifndef RECORDMANAGER_BUSY_WAIT_H_
#define RECORDMANAGER_BUSY_WAIT_H_

#include <cstdint>

struct sqlite3;

class BusyWait {
 public:
  // How long a call waits for another holder before it gives up, and after
  // how long the operator is told.
  static constexpr int kLimitMs = 5000;
  static constexpr int kNoticeMs = 500;
  static constexpr int kPauseMs = 50;

  // Makes this the busy handler of the connection.
  void Attach(sqlite3* db);
  // The call that may have waited is over: the notice, when shown, goes.
  void Done();

 private:
  static int Handler(void* wait, int count);

  std::int64_t started_ = 0;
  bool shown_ = false;
};

#endif  // RECORDMANAGER_BUSY_WAIT_H_
