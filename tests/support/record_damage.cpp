/*
 * Opens an existing SQLite file read-write and runs SQL on it. DamageRecordFile closes the file at
 * once, while SqliteHolder keeps it open until Release or its destruction.
 */
#include "support/record_damage.h"

#include <sqlite3.h>

std::string DamageRecordFile(const std::string& hostPath, const std::string& sql) {
  sqlite3* db = nullptr;
  std::string error;
  // Without SQLITE_OPEN_CREATE, a missing file fails here and is not made.
  if (sqlite3_open_v2(hostPath.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    error = sqlite3_errmsg(db);
  } else {
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      error = message ? message : "failed";
    }
    sqlite3_free(message);
  }
  sqlite3_close(db);
  return error;
}

SqliteHolder::SqliteHolder(const std::string& hostPath, const char* sql) {
  char* message = nullptr;
  if (sqlite3_open_v2(hostPath.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    error_ = sqlite3_errmsg(db_);
  } else if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    error_ = message ? message : "failed";
  }
  sqlite3_free(message);
}

void SqliteHolder::Release() {
  sqlite3_close(db_);
  // Nulling db_ lets the destructor call Release again harmlessly, since closing a null handle
  // does nothing.
  db_ = nullptr;
}
