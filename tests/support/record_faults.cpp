/*
 * Runs fault-injection walks over the record files. ScopedRecordFaults points the record I/O fault
 * hook at a FaultyFiles for its lifetime. WalkFaults reruns an operation, failing its nth watched
 * call for n = 1, 2 and so on and checking each result, until a run meets no fault. Summary
 * condenses the walk into one line, and IntegrityProblems runs SQLite's integrity check on a file.
 */
#include "support/record_faults.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cerrno>
#include <iostream>

#include "recordmanager/record_vfs.h"

namespace {

// A walk longer than this never ends: the operation's calls are not the
// same from one run to the next.
constexpr long kMostCalls = 5000;

}  // namespace

ScopedRecordFaults::ScopedRecordFaults(FaultyFiles& files) {
  // The lambda keeps a reference, so files must outlive this object.
  SetRecordIoFaults(
      [&files](const char* call, const std::string& path) { return files.Inject(call, path); });
}

ScopedRecordFaults::~ScopedRecordFaults() { SetRecordIoFaults(nullptr); }

std::vector<FaultKind> RecordFaultKinds() {
  return {
      {"EIO once", EIO, false},
      {"ENOSPC from then on", ENOSPC, true},
      {"locks held elsewhere from then on", EAGAIN, true, "lock"},
  };
}

std::string FaultWalk::Summary(const std::string& operation, const FaultKind& kind) const {
  std::string line = operation + ", " + kind.name + ": " + std::to_string(calls) + " calls (";
  const char* separator = "";
  for (const auto& [call, count] : callsByKind) {
    line += separator + call + " " + std::to_string(count);
    separator = ", ";
  }
  line += ") each failed in turn; statuses";
  for (const auto& [status, count] : statuses)
    line += " " + std::to_string(status) + "x" + std::to_string(count);
  return line + "; files checked after each";
}

FaultWalk WalkFaults(FaultyFiles& files, const std::string& watched, const FaultKind& kind,
                     const FaultedOperation& op) {
  FaultWalk walk;
  // For example, an operation making 3 watched calls runs 4 times, and the fourth run, failing
  // call 4, meets nothing and ends the walk.
  for (long n = 1; n <= kMostCalls; ++n) {
    // Healing before prepare lets the setup run with no fault in place.
    files.Heal();
    op.prepare();
    files.Watch(watched, kind.call);
    files.FailAt(n, kind.error, kind.persistent);
    const int status = op.run();
    // A run that never reached its nth call met no fault, so every call the operation makes has
    // now been failed once.
    const bool met = files.failures() > 0;
    const long calls = files.calls();
    const std::map<std::string, long> byKind = files.callsByKind();
    // Healing again before check keeps the check's own file access from being faulted.
    files.Heal();
    ++walk.statuses[status];
    {
      SCOPED_TRACE(testing::Message() << op.name << ", " << kind.name << ", call " << n
                                      << " failed (status " << status << ")");
      op.check(status);
    }
    if (!met) {
      walk.calls = calls;
      walk.callsByKind = byKind;
      EXPECT_EQ(status, 0) << op.name << " with no fault";
      std::cout << "[ faults   ] " << walk.Summary(op.name, kind) << std::endl;
      return walk;
    }
  }
  ADD_FAILURE() << op.name << ": more than " << kMostCalls << " calls";
  return walk;
}

std::string IntegrityProblems(const std::string& path) {
  sqlite3* db = nullptr;
  std::string problems;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    problems = sqlite3_errmsg(db);
  } else {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW) {
      const char* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
      // integrity_check returns a single row "ok" for a sound file, otherwise one row per problem.
      if (text != nullptr && std::string(text) != "ok") problems += std::string(text) + "\n";
    }
    if (sqlite3_finalize(statement) != SQLITE_OK) problems += sqlite3_errmsg(db);
  }
  sqlite3_close(db);
  return problems;
}
