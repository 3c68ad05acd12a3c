#include "recordmanager/server_storage.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/paths.h"
#include "recordmanager/libpq_library.h"
#include "storage/btrcall.h"

namespace {

// Type oids of the parameters sent.
constexpr Oid kTypeBytea = 17;
constexpr Oid kTypeInt8 = 20;
constexpr Oid kTypeText = 25;

// PostgreSQL cuts longer identifiers, which would let two files meet in one
// table.
constexpr std::size_t kMaxTableName = 63;

// A failed write or lock request waits for another session no longer than
// this, then reports the file as locked.
constexpr const char* kLockTimeout = "SET lock_timeout = '5s'";

// The server's message without its line ends: one line to show or log.
std::string Trimmed(const std::string& message) {
  std::string line;
  for (char ch : message) {
    if (ch == '\n' || ch == '\r' || ch == '\t') ch = ' ';
    if (ch != ' ' || (!line.empty() && line.back() != ' ')) line += ch;
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

std::string Quoted(const std::string& identifier) {
  std::string quoted = "\"";
  for (char ch : identifier) quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
  return quoted + "\"";
}

std::string KeyColumn(std::size_t key) { return "k" + std::to_string(key); }

std::string KeyColumns(const RecordSpec& spec) {
  std::string columns;
  for (std::size_t k = 0; k < spec.keys.size(); ++k) columns += ", " + KeyColumn(k);
  return columns;
}

// Connects to the installation's server.  The timeouts come first, so that
// the connection string can still change them: no wait for a server that
// does not answer is without limit.  A password in the connection string is
// not used: passwords come from libpq's own means (~/.pgpass, PGPASSWORD).
// Nothing is connected when the client library is not installed.
pg_conn* Connect(const StorageSettings& settings) {
  const std::string server = ServerDescription(settings.server);
  if (LoadLibpq() == nullptr) {
    SetStorageFailure({server, "the PostgreSQL client library libpq.so.5 (libpq5) is not installed", 0});
    return nullptr;
  }
  char* error = nullptr;
  PQconninfoOption* options = Libpq().conninfoParse(settings.server.c_str(), &error);
  if (options == nullptr) {
    SetStorageFailure({server, Trimmed(error ? error : "the connection string is not understood"), 0});
    if (error != nullptr) std::free(error);
    return nullptr;
  }
  const std::string application = "expcodes " + std::to_string(::getpid());
  std::vector<const char*> keys = {"connect_timeout",  "keepalives_idle",  "keepalives_interval",
                                   "keepalives_count", "tcp_user_timeout", "application_name"};
  std::vector<const char*> values = {"10", "30", "10", "3", "60000", application.c_str()};
  for (PQconninfoOption* option = options; option->keyword != nullptr; ++option) {
    if (option->val == nullptr || std::strcmp(option->keyword, "password") == 0) continue;
    keys.push_back(option->keyword);
    values.push_back(option->val);
  }
  keys.push_back(nullptr);
  values.push_back(nullptr);
  pg_conn* connection = Libpq().connectdbParams(keys.data(), values.data(), 0);
  Libpq().conninfoFree(options);
  if (Libpq().status(connection) != CONNECTION_OK) {
    SetStorageFailure({server, Trimmed(Libpq().errorMessage(connection)), 0});
    Libpq().finish(connection);
    return nullptr;
  }
  // Notices would be written over the operator's screen.
  Libpq().setNoticeProcessor(connection, [](void*, const char*) {}, nullptr);
  Libpq().clear(Libpq().exec(connection, kLockTimeout));
  return connection;
}

int StatusOf(pg_conn* connection, pg_result* result, const std::string& server) {
  // server: the connection string, shown without its password on a failure.
  ExecStatusType type = Libpq().resultStatus(result);
  if (type == PGRES_TUPLES_OK || type == PGRES_COMMAND_OK) return 0;
  const char* message = result != nullptr ? Libpq().resultErrorMessage(result) : "";
  if (message == nullptr || *message == '\0') message = Libpq().errorMessage(connection);
  SetStorageFailure({ServerDescription(server), Trimmed(message ? message : ""), 0});
  if (Libpq().status(connection) != CONNECTION_OK) return kStatusIoError;
  const char* state = Libpq().resultErrorField(result, PG_DIAG_SQLSTATE);
  std::string code = state ? state : "";
  if (code == "23505") return kStatusDuplicateKey;
  // Another session held what this one needed too long.
  if (code == "55P03" || code == "40P01" || code == "40001") return kStatusFileLocked;
  return kStatusIoError;
}

std::string Bytes(pg_result* result, int row, int column) {
  return std::string(Libpq().getvalue(result, row, column),
                     static_cast<std::size_t>(Libpq().getlength(result, row, column)));
}

// A bigint column in binary form: 8 bytes, most significant first.
std::int64_t Int8(pg_result* result, int row, int column) {
  if (Libpq().getlength(result, row, column) != 8) return 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(Libpq().getvalue(result, row, column));
  std::uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value = (value << 8) | bytes[i];
  return static_cast<std::int64_t>(value);
}

bool IsTrue(pg_result* result, int row, int column) {
  return Libpq().getlength(result, row, column) == 1 &&
         Libpq().getvalue(result, row, column)[0] == 1;
}

}  // namespace

// Parameters of a statement: values with their type; bytea values go in
// binary form, the others as text.
struct ServerStorage::Parameters {
  std::vector<std::string> values;
  std::vector<Oid> types;
  Parameters& Bytes(const std::string& value) { return Add(value, kTypeBytea); }
  Parameters& Int(std::int64_t value) { return Add(std::to_string(value), kTypeInt8); }
  Parameters& Text(const std::string& value) { return Add(value, kTypeText); }

 private:
  Parameters& Add(const std::string& value, Oid type) {
    values.push_back(value);
    types.push_back(type);
    return *this;
  }
};

ServerStorage::~ServerStorage() {
  // The server lets a closed session's locks go only once it has seen the
  // connection end; a close gives them up before it returns.
  if (connection_ != nullptr && Libpq().status(connection_) == CONNECTION_OK) {
    Libpq().clear(Libpq().exec(connection_, "SELECT pg_advisory_unlock_all()"));
  }
  if (connection_ != nullptr) Libpq().finish(connection_);
}

int ServerStorage::TableName(const StorageSettings& settings, const std::string& path,
                             std::string& name) {
  // The same file however its path is spelt (doubled or trailing "/", ".",
  // relative to the current directory) is the same table; an empty root is
  // the current directory.
  const std::string root = NormalPath(settings.rootDir.empty() ? "." : settings.rootDir);
  const std::string file = NormalPath(path);
  const std::string under = root == "/" ? root : root + "/";
  name.clear();
  if (!file.starts_with(under) || file.size() == under.size()) return kStatusInvalidFileName;
  name = file.substr(under.size());
  // The suite's names do not depend on case.
  for (char& ch : name) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return name.size() > kMaxTableName ? kStatusInvalidFileName : 0;
}

int ServerStorage::Create(const StorageSettings& settings, const std::string& path,
                          const RecordSpec& spec, bool replace) {
  std::string name;
  if (int status = TableName(settings, path, name)) return status;
  ServerStorage maker(settings);
  maker.connection_ = Connect(settings);
  if (maker.connection_ == nullptr) return kStatusIoError;
  return maker.MakeTable(name, spec, replace);
}

// Creates the table name and its creation specification in one
// transaction: the file appears whole, or not at all (a failure leaves the
// transaction to end with the connection).
int ServerStorage::MakeTable(const std::string& name, const RecordSpec& spec, bool replace) {
  const std::string schema = Quoted(settings_.schema);
  const std::string table = schema + "." + Quoted(name);
  bool found = false;
  int status = Exec("BEGIN", {});
  if (status == 0) {
    status = Exec("SELECT 1 FROM pg_namespace WHERE nspname = $1", Parameters().Text(settings_.schema),
                  &found);
  }
  // A schema that does not exist is made only when asked for: a misspelt
  // one would otherwise give the installation new, empty files.
  if (status == 0 && !found && !settings_.createSchema) {
    SetStorageFailure({ServerDescription(settings_.server),
                       "the schema \"" + settings_.schema + "\" does not exist", 0});
    return kStatusFileNotFound;
  }
  if (status == 0 && !found) status = Exec("CREATE SCHEMA " + schema, {});
  if (status == 0) {
    status = Exec("CREATE TABLE IF NOT EXISTS " + schema +
                      ".record_files (name text PRIMARY KEY, creation bytea NOT NULL)",
                  {});
  }
  if (status == 0) {
    status = Exec("SELECT 1 FROM " + schema + ".record_files WHERE name = $1 FOR UPDATE",
                  Parameters().Text(name), &found);
  }
  if (status == 0 && found && !replace) return kStatusFileExists;
  if (status == 0) {
    status = Exec("DELETE FROM " + schema + ".record_files WHERE name = $1", Parameters().Text(name));
  }
  // A table of that name that is no record file (it has no creation
  // specification) is kept unless replacing was asked for.
  if (status == 0 && !replace) {
    status = Exec("SELECT 1 WHERE to_regclass($1) IS NOT NULL", Parameters().Text(table), &found);
    if (status == 0 && found) return kStatusFileExists;
  }
  if (status == 0) status = Exec("DROP TABLE IF EXISTS " + table, {});
  if (status == 0) {
    std::string columns = "position bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, "
                          "data bytea NOT NULL";
    for (std::size_t k = 0; k < spec.keys.size(); ++k) columns += ", " + KeyColumn(k) + " bytea NOT NULL";
    status = Exec("CREATE TABLE " + table + " (" + columns + ")", {});
  }
  // A unique key's index is the key; equal values of a key with duplicates
  // are kept in position order by theirs.
  for (std::size_t k = 0; status == 0 && k < spec.keys.size(); ++k) {
    status = Exec(spec.keys[k].duplicates
                      ? "CREATE INDEX ON " + table + " (" + KeyColumn(k) + ", position)"
                      : "CREATE UNIQUE INDEX ON " + table + " (" + KeyColumn(k) + ")",
                  {});
  }
  if (status == 0) {
    status = Exec("INSERT INTO " + schema + ".record_files VALUES ($1, $2)",
                  Parameters().Text(name).Bytes(spec.creation));
    // Another session made the same file meanwhile.
    if (status == kStatusDuplicateKey) status = kStatusFileExists;
  }
  if (status == 0) status = Exec("COMMIT", {});
  return status;
}

int ServerStorage::Open(const std::string& path) {
  std::string name;
  if (int status = TableName(settings_, path, name)) return status;
  connection_ = Connect(settings_);
  if (connection_ == nullptr) return kStatusIoError;
  const std::string schema = Quoted(settings_.schema);
  table_ = schema + "." + Quoted(name);
  identity_ = "server " + settings_.server + " " + table_;
  pg_result* result = nullptr;
  int status = RunOnce("SELECT creation, to_regclass($2)::oid::bigint FROM " + schema +
                           ".record_files WHERE name = $1",
                       Parameters().Text(name).Text(table_), result);
  if (status != 0) {
    // No such schema, or no file was ever made in it.
    const char* state = Libpq().resultErrorField(result, PG_DIAG_SQLSTATE);
    bool missing = state && (std::strcmp(state, "42P01") == 0 || std::strcmp(state, "3F000") == 0);
    Libpq().clear(result);
    if (missing) ClearStorageFailure();
    return missing ? kStatusFileNotFound : status;
  }
  if (Libpq().ntuples(result) == 0) {
    Libpq().clear(result);
    return kStatusFileNotFound;
  }
  bool sound = Libpq().ntuples(result) == 1 && !Libpq().getisnull(result, 0, 1) &&
               ParseRecordSpec(Bytes(result, 0, 0), spec_) == 0;
  std::int64_t oid = sound ? Int8(result, 0, 1) : 0;
  Libpq().clear(result);
  if (!sound) return kStatusIoError;
  tableOid_ = std::to_string(oid);
  lockKey_ = std::to_string(static_cast<std::int32_t>(static_cast<std::uint32_t>(oid)));
  return CheckLayout(tableOid_);
}

// The table must be what the creation specification implies: position, the
// record, one bytea column per key and nothing else, each key with its
// index (unique unless the key allows duplicates).
int ServerStorage::CheckLayout(const std::string& tableOid) {
  std::vector<std::string> expected = {"position bigint true", "data bytea true"};
  for (std::size_t k = 0; k < spec_.keys.size(); ++k) expected.push_back(KeyColumn(k) + " bytea true");
  std::vector<std::string> columns;
  int status = Values(
      "SELECT attname || ' ' || format_type(atttypid, atttypmod) || ' ' || attnotnull::text "
      "FROM pg_attribute WHERE attrelid = $1::bigint::oid AND attnum > 0 AND NOT attisdropped "
      "ORDER BY attnum",
      Parameters().Text(tableOid), columns);
  if (status != 0) return status;
  if (columns != expected) return kStatusIoError;
  std::vector<std::string> indexes;
  status = Values(
      "SELECT i.indisunique::text || ' ' || string_agg(a.attname, ',' ORDER BY k.ord) "
      "FROM pg_index i, unnest(i.indkey::int2[]) WITH ORDINALITY AS k(attnum, ord), pg_attribute a "
      "WHERE i.indrelid = $1::bigint::oid AND a.attrelid = i.indrelid AND a.attnum = k.attnum "
      "GROUP BY i.indexrelid, i.indisunique",
      Parameters().Text(tableOid), indexes);
  if (status != 0) return status;
  for (std::size_t k = 0; k < spec_.keys.size(); ++k) {
    std::string index = spec_.keys[k].duplicates ? "false " + KeyColumn(k) + ",position"
                                                 : "true " + KeyColumn(k);
    if (std::find(indexes.begin(), indexes.end(), index) == indexes.end()) return kStatusIoError;
  }
  return 0;
}

int ServerStorage::Status(pg_result* result) {
  return StatusOf(connection_, result, settings_.server);
}

namespace {

// The parameters as libpq takes them.
struct Marshalled {
  explicit Marshalled(const std::vector<std::string>& values, const std::vector<Oid>& types) {
    for (std::size_t i = 0; i < values.size(); ++i) {
      pointers.push_back(values[i].data());
      lengths.push_back(static_cast<int>(values[i].size()));
      formats.push_back(types[i] == kTypeBytea ? 1 : 0);
    }
  }
  int count() const { return static_cast<int>(pointers.size()); }
  std::vector<const char*> pointers;
  std::vector<int> lengths;
  std::vector<int> formats;
};

}  // namespace

int ServerStorage::RunOnce(const std::string& sql, const Parameters& parameters,
                           pg_result*& result) {
  Marshalled in(parameters.values, parameters.types);
  result = Libpq().execParams(connection_, sql.c_str(), in.count(), parameters.types.data(),
                        in.pointers.data(), in.lengths.data(), in.formats.data(), 1);
  return Status(result);
}

int ServerStorage::Values(const std::string& sql, const Parameters& parameters,
                          std::vector<std::string>& values) {
  pg_result* result = nullptr;
  int status = RunOnce(sql, parameters, result);
  for (int row = 0; status == 0 && row < Libpq().ntuples(result); ++row) {
    values.push_back(Bytes(result, row, 0));
  }
  Libpq().clear(result);
  return status;
}

int ServerStorage::Exec(const std::string& sql, const Parameters& parameters, bool* found) {
  pg_result* result = nullptr;
  int status = RunOnce(sql, parameters, result);
  if (found != nullptr) *found = status == 0 && Libpq().ntuples(result) > 0;
  Libpq().clear(result);
  return status;
}

int ServerStorage::Run(const std::string& name, const std::string& sql,
                       const Parameters& parameters, pg_result*& result) {
  result = nullptr;
  if (!prepared_.contains(name)) {
    pg_result* prepared = Libpq().prepare(connection_, name.c_str(), sql.c_str(),
                                    static_cast<int>(parameters.types.size()),
                                    parameters.types.data());
    int status = Status(prepared);
    Libpq().clear(prepared);
    if (status != 0) return status;
    prepared_.insert(name);
  }
  Marshalled in(parameters.values, parameters.types);
  result = Libpq().execPrepared(connection_, name.c_str(), in.count(), in.pointers.data(),
                          in.lengths.data(), in.formats.data(), 1);
  return Status(result);
}

// Position, data, then one column per key.
bool ServerStorage::ReadRows(pg_result* result, std::vector<StoredRecord>& rows) {
  int columns = 2 + static_cast<int>(spec_.keys.size());
  if (Libpq().nfields(result) != columns) return false;
  for (int row = 0; row < Libpq().ntuples(result); ++row) {
    for (int column = 0; column < columns; ++column) {
      if (Libpq().getisnull(result, row, column)) return false;
    }
    StoredRecord& record = rows.emplace_back();
    record.position = Int8(result, row, 0);
    record.data = Bytes(result, row, 1);
    for (int column = 2; column < columns; ++column) record.keys.push_back(Bytes(result, row, column));
  }
  return true;
}

int ServerStorage::Find(Seek seek, int key, const std::string& collated, std::int64_t position,
                        int limit, std::vector<StoredRecord>& rows) {
  rows.clear();
  const std::string k = KeyColumn(static_cast<std::size_t>(key));
  // Within a unique key no two records share a value, so the value alone
  // orders them and its index serves the order as it is.
  const bool unique = !spec_.keys[static_cast<std::size_t>(key)].duplicates;
  std::string where;
  bool descending = false;
  switch (seek) {
    case Seek::kFirst: break;
    case Seek::kLast: descending = true; break;
    case Seek::kEqual: where = k + " = $1"; break;
    case Seek::kGreater: where = k + " > $1"; break;
    case Seek::kGreaterOrEqual: where = k + " >= $1"; break;
    case Seek::kLess: where = k + " < $1"; descending = true; break;
    case Seek::kLessOrEqual: where = k + " <= $1"; descending = true; break;
    case Seek::kNext: where = unique ? k + " > $1" : "(" + k + ", position) > ($1, $2)"; break;
    case Seek::kPrevious:
      where = unique ? k + " < $1" : "(" + k + ", position) < ($1, $2)";
      descending = true;
      break;
  }
  const char* order = descending ? " DESC" : "";
  // Every form takes the same three parameters, used or not.
  std::string sql = "SELECT position, data" + KeyColumns(spec_) + " FROM " + table_ +
                    (where.empty() ? "" : " WHERE " + where) +
                    " ORDER BY " + k + order + (unique ? "" : std::string(", position") + order) +
                    " LIMIT $3";
  pg_result* result = nullptr;
  int status = Run("find" + std::to_string(static_cast<int>(seek)) + "_" + std::to_string(key), sql,
                   Parameters().Bytes(collated).Int(position).Int(limit), result);
  if (status == 0 && !ReadRows(result, rows)) status = kStatusIoError;
  Libpq().clear(result);
  return status;
}

int ServerStorage::Read(std::int64_t position, StoredRecord& row, bool& found) {
  found = false;
  pg_result* result = nullptr;
  int status = Run("read",
                   "SELECT position, data" + KeyColumns(spec_) + " FROM " + table_ +
                       " WHERE position = $1",
                   Parameters().Int(position), result);
  std::vector<StoredRecord> rows;
  if (status == 0 && !ReadRows(result, rows)) status = kStatusIoError;
  Libpq().clear(result);
  if (status == 0 && !rows.empty()) {
    row = std::move(rows.front());
    found = true;
  }
  return status;
}

int ServerStorage::Insert(const std::string& record, const std::vector<std::string>& keys,
                          std::int64_t& position) {
  Parameters parameters;
  parameters.Bytes(record);
  std::string placeholders;
  for (std::size_t k = 0; k < keys.size(); ++k) {
    parameters.Bytes(keys[k]);
    placeholders += ", $" + std::to_string(k + 2);
  }
  pg_result* result = nullptr;
  int status = Run("insert",
                   "INSERT INTO " + table_ + " (data" + KeyColumns(spec_) + ") VALUES ($1" +
                       placeholders + ") RETURNING position",
                   parameters, result);
  position = status == 0 && Libpq().ntuples(result) == 1 ? Int8(result, 0, 0) : 0;
  Libpq().clear(result);
  return status;
}

int ServerStorage::Update(std::int64_t position, const std::string& record,
                          const std::vector<std::string>& keys, bool& found) {
  Parameters parameters;
  parameters.Int(position).Bytes(record);
  std::string assignments;
  for (std::size_t k = 0; k < keys.size(); ++k) {
    parameters.Bytes(keys[k]);
    assignments += ", " + KeyColumn(k) + " = $" + std::to_string(k + 3);
  }
  pg_result* result = nullptr;
  int status = Run("update", "UPDATE " + table_ + " SET data = $2" + assignments + " WHERE position = $1",
                   parameters, result);
  found = status == 0 && std::strcmp(Libpq().cmdTuples(result), "0") != 0;
  Libpq().clear(result);
  return status;
}

int ServerStorage::Delete(std::int64_t position, bool& found) {
  pg_result* result = nullptr;
  int status = Run("delete", "DELETE FROM " + table_ + " WHERE position = $1",
                   Parameters().Int(position), result);
  found = status == 0 && std::strcmp(Libpq().cmdTuples(result), "0") != 0;
  Libpq().clear(result);
  return status;
}

int ServerStorage::Count(std::int64_t& count) {
  pg_result* result = nullptr;
  int status = Run("count", "SELECT count(*) FROM " + table_, Parameters(), result);
  count = status == 0 && Libpq().ntuples(result) == 1 ? Int8(result, 0, 0) : 0;
  Libpq().clear(result);
  return status;
}

int ServerStorage::Transaction(TransactionStep step) {
  const char* verb = step == TransactionStep::kBegin    ? "BEGIN"
                     : step == TransactionStep::kCommit ? "COMMIT"
                                                        : "ROLLBACK";
  pg_result* result = Libpq().exec(connection_, verb);
  int status = Status(result);
  Libpq().clear(result);
  return status;
}

// Runs a lock statement of the table's lock key ($1) and position ($2) that
// answers one boolean.
int ServerStorage::AskLock(const std::string& sql, std::int64_t position, bool& granted) {
  granted = false;
  pg_result* result = nullptr;
  Parameters parameters;
  parameters.Text(lockKey_).Int(position);
  int status = RunOnce(sql, parameters, result);
  if (status == 0) granted = Libpq().ntuples(result) == 1 && IsTrue(result, 0, 0);
  Libpq().clear(result);
  return status;
}

int ServerStorage::FileLockStatus() {
  // Free when a shared hold of the file lock can be had (and is let go).
  bool free = false;
  int status = AskLock(
      "SELECT CASE WHEN pg_try_advisory_lock_shared($1::int4, 0) "
      "THEN pg_advisory_unlock_shared($1::int4, 0) ELSE false END",
      0, free);
  return status != 0 ? status : free ? 0 : kStatusFileLocked;
}

int ServerStorage::RecordLockStatus(std::int64_t position) {
  if (int status = FileLockStatus()) return status;
  bool free = false;
  int status = AskLock(
      "SELECT CASE WHEN pg_try_advisory_lock($1::int4, $2::int4) "
      "THEN pg_advisory_unlock($1::int4, $2::int4) ELSE false END",
      position, free);
  return status != 0 ? status : free ? 0 : kStatusRecordLocked;
}

int ServerStorage::LockFile() {
  bool granted = false;
  if (int status = AskLock("SELECT pg_try_advisory_lock($1::int4, 0)",
                           0, granted)) {
    return status;
  }
  if (!granted) return kStatusFileLocked;
  // Taken first, then checked: a record lock another took meanwhile is seen
  // either here or by its holder's check of the file lock.
  pg_result* result = nullptr;
  int status = RunOnce(
      "SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND granted "
      "AND database = (SELECT oid FROM pg_database WHERE datname = current_database()) "
      "AND classid = $1::bigint::oid AND objid <> 0 AND objsubid = 2 AND pid <> pg_backend_pid()",
      Parameters().Text(tableOid_), result);
  bool othersHoldRecords =
      status != 0 || (Libpq().ntuples(result) == 1 && Int8(result, 0, 0) > 0);
  Libpq().clear(result);
  if (othersHoldRecords) {
    bool released = false;
    AskLock("SELECT pg_advisory_unlock($1::int4, 0)", 0, released);
    return status != 0 ? status : kStatusFileLocked;
  }
  return 0;
}

int ServerStorage::LockRecord(std::int64_t position) {
  if (position == lockedPosition_) return 0;
  UnlockRecord();
  bool granted = false;
  if (int status = AskLock("SELECT pg_try_advisory_lock($1::int4, $2::int4)", position, granted)) {
    return status;
  }
  if (!granted) {
    int status = FileLockStatus();
    return status != 0 ? status : kStatusRecordLocked;
  }
  lockedPosition_ = position;
  // Taken first, then checked, as for the file lock.
  if (int status = FileLockStatus()) {
    UnlockRecord();
    return status;
  }
  return 0;
}

void ServerStorage::UnlockRecord() {
  if (lockedPosition_ == 0) return;
  bool released = false;
  AskLock("SELECT pg_advisory_unlock($1::int4, $2::int4)", lockedPosition_, released);
  lockedPosition_ = 0;
}
