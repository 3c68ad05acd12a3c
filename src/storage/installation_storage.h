// The installation's choice of where its record files live, read from
// Orvo.ini under the root directory, section "Dades": "Servidor", a libpq
// connection string (missing or blank: SQLite files beside the
// installation), and "Esquema", the schema of the installation's tables on
// that server (blank: "public").  Passwords are never taken from Orvo.ini.
#ifndef STORAGE_INSTALLATION_STORAGE_H_
#define STORAGE_INSTALLATION_STORAGE_H_

#include <string>

#include "recordmanager/record_storage.h"

// The storage Orvo.ini under rootDir (a suite directory text, ending in a
// backslash or slash, or empty) names; record files under rootDir name the
// server's tables.
StorageSettings InstallationStorage(const std::string& rootDir);

// Makes it the storage of the record files opened from now on.
void UseInstallationStorage(const std::string& rootDir);

#endif  // STORAGE_INSTALLATION_STORAGE_H_
