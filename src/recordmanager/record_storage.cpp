#include "recordmanager/record_storage.h"

#include <utility>

#include "recordmanager/server_storage.h"
#include "recordmanager/sqlite_storage.h"

namespace {

StorageSettings& Settings() {
  static StorageSettings settings;
  return settings;
}

StorageWaitHooks& WaitHooks() {
  static StorageWaitHooks hooks;
  return hooks;
}

}  // namespace

void SetStorageSettings(const StorageSettings& settings) { Settings() = settings; }

const StorageSettings& CurrentStorageSettings() { return Settings(); }

void SetStorageWaitHooks(StorageWaitHooks hooks) { WaitHooks() = std::move(hooks); }

const StorageWaitHooks& StorageWaits() { return WaitHooks(); }

int OpenRecordStorage(const std::string& path, std::unique_ptr<RecordStorage>& storage) {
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
