// How record files are named on a server: the table from the file's path
// under the installation's root however either is spelt, and the server as
// it may be shown, without its password.
#include <gtest/gtest.h>

#include <string>

#include "recordmanager/record_storage.h"
#include "recordmanager/server_storage.h"
#include "storage/btrcall.h"

namespace {

TEST(ServerNamesTest, TableIsThePathUnderTheRootHoweverSpelt) {
  struct Row {
    const char* name;
    const char* root;
    const char* path;
    const char* table;  // nullptr: refused, status 11
  };
  // The name under the root here is 64 characters of 'a', which the last row expects to be refused
  // as too long.
  const std::string tooLong = "/srv/zek/" + std::string(64, 'a');
  const Row rows[] = {
      {"as written", "/srv/zek/", "/srv/zek/DADES/TDespesa.dat", "dades/tdespesa.dat"},
      {"root ending in //, as $ZEKROOT/ makes it", "/srv/zek/", "/srv/zek//DADES/TDespesa.dat",
       "dades/tdespesa.dat"},
      {"root without its /", "/srv/zek", "/srv/zek/DADES/TDespesa.dat", "dades/tdespesa.dat"},
      {"root with doubled /", "/srv//zek//", "/srv/zek/DADES/TDespesa.dat", "dades/tdespesa.dat"},
      {". and .. components", "/srv/zek/./", "/srv/zek/./DADES/../DADES//./TDespesa.dat",
       "dades/tdespesa.dat"},
      {"no root: the current directory", "", "DADES/TDespesa.dat", "dades/tdespesa.dat"},
      {"outside the root", "/srv/zek/", "/srv/other/TDespesa.dat", nullptr},
      {"a sibling that begins with the root's name", "/srv/zek/", "/srv/zekold/TDespesa.dat",
       nullptr},
      {"the root itself", "/srv/zek/", "/srv/zek//", nullptr},
      {"longer than the server keeps", "/srv/zek/", tooLong.c_str(), nullptr},
  };
  for (const Row& row : rows) {
    // Settings are made afresh for each row, so only rootDir differs from case to case.
    StorageSettings settings;
    settings.rootDir = row.root;
    std::string table;
    const int status = ServerStorage::TableName(settings, row.path, table);
    if (row.table == nullptr) {
      // On a refusal the table is printed too, so a name half-written before the refusal shows in
      // the message.
      EXPECT_EQ(status, kStatusInvalidFileName) << row.name << ": " << table;
    } else {
      EXPECT_EQ(status, 0) << row.name;
      EXPECT_EQ(table, row.table) << row.name;
    }
  }
}

// A password is dropped from keyword=value strings (even with spaces around = or a quoted value
// holding an escaped quote) and from URIs, whether in user:password@ or in a query parameter;
// everything else is kept in its order.
TEST(ServerNamesTest, ServerIsShownWithoutItsPassword) {
  struct Row {
    const char* server;
    const char* shown;
  };
  const Row rows[] = {
      {"host=db dbname=orvo user=orvo", "host=db dbname=orvo user=orvo"},
      {"host=db password=secret dbname=orvo", "host=db dbname=orvo"},
      {"host = db  password = 'se cr\\'et' user=u", "host=db user=u"},
      {"password=secret", ""},
      {"postgresql://orvo:secret@db/orvo", "postgresql://orvo@db/orvo"},
      {"postgresql://db/orvo?password=secret&user=orvo", "postgresql://db/orvo?user=orvo"},
  };
  for (const Row& row : rows) EXPECT_EQ(ServerDescription(row.server), row.shown) << row.server;
}

}  // namespace
