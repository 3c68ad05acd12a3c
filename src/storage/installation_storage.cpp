/*
 * Reads the installation's storage choice from Orvo.ini under the root and installs it. Server and
 * schema are trimmed of spaces and tabs. The root becomes a host path ending in a slash.
 */
#include "storage/installation_storage.h"

#include "platform/paths.h"
#include "session/ini_file.h"

namespace {

std::string Trimmed(const std::string& text) {
  std::size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return "";
  return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

}  // namespace

StorageSettings InstallationStorage(const std::string& rootDir) {
  StorageSettings settings;
  const std::string ini = rootDir + "Orvo.ini";
  settings.server = Trimmed(ReadIniValue(ini, "Dades", "Servidor"));
  std::string schema = Trimmed(ReadIniValue(ini, "Dades", "Esquema"));
  // A blank schema keeps the default that StorageSettings holds.
  if (!schema.empty()) settings.schema = schema;
  // Record file names reach the record manager as host paths.
  settings.rootDir = rootDir.empty() ? "" : HostPath(rootDir);
  if (!settings.rootDir.empty() && settings.rootDir.back() != '/') settings.rootDir += '/';
  return settings;
}

void UseInstallationStorage(const std::string& rootDir) {
  SetStorageSettings(InstallationStorage(rootDir));
}
