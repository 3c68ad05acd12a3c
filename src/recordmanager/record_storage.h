// Where the record manager keeps a record file: one open file in its
// storage, and the choice of storage for an installation.
//
// Two kinds of storage answer the same interface: SQLite files (the
// default; each record file is one database beside the installation) and
// a PostgreSQL server (each record file is a table named from its path
// under the installation's root).  Both keep the record, its position and
// the collation form of each of its keys, and give the same statuses,
// positions and key order; record and file locks are seen by every process
// that uses the same file.  The record manager owns the open storages; one
// belongs to one open of a file and is used by one thread.
#ifndef RECORDMANAGER_RECORD_STORAGE_H_
#define RECORDMANAGER_RECORD_STORAGE_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "recordmanager/record_spec.h"

// A record as the file holds it: its position, its bytes and the collation
// form stored for each key.  The stored keys, not keys worked out again from
// the bytes, are the record's place in each key's order.  A record found
// along one key may hold the stored form of that key only (onlyKey); keys
// always has one entry per key, those not read empty.
struct StoredRecord {
  std::int64_t position = 0;
  std::string data;
  std::vector<std::string> keys;
  int onlyKey = -1;  // -1: every key was read

  // Exchanges two records' buffers, allocating nothing.
  void swap(StoredRecord& other) noexcept {
    std::swap(position, other.position);
    data.swap(other.data);
    keys.swap(other.keys);
    std::swap(onlyKey, other.onlyKey);
  }
};

// How Find moves along a key: to an end, to a key value, or on from a record
// (collation value and position) in either direction.
enum class Seek { kFirst, kLast, kEqual, kGreater, kGreaterOrEqual, kLess, kLessOrEqual, kNext, kPrevious };

enum class TransactionStep { kBegin, kCommit, kRollback };

class RecordStorage {
 public:
  virtual ~RecordStorage() = default;

  virtual const RecordSpec& spec() const = 0;
  // The same text for every open of one file from this process.
  virtual const std::string& identity() const = 0;

  // The most records a step in key order reads ahead in one Find, once a
  // long walk has shown itself: as many as pay for one trip to where the
  // records are.
  virtual int readAheadRows() const = 0;

  // Up to limit records of key in the order of the seek, from the collation
  // value (and position, for kNext and kPrevious); keys are compared byte by
  // byte, equal keys in position order.  The rows may hold the stored form
  // of key only.  No match leaves rows empty with status 0.
  virtual int Find(Seek seek, int key, const std::string& collated, std::int64_t position,
                   int limit, std::vector<StoredRecord>& rows) = 0;
  // The record at position, with every key; found false when there is none.
  virtual int Read(std::int64_t position, StoredRecord& row, bool& found) = 0;
  // Insert, update and delete, keys holding the record's collation form of
  // every key: 0, 5 for a duplicate in a unique key, 85 when another writer
  // holds the file too long, 2 for other errors.
  virtual int Insert(const std::string& record, const std::vector<std::string>& keys,
                     std::int64_t& position) = 0;
  virtual int Update(std::int64_t position, const std::string& record,
                     const std::vector<std::string>& keys, bool& found) = 0;
  virtual int Delete(std::int64_t position, bool& found) = 0;
  virtual int Count(std::int64_t& count) = 0;
  // Begins, commits or rolls back a transaction of this open.
  virtual int Transaction(TransactionStep step) = 0;

  // Locks.  A record lock (one at a time per open) and the file lock belong
  // to this open; another open, in this process or another, sees them until
  // they are given up, the open is closed or its process ends.
  // 0, or 85 when another holds the file lock.
  virtual int FileLockStatus() = 0;
  // 0, 84 when another holds the record's lock, 85 the file lock.
  virtual int RecordLockStatus(std::int64_t position) = 0;
  // Takes the file lock: 0, or 85 when another holds it or any record lock.
  virtual int LockFile() = 0;
  // Takes the lock of the record at position, giving up the one held
  // before: 0, 84 or 85 (and nothing held) when another stands in the way.
  virtual int LockRecord(std::int64_t position) = 0;
  virtual void UnlockRecord() = 0;
  // Every lock status may also be 2 when the storage cannot be reached.
};

// An installation's choice of storage.  server empty: SQLite files.
// Otherwise server is a libpq connection string, schema the schema of the
// installation's tables, and rootDir (host path, ending in "/") the root
// under which record file paths name tables.  A schema that does not exist
// is not made by creating a file in it (a misspelt Esquema would otherwise
// give an installation of new, empty files), unless createSchema says so.
struct StorageSettings {
  std::string server;
  std::string schema = "public";
  std::string rootDir;
  bool createSchema = false;
};

// The server as it may be shown or logged: the connection string without a
// password ("host=db dbname=orvo user=orvo").
std::string ServerDescription(const std::string& server);

// Why the last record manager call of this process failed, when the storage
// knows more than the status says.  Empty when the call succeeded or nothing
// more is known; never holds a password.
struct StorageFailure {
  std::string server;   // the server, as ServerDescription shows it, when it was the cause
  std::string text;     // what the server or SQLite said (English, one line)
  int systemError = 0;  // the system's error number for a record file that cannot be opened
};
const StorageFailure& LastStorageFailure();
// The failure in one line of English for the tools: "server host=db: ...",
// the text, or the system's reason; empty when nothing is known.
std::string StorageFailureText();
// For the record manager and the storages.
void SetStorageFailure(const StorageFailure& failure);
void ClearStorageFailure();

// The storage that later opens and creates use; files already open keep
// theirs.  SQLite files until it is set.
void SetStorageSettings(const StorageSettings& settings);
const StorageSettings& CurrentStorageSettings();

// What a call does while it waits for another session: a server that holds
// a statement back behind another session's lock (up to the server's lock
// wait, a few seconds).  begin is called once the call has waited a moment,
// so that the operator is shown why nothing moves, and end when the wait is
// over; abandon is asked meanwhile, after begin, and gives the call up (it
// then fails with status 85) when it answers true.  A termination signal
// gives the call up as well, within a second, for the program to end in
// order.  Unset hooks do nothing.  Process-wide; the program sets them once.
struct StorageWaitHooks {
  std::function<void()> begin;
  std::function<void()> end;
  std::function<bool()> abandon;
};
void SetStorageWaitHooks(StorageWaitHooks hooks);
const StorageWaitHooks& StorageWaits();

// Opens the record file at path (a host path) in the current storage: 0, 12
// when it does not exist, 2 when it is damaged or cannot be read, or
// another status for a storage that cannot be reached.
int OpenRecordStorage(const std::string& path, std::unique_ptr<RecordStorage>& storage);
// Creates the record file at path from spec, atomically; without replace an
// existing file is kept (status 59).
int CreateRecordStorage(const std::string& path, const RecordSpec& spec, bool replace);

#endif  // RECORDMANAGER_RECORD_STORAGE_H_
