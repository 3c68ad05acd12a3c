#include "recordmanager/busy_wait.h"

#include <sqlite3.h>

#include <utility>

#include "platform/host.h"
#include "platform/termination.h"

namespace {

struct Notice {
  std::function<void()> show;
  std::function<void()> hide;
};

Notice& WaitNotice() {
  static Notice notice;
  return notice;
}

}  // namespace

void SetRecordWaitNotice(std::function<void()> show, std::function<void()> hide) {
  WaitNotice() = Notice{std::move(show), std::move(hide)};
}

void BusyWait::Attach(sqlite3* db) { sqlite3_busy_handler(db, Handler, this); }

void BusyWait::Done() {
  if (!shown_) return;
  shown_ = false;
  if (WaitNotice().hide) WaitNotice().hide();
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
    if (WaitNotice().show) WaitNotice().show();
  }
  clock.PauseInCall(kPauseMs);
  return 1;
}
