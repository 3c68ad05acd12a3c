// A record file as a table on a PostgreSQL server, reached through libpq.
//
// The table is named from the record file's path under the installation's
// root, in lower case ("dades/tdespesa.dat"), in the installation's schema;
// it has the SQLite file's columns: position (the record position), data
// (the record), and k0, k1, ... (each key's collation form, bytea, which
// compares byte by byte), each key with its index.  The schema's table
// record_files holds each file's creation specification.
//
// Every open has a connection of its own, so that its locks are its own:
// the record lock and the file lock are advisory locks of that connection
// (the table's oid, then the record position, or 0 for the file lock),
// given up when the open lets them go, closes, or its connection ends.
// A connection that is lost makes every later call fail with status 2.
#ifndef RECORDMANAGER_SERVER_STORAGE_H_
#define RECORDMANAGER_SERVER_STORAGE_H_

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "recordmanager/record_storage.h"

struct pg_conn;
struct pg_result;

class ServerStorage : public RecordStorage {
 public:
  explicit ServerStorage(const StorageSettings& settings) : settings_(settings) {}
  ~ServerStorage() override;
  ServerStorage(const ServerStorage&) = delete;
  ServerStorage& operator=(const ServerStorage&) = delete;

  // The table's name for the record file at path (a host path): its path
  // under the installation's root, in lower case ("dades/tdespesa.dat"),
  // however either is spelt.  11 when the file lies outside the root or the
  // name would be too long for the server.
  static int TableName(const StorageSettings& settings, const std::string& path,
                       std::string& name);
  static int Create(const StorageSettings& settings, const std::string& path,
                    const RecordSpec& spec, bool replace);

  // 0; 12 when the table does not exist; 2 when the server cannot be
  // reached or the table disagrees with its creation specification.
  int Open(const std::string& path);

  const RecordSpec& spec() const override { return spec_; }
  const std::string& identity() const override { return identity_; }
  // Each Find is a round trip to the server.
  int readAheadRows() const override { return 512; }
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
  void UnlockRecord() override;

 private:
  struct Parameters;
  // Runs a statement prepared once under name; result is set on success
  // and on failure (when the server answered); the status of the run.
  int Run(const std::string& name, const std::string& sql, const Parameters& parameters,
          pg_result*& result);
  int RunOnce(const std::string& sql, const Parameters& parameters, pg_result*& result);
  // Runs sql once; found, when given, tells whether it gave a row.
  int Exec(const std::string& sql, const Parameters& parameters, bool* found = nullptr);
  // Runs sql once; values gets the first column of every row.
  int Values(const std::string& sql, const Parameters& parameters, std::vector<std::string>& values);
  int MakeTable(const std::string& name, const RecordSpec& spec, bool replace);
  int Status(pg_result* result);
  bool ReadRows(pg_result* result, std::vector<StoredRecord>& rows);
  int CheckLayout(const std::string& tableOid);
  int AskLock(const std::string& sql, std::int64_t position, bool& granted);

  StorageSettings settings_;
  pg_conn* connection_ = nullptr;
  std::string table_;  // schema-qualified, quoted
  std::string identity_;
  RecordSpec spec_;
  std::string lockKey_;   // the first advisory lock key (the table's oid as int4)
  std::string tableOid_;  // the table's oid
  std::int64_t lockedPosition_ = 0;
  std::set<std::string> prepared_;
};

#endif  // RECORDMANAGER_SERVER_STORAGE_H_
