// Record files under injected faults, as SQLite tests itself: every host
// call the record manager makes on a record file, its companions and its
// temporaries (through the host's files) and every read, write, sync,
// truncate, lock, size and removal SQLite makes there (through the record
// files' VFS) are counted in one sequence by the test host's FaultyFiles.
// WalkFaults fails the first of them, then the second, and so on, running an
// operation afresh each time, until the operation gets through without
// meeting the fault; after each run it checks what the operation left.
#ifndef TESTS_SUPPORT_RECORD_FAULTS_H_
#define TESTS_SUPPORT_RECORD_FAULTS_H_

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/files.h"

// Sends SQLite's calls on record files to files for the object's life.
class ScopedRecordFaults {
 public:
  explicit ScopedRecordFaults(FaultyFiles& files);
  ~ScopedRecordFaults();
  ScopedRecordFaults(const ScopedRecordFaults&) = delete;
  ScopedRecordFaults& operator=(const ScopedRecordFaults&) = delete;
};

// One operation to walk: prepare makes its fixture afresh (no fault is
// injected there), run does the operation and returns its status, check
// looks at what it left once the fault is gone (a gtest failure there
// names the call that failed).
struct FaultedOperation {
  std::string name;
  std::function<void()> prepare;
  std::function<int()> run;
  std::function<void(int status)> check;
};

// How faults are injected: the errno, whether every call after the first
// failing one fails too (a disk that stays full), and the kind of call
// failed (empty: every kind).
struct FaultKind {
  const char* name;
  int error;
  bool persistent;
  const char* call = "";
};

// What a walk saw: the calls of the run that met no fault, by kind, and how
// many runs ended with each status.
struct FaultWalk {
  long calls = 0;
  std::map<std::string, long> callsByKind;
  std::map<int, long> statuses;
  // One line for the test's output: the operation, the calls tried and the
  // statuses seen.
  std::string Summary(const std::string& operation, const FaultKind& kind) const;
};

// Walks op under faults of kind on the calls on paths that hold watched,
// and prints its summary.
FaultWalk WalkFaults(FaultyFiles& files, const std::string& watched, const FaultKind& kind,
                     const FaultedOperation& op);

// The faults the record files' walks go through.
std::vector<FaultKind> RecordFaultKinds();

// Whether SQLite finds the database at path sound (PRAGMA integrity_check);
// the problems it names otherwise.
std::string IntegrityProblems(const std::string& path);

#endif  // TESTS_SUPPORT_RECORD_FAULTS_H_
