// The file system SQLite reaches record files through: the host's own (the
// unix VFS), wrapped.
//
// Every file SQLite opens for a record file (the database, its -journal,
// -wal and -shm) is opened through the host's files, only as a regular
// file: never through a symbolic link, never blocking on a FIFO or a device
// (O_NOFOLLOW and O_NONBLOCK, then a check of what was opened).  Anything
// else in a companion's place makes the open fail, so the record file
// cannot be opened (status 2) rather than being read from a file elsewhere
// or hanging.  A directory is opened only to sync it after a file was made
// in it.  SQLite's own pauses (while another process rebuilds a journal's
// index) go through the host's clock and end at a termination signal.
//
// For tests, every read, write, sync, truncate, lock, size and removal that
// SQLite makes on a file can be failed with a chosen errno, as a full disk, a
// failing disk or a lock held elsewhere fails it (SetRecordIoFaults); the
// opens and closes go through the host's files, where FaultyFiles fails them.
//
// The state here (the VFS, registered once, and the fault hook) is
// process-wide.
#ifndef RECORDMANAGER_RECORD_VFS_H_
#define RECORDMANAGER_RECORD_VFS_H_

#include <functional>
#include <string>

// The name of the VFS to open record files with; registers it on first use.
const char* RecordVfsName();

// What a test fails SQLite's calls with: called before each counted call
// with its kind ("read", "write", "sync", "truncate", "lock", "map", "stat",
// "remove") and the file's path; returns 0 to let the call go on, or the
// errno value it fails with.  An empty hook lets every call go on.
using RecordIoFaults = std::function<int(const char* call, const std::string& path)>;
void SetRecordIoFaults(RecordIoFaults faults);

#endif  // RECORDMANAGER_RECORD_VFS_H_
