// Reads every record of a 65,536-record file in key order through the record
// layer (ReadByKey, then StepRecords) and, beside it, the same records by
// plain SQLite stepping one prepared statement; prints both times and their
// ratio.  With EXPCODES_TEST_SERVER (a libpq connection string) set, does
// the same with the file as a table on that server, against psql exporting
// the table in key order, and prints that ratio too.
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "recordmanager/record_client.h"
#include "recordmanager/record_spec.h"
#include "recordmanager/record_storage.h"
#include "session/session.h"
#include "storage/record_layer.h"

namespace {

constexpr int kRecords = 65536;

std::string Record(int i) {
  char code[8];
  std::snprintf(code, sizeof code, "%04X", (static_cast<unsigned>(i) * 40503u) & 0xFFFFu);  // shuffled, unique
  std::string record = std::string(code) + " concepte de despesa " + std::to_string(i);
  record.resize(27, ' ');
  return record;
}

bool MakeFile(const std::string& path) {
  KeySpec code{{{1, 4, 0}}, 4, false};
  KeySpec description{{{5, 23, 0}}, 23, true};
  RecordClient file;
  int status = RecordClient::Create(path, MakeCreationSpec(27, {code, description}));
  if (status == 0) status = file.Open(path);
  if (status == 0) status = file.Transaction(kOpBeginTransaction);
  for (int i = 0; status == 0 && i < kRecords; ++i) status = file.Insert(Record(i));
  if (status == 0) status = file.Transaction(kOpEndTransaction);
  if (status != 0) std::fprintf(stderr, "record-scan: status %d\n", status);
  return status == 0;
}

// Times one scan, keeping the best time seen so far.
template <typename Scan>
void Time(Scan scan, double& best) {
  auto start = std::chrono::steady_clock::now();
  if (scan() != kRecords) {
    std::fprintf(stderr, "record-scan: a scan did not read every record\n");
    std::exit(1);
  }
  std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  best = std::min(best, elapsed.count());
}

// Opens the file (name without ".dat") as fileNumber at its first scan.
// Kept out of line, so that callgrind counts each scan's instructions apart.
[[gnu::noinline]] int LayerScan(int fileNumber, const std::string& name) {
  static std::string area(27, ' ');
  if (FindSlot(fileNumber) <= 0 && OpenRecordFile(fileNumber, name, area) != 0) return -1;
  int count = 0;
  for (int status = ReadByKey(fileNumber, 0, "", 1); status == 0;
       status = StepRecords(fileNumber, 1)) {
    ++count;
  }
  return count;
}

constexpr const char* kPlainSql = "SELECT data FROM records ORDER BY k0, position";

[[gnu::always_inline]] inline int StepRows(sqlite3_stmt* statement) {
  char area[27];
  int count = 0;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    std::size_t length = std::min<std::size_t>(sizeof area, sqlite3_column_bytes(statement, 0));
    std::memcpy(area, sqlite3_column_blob(statement, 0), length);
    ++count;
  }
  sqlite3_reset(statement);
  return count;
}

// The plain scans, as SQLite comes and on a connection with the page cache
// the record layer gives a walk through a scattered file (this one); kept
// apart as well (two functions of the same code are not made one).
#if defined(__clang__)
#define SCAN_APART [[gnu::noinline]]
#else
#define SCAN_APART [[gnu::noipa]]
#endif
SCAN_APART int SqliteScan(sqlite3_stmt* statement) { return StepRows(statement); }
SCAN_APART int CachedSqliteScan(sqlite3_stmt* statement) { return StepRows(statement); }

// Runs psql with one command on the server, its output dropped; true when
// it succeeded.
bool RunPsql(const std::string& server, const std::string& command) {
  std::vector<std::string> words = {"psql", "-X", "-q", "-d", server, "-c", command};
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int started = posix_spawnp(&pid, "psql", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (started != 0 || ::waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The scan with the file as a table of the server, in a schema of its own
// that is dropped afterwards, against psql's export.
bool ServerScan(const std::string& server, const std::filesystem::path& dir, int rounds) {
  StorageSettings settings;
  settings.server = server;
  settings.schema = "record-scan " + std::to_string(::getpid());
  settings.rootDir = dir.string() + "/";
  settings.createSchema = true;
  SetStorageSettings(settings);
  if (!MakeFile((dir / "SCAN.dat").string())) return false;
  const std::string table = "\"" + settings.schema + "\".\"scan.dat\"";
  double layer = 1e9;
  double plain = 1e9;
  for (int round = 0; round < rounds; ++round) {
    Time([&] { return LayerScan(502, (dir / "SCAN").string()); }, layer);
    Time([&] {
      return RunPsql(server, "COPY (SELECT data FROM " + table + " ORDER BY k0) TO STDOUT")
                 ? kRecords
                 : -1;
    }, plain);
  }
  ResetRecordManager();
  RunPsql(server, "SET client_min_messages = warning; DROP SCHEMA \"" + settings.schema +
                      "\" CASCADE");
  SetStorageSettings(StorageSettings{});
  std::printf("record layer on the server: %.1f ms for %d records\n", layer * 1e3, kRecords);
  std::printf("psql export: %.1f ms\n", plain * 1e3);
  std::printf("record-scan-server: %.2f (target <= 2.00)\n", layer / plain);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Five rounds unless told (one is enough for counting instructions).
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::filesystem::path dir = std::filesystem::temp_directory_path() / "expcodes-record-scan";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::string path = (dir / "SCAN.dat").string();
  if (!MakeFile(path)) {
    std::fprintf(stderr, "record-scan: cannot make %s\n", path.c_str());
    return 1;
  }
  // Plain SQLite as it comes, and with the 8 MB page cache the record layer
  // gives a walk whose records are scattered over the table, as they are
  // here, so that what the cache does is seen apart.
  sqlite3* db = nullptr;
  sqlite3_stmt* statement = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_prepare_v2(db, kPlainSql, -1, &statement, nullptr);
  sqlite3* cachedDb = nullptr;
  sqlite3_stmt* cachedStatement = nullptr;
  sqlite3_open_v2(path.c_str(), &cachedDb, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_exec(cachedDb, "PRAGMA cache_size=-8192", nullptr, nullptr, nullptr);
  sqlite3_prepare_v2(cachedDb, kPlainSql, -1, &cachedStatement, nullptr);

  // Rounds alternate, so that the scans meet the same load and caches.
  double layer = 1e9;
  double plain = 1e9;
  double cached = 1e9;
  for (int round = 0; round < rounds; ++round) {
    Time([&] { return LayerScan(501, (dir / "SCAN").string()); }, layer);
    Time([&] { return SqliteScan(statement); }, plain);
    Time([&] { return CachedSqliteScan(cachedStatement); }, cached);
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  sqlite3_finalize(cachedStatement);
  sqlite3_close(cachedDb);
  ResetRecordManager();
  std::filesystem::remove_all(dir);

  std::printf("record layer: %.1f ms for %d records\n", layer * 1e3, kRecords);
  std::printf("plain SQLite: %.1f ms\n", plain * 1e3);
  std::printf("plain SQLite with the same page cache: %.1f ms (ratio %.2f)\n", cached * 1e3,
              layer / cached);
  std::printf("record-scan: %.2f (target <= 1.10)\n", layer / plain);
  const char* server = std::getenv("EXPCODES_TEST_SERVER");
  if (server != nullptr && *server != '\0') {
    std::filesystem::create_directories(dir);
    bool scanned = ServerScan(server, dir, rounds);
    std::filesystem::remove_all(dir);
    if (!scanned) return 1;
  }
  return 0;
}
