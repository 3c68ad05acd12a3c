#include "recordmanager/busy_wait.h"

#include <sqlite3.h>

#include "platform/host.h"
#include "platform/termination.h"
#include "recordmanager/record_storage.h"

void BusyWait::Attach(sqlite3* db) { sqlite3_busy_handler(db, Handler, this); }

void BusyWait::Done() {
  if (!shown_) return;
  shown_ = false;
  if (StorageWaits().end) StorageWaits().end();
}

// SQLite asks, before each new try of the same call, whether to try again
// (count: the tries so far); 0 gives up with SQLITE_BUSY.
int BusyWait::Handler(void* self, int count) {
  BusyWait& wait = *static_cast<BusyWait*>(self);
  Clock& clock = hostClock();
  if (count == 0) wait.started_ = clock.Milliseconds();
  const std::int64_t waited = clock.Milliseconds() - wait.started_;
  if (TerminationSignal() != 0 || waited >= kLimitMs) return 0;
  if (!wait.shown_ && waited >= kNoticeMs) {
    wait.shown_ = true;
    if (StorageWaits().begin) StorageWaits().begin();
  }
  clock.PauseInCall(kPauseMs);
  return 1;
}
