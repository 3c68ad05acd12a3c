#include "recordmanager/sqlite_storage.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/host.h"
#include "platform/work_file.h"
#include "recordmanager/record_file_rules.h"
#include "recordmanager/record_vfs.h"
#include "storage/btrcall.h"

namespace {

// The journals SQLite keeps beside a database.
constexpr const char* kJournals[] = {"-wal", "-shm", "-journal"};

// Statement identifiers: one per seek and key, then the fixed ones.
constexpr int kStatementRead = 1000;
constexpr int kStatementInsert = 1001;
constexpr int kStatementUpdate = 1002;
constexpr int kStatementDelete = 1003;
constexpr int kStatementCount = 1004;
constexpr int kStatementEqualRun = 2000;  // + 64 * seek + key

int StatusOf(int result) {
  switch (result & 0xFF) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
      return 0;
    case SQLITE_CONSTRAINT:
      return kStatusDuplicateKey;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return kStatusFileLocked;
    default:
      return kStatusIoError;
  }
}

std::string KeyColumn(int key) { return "k" + std::to_string(key); }

std::string KeyColumns(const RecordSpec& spec, const char* suffix) {
  std::string columns;
  for (std::size_t k = 0; k < spec.keys.size(); ++k) {
    columns += ", " + KeyColumn(static_cast<int>(k)) + suffix;
  }
  return columns;
}

// The records a seek finds along key, with the stored value of that key
// only: a walk needs no other, and reading the others would cost as much
// again as the record.  Within a unique key no two records share a value,
// so the value alone orders them and Next and Previous are one range of its
// index.  In a key with duplicates they go on through the records that
// share the current value (EqualRunSql) before this range.
std::string SeekSql(const RecordSpec& spec, Seek seek, int key) {
  std::string k = KeyColumn(key);
  const bool unique = !spec.keys[static_cast<std::size_t>(key)].duplicates;
  std::string where;
  bool descending = false;
  switch (seek) {
    case Seek::kFirst: break;
    case Seek::kLast: descending = true; break;
    case Seek::kEqual: where = k + " = ?1"; break;
    case Seek::kGreater:
    case Seek::kNext: where = k + " > ?1"; break;
    case Seek::kGreaterOrEqual: where = k + " >= ?1"; break;
    case Seek::kLess:
    case Seek::kPrevious: where = k + " < ?1"; descending = true; break;
    case Seek::kLessOrEqual: where = k + " <= ?1"; descending = true; break;
  }
  const char* order = descending ? " DESC" : "";
  return "SELECT position, data, " + k + " FROM records" + (where.empty() ? "" : " WHERE " + where) +
         " ORDER BY " + k + order + (unique ? "" : std::string(", position") + order) + " LIMIT ?3";
}

// Next or Previous in a key with duplicates: the records after (before) the
// current position that share its value, in position order.
std::string EqualRunSql(bool forward, int key) {
  std::string k = KeyColumn(key);
  return "SELECT position, data, " + k + " FROM records WHERE " + k + " = ?1 AND position " +
         (forward ? "> ?2 ORDER BY position" : "< ?2 ORDER BY position DESC") + " LIMIT ?3";
}

// A value's bytes; a NULL value gives none.  Bytes of the length the buffer
// already has, as a walk's records mostly are, are copied in place.
void ValueBytes(sqlite3_value* value, std::string& bytes) {
  const void* blob = sqlite3_value_blob(value);
  const auto length = static_cast<std::size_t>(sqlite3_value_bytes(value));
  if (blob == nullptr) {
    bytes.clear();
  } else if (bytes.size() == length) {
    std::memcpy(bytes.data(), blob, length);
  } else {
    bytes.assign(static_cast<const char*>(blob), length);
  }
}

// A column's bytes, read through its value: the column is looked up once for
// both its bytes and their length.  The value is SQLite's own, unguarded by
// its mutex, which a connection used by one thread does not need.
void ColumnBytes(sqlite3_stmt* statement, int column, std::string& bytes) {
  ValueBytes(sqlite3_column_value(statement, column), bytes);
}

bool Exec(sqlite3* db, const std::string& sql) {
  return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The first column of every row of a query; false when it fails.
bool Query(sqlite3* db, const char* sql, std::vector<std::string>& values) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
    sqlite3_finalize(statement);
    return false;
  }
  int result;
  while ((result = sqlite3_step(statement)) == SQLITE_ROW) {
    ColumnBytes(statement, 0, values.emplace_back());
  }
  sqlite3_finalize(statement);
  return result == SQLITE_DONE;
}

// Whether every page of the journal reached the database file (and the
// journal was emptied).
bool Checkpointed(sqlite3* db) {
  sqlite3_stmt* statement = nullptr;
  bool done = sqlite3_prepare_v2(db, "PRAGMA wal_checkpoint(TRUNCATE)", -1, &statement, nullptr) ==
                  SQLITE_OK &&
              sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_int(statement, 0) == 0;
  done = sqlite3_finalize(statement) == SQLITE_OK && done;
  return done;
}

// Writes a new database from spec into the empty file at path.
bool WriteNewFile(const std::string& path, const RecordSpec& spec) {
  sqlite3* db = nullptr;
  bool ok = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW,
                            RecordVfsName()) == SQLITE_OK;
  ok = ok && Exec(db, "PRAGMA journal_mode=WAL");
  ok = ok && Exec(db, "BEGIN");
  ok = ok && Exec(db, "CREATE TABLE spec(creation BLOB NOT NULL)");
  ok = ok && Exec(db, "CREATE TABLE records(position INTEGER PRIMARY KEY, data BLOB NOT NULL" +
                          KeyColumns(spec, " BLOB NOT NULL") + ")");
  for (std::size_t k = 0; ok && k < spec.keys.size(); ++k) {
    std::string column = KeyColumn(static_cast<int>(k));
    ok = Exec(db, std::string("CREATE ") + (spec.keys[k].duplicates ? "" : "UNIQUE ") +
                      "INDEX key" + std::to_string(k) + " ON records(" + column + ")");
  }
  sqlite3_stmt* insert = nullptr;
  ok = ok && sqlite3_prepare_v2(db, "INSERT INTO spec VALUES (?1)", -1, &insert, nullptr) == SQLITE_OK;
  ok = ok && sqlite3_bind_blob(insert, 1, spec.creation.data(),
                               static_cast<int>(spec.creation.size()), SQLITE_TRANSIENT) == SQLITE_OK;
  ok = ok && sqlite3_step(insert) == SQLITE_DONE;
  sqlite3_finalize(insert);
  ok = ok && Exec(db, "COMMIT");
  // Everything into the file itself before it gets its name: a close does
  // not say whether its own checkpoint failed, and the journal beside the
  // temporary goes with it.
  ok = ok && Checkpointed(db);
  return sqlite3_close(db) == SQLITE_OK && ok;
}

}  // namespace

SqliteStorage::~SqliteStorage() {
  for (auto& [id, statement] : statements_) sqlite3_finalize(statement);
  sqlite3_close(db_);
}

int SqliteStorage::Create(const std::string& path, const RecordSpec& spec, bool replace) {
  struct stat st {};
  const int error = hostFiles().PathStatus(path, st);
  if (error == 0 && !replace) return kStatusFileExists;
  if (error != 0 && error != ENOENT) return kStatusIoError;
  const std::string directory = DirectoryOf(path);
  if (int status = CheckRecordDirectory(directory)) return status;
  // The new file is written whole under a name nobody can guess or take
  // first (made with O_EXCL), then given its name: it appears complete or
  // not at all, and nothing planted beside it is written through.
  std::string temporary;
  {
    File made;
    if (CreateTemporary(directory, NewFileMode(), made, temporary)) return kStatusIoError;
  }
  // SQLite's journals beside it go with it, at the program's end at the
  // latest.
  for (const char* journal : kJournals) AddTemporary(temporary + journal);
  int status = WriteNewFile(temporary, spec) ? 0 : kStatusIoError;
  if (status == 0) status = Publish(temporary, path, replace);
  RemoveTemporary(temporary);
  return status;
}

// Gives the new file at temporary the name path: over the file there with
// replace, else only when there is none (59).
int SqliteStorage::Publish(const std::string& temporary, const std::string& path, bool replace) {
  Files& files = hostFiles();
  if (!replace) {
    const int error = files.Link(temporary, path);
    return error == 0 ? 0 : error == EEXIST ? kStatusFileExists : kStatusIoError;
  }
  // A journal left by the old file must not be applied to the new one.
  for (const char* journal : kJournals) files.Remove(path + journal);
  return files.Rename(temporary, path) == 0 ? 0 : kStatusIoError;
}

// Removes the temporary at path and the journals SQLite may have left
// beside it; what cannot be removed now stays for the program's end.
void SqliteStorage::RemoveTemporary(const std::string& path) {
  Files& files = hostFiles();
  for (const std::string& name :
       {path + kJournals[0], path + kJournals[1], path + kJournals[2], path}) {
    const int error = files.Remove(name);
    if (error == 0 || error == ENOENT) ForgetTemporary(name);
  }
}

// Opens the database at path, writable where this user may write it.
int SqliteStorage::Connect(const std::string& path) {
  // An open is used by one thread (record_storage.h), so the connection goes
  // without SQLite's mutex, which every call would otherwise take and give up.
  constexpr int kFlags = SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW;
  for (int access : {SQLITE_OPEN_READWRITE, SQLITE_OPEN_READONLY}) {
    sqlite3_close(db_);
    db_ = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db_, access | kFlags, RecordVfsName()) == SQLITE_OK) break;
  }
  if (db_ == nullptr || sqlite3_errcode(db_) != SQLITE_OK) {
    SetStorageFailure({"", sqlite3_errmsg(db_), sqlite3_system_errno(db_)});
    return kStatusIoError;
  }
  busy_.Attach(db_);
  return 0;
}

int SqliteStorage::Open(const std::string& path) {
  struct stat st {};
  if (const int error = hostFiles().PathStatus(path, st)) {
    if (error == ENOENT) return kStatusFileNotFound;
    SetStorageFailure({"", "", error});
    return kStatusIoError;
  }
  // Only a regular file is a record file: a link in its place is not
  // followed, and a FIFO or device is never opened.
  if (!S_ISREG(st.st_mode)) {
    SetStorageFailure({"", "", S_ISLNK(st.st_mode) ? kRefusedSymbolicLink : kRefusedNotRegular});
    return kStatusIoError;
  }
  if (int status = Connect(path)) return status;
  identity_ = "file " + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  if (const int error = locks_.Open(path)) {
    SetStorageFailure({"", "", error});  // the lock file beside it
    return kStatusIoError;
  }
  int status = ReadSpec(path);
  if (status == 0) status = CheckLayout();
  busy_.Done();
  return status;
}

// Exactly one creation specification, and a sound one.  In WAL mode this
// also keeps the file sound on a crash; only the last commits may be lost on
// a power failure.
int SqliteStorage::ReadSpec(const std::string& path) {
  std::vector<std::string> creations;
  if (Exec(db_, "PRAGMA synchronous=NORMAL") && Query(db_, "SELECT creation FROM spec", creations) &&
      creations.size() == 1 && ParseRecordSpec(creations.front(), spec_) == 0) {
    return 0;
  }
  // Another holds the file too long to read it: the open may be tried again
  // later.
  if (StatusOf(sqlite3_errcode(db_)) == kStatusFileLocked) return kStatusFileLocked;
  // A file opened read-only whose journal cannot be made: say why, when it
  // is the disk.
  struct statvfs disk;
  const bool readOnlyDisk = ::statvfs(path.c_str(), &disk) == 0 && (disk.f_flag & ST_RDONLY) != 0;
  SetStorageFailure({"", sqlite3_errmsg(db_), readOnlyDisk ? EROFS : 0});
  return kStatusIoError;
}

// The records table must be what the creation specification implies:
// position as the row id, the record bytes, one column of bytes per key and
// nothing else, each key with its index (unique unless the key allows
// duplicates), so that no step is a scan of the whole file and no write
// can break a unique key.
int SqliteStorage::CheckLayout() {
  std::vector<std::string> columns;
  if (!Query(db_, "SELECT name || ' ' || upper(type) || ' ' || \"notnull\" || ' ' || pk "
                  "FROM pragma_table_info('records') ORDER BY cid",
             columns)) {
    return kStatusIoError;
  }
  std::vector<std::string> expected = {"position INTEGER 0 1", "data BLOB 1 0"};
  for (std::size_t k = 0; k < spec_.keys.size(); ++k) {
    expected.push_back(KeyColumn(static_cast<int>(k)) + " BLOB 1 0");
  }
  if (columns != expected) return kStatusIoError;
  std::vector<std::string> indexes;
  if (!Query(db_, "SELECT i.\"unique\" || ' ' || group_concat(c.name) "
                  "FROM pragma_index_list('records') AS i, pragma_index_info(i.name) AS c "
                  "GROUP BY i.name",
             indexes)) {
    return kStatusIoError;
  }
  for (std::size_t k = 0; k < spec_.keys.size(); ++k) {
    std::string index = (spec_.keys[k].duplicates ? "0 " : "1 ") + KeyColumn(static_cast<int>(k));
    if (std::find(indexes.begin(), indexes.end(), index) == indexes.end()) return kStatusIoError;
  }
  return 0;
}

sqlite3_stmt* SqliteStorage::Prepared(int id) const {
  auto found = statements_.find(id);
  return found == statements_.end() ? nullptr : found->second;
}

sqlite3_stmt* SqliteStorage::Prepare(int id, const std::string& sql) {
  if (sqlite3_stmt* statement = Prepared(id)) return statement;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) !=
      SQLITE_OK) {
    sqlite3_finalize(statement);
    return nullptr;
  }
  statements_[id] = statement;
  return statement;
}

int SqliteStorage::Finish(sqlite3_stmt* statement, int result) {
  busy_.Done();
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  return StatusOf(result);
}

int SqliteStorage::Find(Seek seek, int key, const std::string& collated, std::int64_t position,
                        int limit, std::vector<StoredRecord>& rows) {
  const int id = static_cast<int>(seek) * 64 + key;
  std::size_t count = 0;
  int status = 0;
  if ((seek == Seek::kNext || seek == Seek::kPrevious) &&
      spec_.keys[static_cast<std::size_t>(key)].duplicates) {
    sqlite3_stmt* run = Prepared(kStatementEqualRun + id);
    if (run == nullptr) run = Prepare(kStatementEqualRun + id, EqualRunSql(seek == Seek::kNext, key));
    status = Fetch(run, key, collated, position, limit, rows, count);
  }
  if (status == 0 && count < static_cast<std::size_t>(limit)) {
    sqlite3_stmt* statement = Prepared(id);
    if (statement == nullptr) statement = Prepare(id, SeekSql(spec_, seek, key));
    status = Fetch(statement, key, collated, position, limit - static_cast<int>(count), rows, count);
  }
  if (status == 0) EnlargeCacheForScatteredWalk(rows, count);
  rows.resize(count);
  return status;
}

// A walk along a key reads the records in the key's order.  In a file
// written in that order they lie one after the other in the table, and
// SQLite's usual 2 MB of pages serve it.  In a file written in any other
// order (concepts added over the years) one record after another is on
// another page: once the file is larger than the cache, its pages were
// dropped and read again for almost every record.  A read ahead in which
// more than one record in four lies far from the one before (of its first
// 64) shows such a walk, and the open's cache becomes 8 MB, which holds
// every page of a file of 65,536 short records.  Only then: pages are taken
// as they are read, and a walk in written order would take fresh memory for
// pages it reads once.  A setting of the connection, which cannot fail.
void SqliteStorage::EnlargeCacheForScatteredWalk(const std::vector<StoredRecord>& rows,
                                                 std::size_t count) {
  constexpr std::size_t kRowsLookedAt = 64;
  constexpr std::int64_t kNear = 64;  // positions apart: most likely on the same page
  if (largeCache_ || count < kRowsLookedAt) return;
  std::size_t far = 0;
  for (std::size_t i = 1; i < kRowsLookedAt; ++i) {
    far += std::abs(rows[i].position - rows[i - 1].position) > kNear;
  }
  if (far * 4 <= kRowsLookedAt) return;
  Exec(db_, "PRAGMA cache_size=-8192");
  largeCache_ = true;
}

// Appends the statement's rows to rows from count on.  The rows already
// there are filled again, so that a read ahead that takes the place of the
// one before allocates nothing.
int SqliteStorage::Fetch(sqlite3_stmt* statement, int key, const std::string& collated,
                         std::int64_t position, int limit, std::vector<StoredRecord>& rows,
                         std::size_t& count) {
  if (statement == nullptr) return kStatusIoError;
  sqlite3_bind_blob(statement, 1, collated.data(), static_cast<int>(collated.size()), SQLITE_STATIC);
  sqlite3_bind_int64(statement, 2, position);
  sqlite3_bind_int(statement, 3, limit);
  int result;
  while ((result = sqlite3_step(statement)) == SQLITE_ROW) {
    if (count == rows.size()) rows.emplace_back();
    StoredRecord& row = rows[count];
    row.position = sqlite3_column_int64(statement, 0);
    ColumnBytes(statement, 1, row.data);
    // A row filled before along the same key (a read ahead's, as a walk
    // goes on) has one entry per key already, those not read empty.
    if (row.onlyKey != key || row.keys.size() != spec_.keys.size()) {
      row.keys.resize(spec_.keys.size());
      for (std::size_t k = 0; k < row.keys.size(); ++k) {
        if (k != static_cast<std::size_t>(key)) row.keys[k].clear();  // not read
      }
      row.onlyKey = key;
    }
    if (!ReadKey(statement, 2, row.keys[static_cast<std::size_t>(key)])) {
      Finish(statement, result);
      return kStatusIoError;
    }
    ++count;
  }
  return Finish(statement, result);
}

int SqliteStorage::Read(std::int64_t position, StoredRecord& row, bool& found) {
  found = false;
  sqlite3_stmt* statement =
      Prepare(kStatementRead, "SELECT position, data" + KeyColumns(spec_, "") +
                                  " FROM records WHERE position = ?1");
  if (statement == nullptr) return kStatusIoError;
  sqlite3_bind_int64(statement, 1, position);
  int result = sqlite3_step(statement);
  if (result == SQLITE_ROW) {
    if (!ReadRow(statement, row)) {
      Finish(statement, result);
      return kStatusIoError;
    }
    found = true;
  }
  return Finish(statement, result);
}

// Position, data, then one column per key.
bool SqliteStorage::ReadRow(sqlite3_stmt* statement, StoredRecord& row) {
  row.position = sqlite3_column_int64(statement, 0);
  ColumnBytes(statement, 1, row.data);
  row.keys.resize(spec_.keys.size());
  row.onlyKey = -1;
  for (std::size_t k = 0; k < spec_.keys.size(); ++k) {
    if (!ReadKey(statement, 2 + static_cast<int>(k), row.keys[k])) return false;
  }
  return true;
}

// A key stored as anything but bytes (another program's text or number) has
// no place in the key's order.
bool SqliteStorage::ReadKey(sqlite3_stmt* statement, int column, std::string& key) {
  sqlite3_value* value = sqlite3_column_value(statement, column);
  if (sqlite3_value_type(value) != SQLITE_BLOB) return false;
  ValueBytes(value, key);
  return true;
}

void SqliteStorage::BindKeys(sqlite3_stmt* statement, const std::vector<std::string>& keys,
                           int first) {
  for (std::size_t k = 0; k < keys.size(); ++k) {
    sqlite3_bind_blob(statement, first + static_cast<int>(k), keys[k].data(),
                      static_cast<int>(keys[k].size()), SQLITE_STATIC);
  }
}

int SqliteStorage::Insert(const std::string& record, const std::vector<std::string>& keys,
                        std::int64_t& position) {
  std::string placeholders;
  for (std::size_t k = 0; k < spec_.keys.size(); ++k) placeholders += ", ?" + std::to_string(k + 2);
  sqlite3_stmt* statement =
      Prepare(kStatementInsert, "INSERT INTO records(data" + KeyColumns(spec_, "") +
                                    ") VALUES (?1" + placeholders + ")");
  if (statement == nullptr) return kStatusIoError;
  sqlite3_bind_blob(statement, 1, record.data(), static_cast<int>(record.size()), SQLITE_STATIC);
  BindKeys(statement, keys, 2);
  int result = sqlite3_step(statement);
  position = sqlite3_last_insert_rowid(db_);
  return Finish(statement, result);
}

int SqliteStorage::Update(std::int64_t position, const std::string& record,
                        const std::vector<std::string>& keys, bool& found) {
  std::string assignments;
  for (std::size_t k = 0; k < spec_.keys.size(); ++k) {
    assignments += ", " + KeyColumn(static_cast<int>(k)) + " = ?" + std::to_string(k + 3);
  }
  sqlite3_stmt* statement = Prepare(
      kStatementUpdate, "UPDATE records SET data = ?2" + assignments + " WHERE position = ?1");
  if (statement == nullptr) return kStatusIoError;
  sqlite3_bind_int64(statement, 1, position);
  sqlite3_bind_blob(statement, 2, record.data(), static_cast<int>(record.size()), SQLITE_STATIC);
  BindKeys(statement, keys, 3);
  int result = sqlite3_step(statement);
  found = result == SQLITE_DONE && sqlite3_changes(db_) > 0;
  return Finish(statement, result);
}

int SqliteStorage::Delete(std::int64_t position, bool& found) {
  sqlite3_stmt* statement = Prepare(kStatementDelete, "DELETE FROM records WHERE position = ?1");
  if (statement == nullptr) return kStatusIoError;
  sqlite3_bind_int64(statement, 1, position);
  int result = sqlite3_step(statement);
  found = result == SQLITE_DONE && sqlite3_changes(db_) > 0;
  return Finish(statement, result);
}

int SqliteStorage::Count(std::int64_t& count) {
  sqlite3_stmt* statement = Prepare(kStatementCount, "SELECT count(*) FROM records");
  if (statement == nullptr) return kStatusIoError;
  int result = sqlite3_step(statement);
  count = result == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : 0;
  return Finish(statement, result);
}

int SqliteStorage::Transaction(TransactionStep step) {
  const char* verb = step == TransactionStep::kBegin    ? "BEGIN IMMEDIATE"
                     : step == TransactionStep::kCommit ? "COMMIT"
                                                        : "ROLLBACK";
  const int result = sqlite3_exec(db_, verb, nullptr, nullptr, nullptr);
  busy_.Done();
  return StatusOf(result);
}

int SqliteStorage::FileLockStatus() { return locks_.FileLockStatus(); }

int SqliteStorage::RecordLockStatus(std::int64_t position) {
  return locks_.RecordLockStatus(position);
}

int SqliteStorage::LockFile() { return locks_.LockFile(); }

int SqliteStorage::LockRecord(std::int64_t position) { return locks_.LockRecord(position); }
