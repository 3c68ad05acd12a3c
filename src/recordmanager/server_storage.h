// A record file as a table on a PostgreSQL server, reached through libpq.
//
// The table is named from the record file's path under the installation's
// root, in lower case ("dades/tdespesa.dat"), in the installation's schema;
// it has the SQLite file's columns: position (the record position), data
// (the record), and k0, k1, ... (each key's collation form, bytea, which
// compares byte by byte), each key with its index.  The schema's table
// record_files holds each file's creation specification.
//
// Every open has a connection of its own (server_connection.h); its record
// lock and file lock are rows of the schema's lock table that only users who
// may write the table can take (server_locks.h), given up when the open lets
// them go, closes, or its connection ends.  A connection that is lost makes
// every later call fail with status 2.
#ifndef RECORDMANAGER_SERVER_STORAGE_H_
#define RECORDMANAGER_SERVER_STORAGE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "recordmanager/record_storage.h"
#include "recordmanager/server_connection.h"
#include "recordmanager/server_locks.h"

struct pg_result;

class ServerStorage : public RecordStorage {
 public:
  explicit ServerStorage(const StorageSettings& settings) : settings_(settings) {}
  ~ServerStorage() override = default;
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
  int MakeTable(const std::string& name, const RecordSpec& spec, bool replace);
  int MakeSchema(const std::string& schema);
  bool ReadRows(pg_result* result, std::vector<StoredRecord>& rows);
  int CheckLayout(const std::string& tableOid);

  StorageSettings settings_;
  ServerConnection connection_;
  std::string table_;  // schema-qualified, quoted
  std::string identity_;
  RecordSpec spec_;
  ServerLocks locks_;
};

#endif  // RECORDMANAGER_SERVER_STORAGE_H_
