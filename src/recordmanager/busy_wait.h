// Waiting for another holder of an SQLite record file.  A connection that is
// writing, or a program that holds the file exclusively, makes a call of this
// one wait.  The wait goes in short pauses on the host's clock; once it has
// lasted a moment the operator is shown why the screen stands still (the
// notice the record layer installs, in the session's language); it is given
// up after a few seconds, the call then reporting the file locked (85), and
// at once when a termination signal arrives, so that the program ends at its
// next safe point rather than inside SQLite.
//
// The notice is process-wide; a BusyWait belongs to one open record file.
#ifndef RECORDMANAGER_BUSY_WAIT_H_
#define RECORDMANAGER_BUSY_WAIT_H_

#include <cstdint>
#include <functional>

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

// What shows and hides the notice; without them a wait shows nothing.
void SetRecordWaitNotice(std::function<void()> show, std::function<void()> hide);

#endif  // RECORDMANAGER_BUSY_WAIT_H_
