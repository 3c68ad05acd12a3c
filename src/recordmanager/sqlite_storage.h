// A record file as an SQLite database: the creation specification in table
// "spec", the records in table "records" (position = row id, the record
// bytes, and one column per key holding the key's collation form, each with
// an index).  WAL journal, so readers never wait for a writer.  Locks are
// byte-range locks on the lock file beside it (RecordLocks).
//
// The file and its companions are opened only as regular files, never
// through a link (the record files' VFS, record_vfs.h); a file is created
// only in a directory that passes CheckRecordDirectory.  Every host call
// goes through the host's files.  A call that meets another holder of the
// file waits a while (BusyWait), then reports it locked (85).
#ifndef RECORDMANAGER_SQLITE_STORAGE_H_
#define RECORDMANAGER_SQLITE_STORAGE_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "recordmanager/busy_wait.h"
#include "recordmanager/record_locks.h"
#include "recordmanager/record_storage.h"

struct sqlite3;
struct sqlite3_stmt;

class SqliteStorage : public RecordStorage {
 public:
  SqliteStorage() = default;
  ~SqliteStorage() override;
  SqliteStorage(const SqliteStorage&) = delete;
  SqliteStorage& operator=(const SqliteStorage&) = delete;

  // Creates the file from spec, atomically: it appears complete or not at
  // all.  Without replace an existing file is kept (status 59); a directory
  // that others may write without the sticky bit is refused (90).
  static int Create(const std::string& path, const RecordSpec& spec, bool replace);

  // Opens an existing file and its lock file: 0, 12 when it is missing, 85
  // when another holds it too long to be read, 2 when it is not a record
  // file (a link, a FIFO, ...), cannot be read, or is damaged: no single
  // creation specification, record columns other than those it implies, or
  // a key without its index.
  int Open(const std::string& path);

  const RecordSpec& spec() const override { return spec_; }
  const std::string& identity() const override { return identity_; }
  int readAheadRows() const override { return 1024; }
  int Find(Seek seek, int key, const std::string& collated, std::int64_t position, int limit,
           std::vector<StoredRecord>& rows) override;
  int Read(std::int64_t position, StoredRecord& row, bool& found) override;
  int Insert(const std::string& record, const std::vector<std::string>& keys,
             std::int64_t& position) override;
  int Update(std::int64_t position, const std::string& record,
             const std::vector<std::string>& keys, bool& found) override;
  int Delete(std::int64_t position, bool& found) override;
  int Count(std::int64_t& count) override;
  int Transaction(TransactionStep step) override;

  int FileLockStatus() override;
  int RecordLockStatus(std::int64_t position) override;
  int LockFile() override;
  int LockRecord(std::int64_t position) override;
  void UnlockRecord() override { locks_.UnlockRecord(); }

 private:
  static int Publish(const std::string& temporary, const std::string& path, bool replace);
  static void RemoveTemporary(const std::string& path);
  int Connect(const std::string& path);
  int ReadSpec(const std::string& path);
  // The statement prepared as id, or nullptr when there is none yet.
  sqlite3_stmt* Prepared(int id) const;
  sqlite3_stmt* Prepare(int id, const std::string& sql);
  void BindKeys(sqlite3_stmt* statement, const std::vector<std::string>& keys, int first);
  int Fetch(sqlite3_stmt* statement, int key, const std::string& collated, std::int64_t position,
            int limit, std::vector<StoredRecord>& rows, std::size_t& count);
  bool ReadRow(sqlite3_stmt* statement, StoredRecord& row);
  static bool ReadKey(sqlite3_stmt* statement, int column, std::string& key);
  int CheckLayout();
  int Finish(sqlite3_stmt* statement, int result);
  void EnlargeCacheForScatteredWalk(const std::vector<StoredRecord>& rows, std::size_t count);

  sqlite3* db_ = nullptr;
  RecordSpec spec_;
  std::string identity_;
  RecordLocks locks_;
  BusyWait busy_;
  std::map<int, sqlite3_stmt*> statements_;
  bool largeCache_ = false;  // whether the page cache was made larger for a scattered walk
};

#endif  // RECORDMANAGER_SQLITE_STORAGE_H_
