/*
 * Holds the process-wide storage state: the current settings, the wait hooks and the last failure.
 * It picks the storage that opens and creates use, SQLite files or a server, from whether the
 * settings name a server when the call is made. Storages record why a call failed with
 * SetStorageFailure, and StorageFailureText turns that into a line for the tools.
 * ServerDescription strips passwords from a connection string before it is shown.
 */
#include "recordmanager/record_storage.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "recordmanager/server_storage.h"
#include "recordmanager/sqlite_storage.h"

namespace {

// A function-local static, built on the first call.
StorageSettings& Settings() {
  static StorageSettings settings;
  return settings;
}

StorageWaitHooks& WaitHooks() {
  static StorageWaitHooks hooks;
  return hooks;
}

// The last call's failure, and whether anything is known of it: a call that
// succeeds (a listing makes one for every record) clears it by a look.
StorageFailure lastFailure;
bool failureKnown = false;

StorageFailure& Failure() { return lastFailure; }

// The end of a connection string's value that starts at at: quoted ('...',
// with \\ escapes) or up to the next blank.
std::size_t ValueEnd(const std::string& text, std::size_t at) {
  // Inside quotes, a backslash skips the next byte, so an escaped quote does not end the value.
  const bool quoted = at < text.size() && text[at] == '\'';
  std::size_t end = quoted ? at + 1 : at;
  while (end < text.size() && (quoted ? text[end] != '\'' : text[end] != ' ')) {
    if (text[end] == '\\') ++end;
    ++end;
  }
  // A quoted value ends just after its closing quote. An unquoted one ends at the blank, or at the
  // end of the text.
  return quoted ? std::min(end + 1, text.size()) : std::min(end, text.size());
}

}  // namespace

std::string ServerDescription(const std::string& server) {
  // A URI: the password between "user:" and "@".
  if (server.starts_with("postgres")) {
    std::string shown = server;
    const std::size_t scheme = shown.find("://");
    const std::size_t at = shown.find('@');
    if (scheme != std::string::npos && at != std::string::npos) {
      const std::size_t colon = shown.find(':', scheme + 3);
      if (colon != std::string::npos && colon < at) shown.erase(colon, at - colon);
    }
    // A password given as a query parameter is erased together with the "&" that follows it, or,
    // when it is last, with the "?" or "&" before it.
    const std::size_t query = shown.find("password=");
    if (query != std::string::npos) {
      const std::size_t next = shown.find('&', query);
      if (next != std::string::npos) shown.erase(query, next + 1 - query);
      else shown.erase(query - 1);  // with its "?" or "&"
    }
    return shown;
  }
  // Keyword = value pairs: the password's pair is left out.
  std::string shown;
  std::size_t at = 0;
  // Each pass reads one "key = value" pair, with blanks allowed around "=". For example, "host=db
  // password='a b' user=x" gives "host=db user=x": the quoted value is skipped whole.
  for (;;) {
    at = server.find_first_not_of(' ', at);
    if (at == std::string::npos) break;
    const std::size_t keyEnd = std::min(server.find_first_of(" =", at), server.size());
    const std::string key = server.substr(at, keyEnd - at);
    std::size_t value = server.find_first_not_of(' ', keyEnd);
    if (value != std::string::npos && server[value] == '=') value = server.find_first_not_of(' ', value + 1);
    if (value == std::string::npos) value = server.size();
    const std::size_t end = ValueEnd(server, value);
    if (key != "password") {
      shown += (shown.empty() ? "" : " ") + key + "=" + server.substr(value, end - value);
    }
    at = end;
  }
  return shown;
}

const StorageFailure& LastStorageFailure() { return Failure(); }

std::string StorageFailureText() {
  const StorageFailure& failure = Failure();
  std::string text = failure.text;
  // Without text, the system's message for the error number is used. A server, when set, goes in
  // front, so an entry with a server "host=db" and nothing else gives "server host=db".
  if (text.empty() && failure.systemError != 0) text = std::strerror(failure.systemError);
  if (!failure.server.empty()) text = "server " + failure.server + (text.empty() ? "" : ": " + text);
  return text;
}

void SetStorageFailure(const StorageFailure& failure) {
  lastFailure = failure;
  failureKnown = true;
}

void ClearStorageFailure() {
  // Successful calls are frequent, so the reset is skipped when nothing was recorded.
  if (!failureKnown) return;
  lastFailure = StorageFailure{};
  failureKnown = false;
}

void SetStorageSettings(const StorageSettings& settings) { Settings() = settings; }

const StorageSettings& CurrentStorageSettings() { return Settings(); }

void SetStorageWaitHooks(StorageWaitHooks hooks) { WaitHooks() = std::move(hooks); }

const StorageWaitHooks& StorageWaits() { return WaitHooks(); }

int OpenRecordStorage(const std::string& path, std::unique_ptr<RecordStorage>& storage) {
  // The settings are read at each call, so a change affects only later opens. storage is assigned
  // only on success.
  if (!Settings().server.empty()) {
    auto table = std::make_unique<ServerStorage>(Settings());
    if (int status = table->Open(path)) return status;
    storage = std::move(table);
    return 0;
  }
  auto file = std::make_unique<SqliteStorage>();
  if (int status = file->Open(path)) return status;
  storage = std::move(file);
  return 0;
}

int CreateRecordStorage(const std::string& path, const RecordSpec& spec, bool replace) {
  if (!Settings().server.empty()) return ServerStorage::Create(Settings(), path, spec, replace);
  return SqliteStorage::Create(path, spec, replace);
}
