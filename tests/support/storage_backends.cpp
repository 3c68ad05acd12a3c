/*
 * Puts the SQLite or the server backend under the record manager for one test, and names the two
 * gtest parameters. ScopedStorage reads the libpq connection string from EXPCODES_TEST_SERVER. It
 * gives each server object a schema of its own and creates that schema before SetStorageSettings
 * installs the settings. Its destructor drops the schema with CASCADE and puts the default
 * settings back. RunOnServer opens a fresh connection for each statement, so it depends on nothing
 * but settings_.
 */
#include "support/storage_backends.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <cstdlib>

::testing::internal::ParamGenerator<Backend> AllBackends() {
  return ::testing::Values(Backend::kSqlite, Backend::kServer);
}

std::string BackendName(const ::testing::TestParamInfo<Backend>& info) {
  return info.param == Backend::kSqlite ? "Sqlite" : "Server";
}

ScopedStorage::ScopedStorage(Backend backend, const std::string& root) {
  // The root always ends in exactly one added "/": "/tmp/x" becomes "/tmp/x/", and "/tmp/x/" stays
  // as it is.
  settings_.rootDir = root.ends_with("/") ? root : root + "/";
  if (backend == Backend::kServer) {
    const char* server = std::getenv("EXPCODES_TEST_SERVER");
    available_ = server != nullptr && *server != '\0';
    // made counts the server objects built in this process, so two in one test under pid 4242 get
    // "test 4242.1" and "test 4242.2"; the space in the name is why every statement double-quotes
    // it.
    static int made = 0;
    settings_.server = available_ ? server : "";
    settings_.schema = "test " + std::to_string(::getpid()) + "." + std::to_string(++made);
  }
  // The schema is the test's own, made before any file goes into it (no
  // file makes its schema).
  if (backend == Backend::kServer && available_) {
    const std::string error = RunOnServer("CREATE SCHEMA \"" + settings_.schema + "\"");
    EXPECT_EQ(error, "") << "the test's schema";
  }
  // An unreachable server installs the default StorageSettings; a SQLite object keeps available_
  // true and installs settings_ with only rootDir set.
  SetStorageSettings(available_ ? settings_ : StorageSettings{});
}

ScopedStorage::~ScopedStorage() {
  // Only a server object whose schema was created drops it; CASCADE takes the tables made inside
  // it too.
  if (!settings_.server.empty() && available_) {
    RunOnServer("DROP SCHEMA IF EXISTS \"" + settings_.schema + "\" CASCADE");
  }
  SetStorageSettings(StorageSettings{});
}

std::string ScopedStorage::OrvoIni() const {
  if (settings_.server.empty()) return "";
  return "[Dades]\r\nServidor=" + settings_.server + "\r\nEsquema=" + settings_.schema + "\r\n";
}

std::string ScopedStorage::RunOnServer(const std::string& sql) const {
  PGconn* connection = PQconnectdb(settings_.server.c_str());
  // Notices from the server, such as DROP SCHEMA IF EXISTS on a missing schema, are discarded
  // instead of going to stderr.
  PQsetNoticeProcessor(connection, [](void*, const char*) {}, nullptr);
  PGresult* result = PQexec(connection, sql.c_str());
  ExecStatusType type = PQresultStatus(result);
  // Both command and row results count as success; any other status gives the connection's message
  // with "failed" appended.
  std::string error = type == PGRES_COMMAND_OK || type == PGRES_TUPLES_OK
                          ? ""
                          : std::string(PQerrorMessage(connection)) + "failed";
  PQclear(result);
  PQfinish(connection);
  return error;
}
