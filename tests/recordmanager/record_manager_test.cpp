// The record manager through BTRCALL, on temporary files and on the test
// server: one table of cases for both storages.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include "platform/termination.h"
#include "recordmanager/record_client.h"
#include "recordmanager/record_spec.h"
#include "recordmanager/test_records.h"
#include "support/storage_backends.h"
#include "support/test_host.h"

namespace {

class RecordManagerTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (!storage.available()) GTEST_SKIP() << "no test server (EXPCODES_TEST_SERVER)";
    path = dir.File("test.dat");
    ASSERT_EQ(RecordClient::Create(path, TestSpec()), 0);
    ASSERT_EQ(file.Open(path), 0);
  }
  void Load(const std::vector<std::string>& records) {
    for (const std::string& record : records) ASSERT_EQ(file.Insert(record), 0) << record;
  }
  // The names of every record in the order of key, from Get First on.
  std::string Walk(int key, bool backward = false) {
    std::string names;
    std::string record;
    int status = file.Get(backward ? kOpGetLast : kOpGetFirst, key, record);
    while (status == 0) {
      names += record.substr(2, 4) + " ";
      status = file.Get(backward ? kOpGetPrevious : kOpGetNext, key, record);
    }
    EXPECT_EQ(status, kStatusEndOfFile);
    return names;
  }

  TempDir dir;
  ScopedStorage storage{GetParam(), dir.path()};
  std::string path;
  RecordClient file;
};

TEST_P(RecordManagerTest, StatGivesBackTheCreationSpecificationWithTheRecordCount) {
  Load({Record(1, "aaaa", "x1"), Record(2, "bbbb", "x2")});
  std::string statistics;
  ASSERT_EQ(file.Stat(statistics), 0);
  std::string expected = TestSpec();
  expected[6] = 2;
  EXPECT_EQ(statistics, expected);
}

TEST_P(RecordManagerTest, KeysOrderBinaryAlternateAndSegmentedValues) {
  Load({Record(0x0102, "beta", "b1"), Record(0x0201, "Alfa", "a1"), Record(3, "gamm", "b1"),
        Record(0xFF00, "ALFA", "a1"), Record(4, "alfa", "a0")});
  // Binary numbers as unsigned little-endian: 3, 4, 0x0102, 0x0201, 0xFF00.
  EXPECT_EQ(Walk(0), "gamm alfa beta Alfa ALFA ");
  // Names without regard to case; equal names in insertion order.
  EXPECT_EQ(Walk(1), "Alfa ALFA alfa beta gamm ");
  EXPECT_EQ(Walk(1, true), "gamm beta alfa ALFA Alfa ");
  // Tag, then number.
  EXPECT_EQ(Walk(2), "alfa Alfa ALFA gamm beta ");
}

TEST_P(RecordManagerTest, KeyedGetsFindTheirRecord) {
  Load({Record(10, "aaaa", "t1"), Record(20, "bbbb", "t1"), Record(30, "cccc", "t1")});
  struct Case {
    int operation;
    int number;
    int status;
    std::string name;
  } cases[] = {
      {kOpGetEqual, 20, 0, "bbbb"},          {kOpGetEqual, 25, kStatusKeyNotFound, ""},
      {kOpGetGreaterOrEqual, 20, 0, "bbbb"}, {kOpGetGreaterOrEqual, 21, 0, "cccc"},
      {kOpGetGreater, 20, 0, "cccc"},        {kOpGetGreater, 30, kStatusEndOfFile, ""},
      {kOpGetLessOrEqual, 20, 0, "bbbb"},    {kOpGetLessOrEqual, 19, 0, "aaaa"},
      {kOpGetLess, 20, 0, "aaaa"},           {kOpGetLess, 10, kStatusEndOfFile, ""},
  };
  for (const Case& c : cases) {
    std::string record;
    std::string key = Record(c.number, "", "");
    int status = file.Get(c.operation, 0, record, key);
    EXPECT_EQ(status, c.status) << c.operation << " " << c.number;
    if (c.status == 0) {
      EXPECT_EQ(record.substr(2, 4), c.name) << c.operation << " " << c.number;
      EXPECT_EQ(key.substr(0, 2), record.substr(0, 2)) << "the key comes back as stored";
    } else {
      EXPECT_EQ(record, "") << "nothing returned on failure";
    }
  }
}

TEST_P(RecordManagerTest, UniqueKeyRefusesADuplicate) {
  Load({Record(1, "same", "t1")});
  EXPECT_EQ(file.Insert(Record(1, "othr", "t2")), kStatusDuplicateKey);
  EXPECT_EQ(file.Insert(Record(2, "same", "t1")), 0) << "key 1 allows duplicates";
}

TEST_P(RecordManagerTest, ShortDataBufferGetsTheRecordCut) {
  Load({Record(1, "abcd", "t1")});
  std::string record;
  std::string key;
  EXPECT_EQ(file.Get(kOpGetFirst, 0, record, key, 5), kStatusDataBufferTooShort);
  EXPECT_EQ(record, Record(1, "abc", ""));
  EXPECT_EQ(file.Get(kOpGetNext, 0, record), kStatusEndOfFile) << "the position was set";
}

TEST_P(RecordManagerTest, PositionsReadRecordsDirectly) {
  Load({Record(1, "aaaa", "t1"), Record(2, "bbbb", "t1")});
  std::string record;
  std::uint32_t position = 0;
  EXPECT_EQ(file.GetPosition(position), 0) << "Insert sets the position";
  ASSERT_EQ(file.Get(kOpGetFirst, 0, record), 0);
  ASSERT_EQ(file.GetPosition(position), 0);
  ASSERT_EQ(file.Get(kOpGetLast, 0, record), 0);
  ASSERT_EQ(file.GetDirect(position, 0, record), 0);
  EXPECT_EQ(record.substr(2, 4), "aaaa");
  ASSERT_EQ(file.Get(kOpGetNext, 0, record), 0) << "Get Direct sets the position";
  EXPECT_EQ(record.substr(2, 4), "bbbb");
  EXPECT_EQ(file.GetDirect(99, 0, record), kStatusInvalidRecordAddress);
  EXPECT_EQ(file.GetDirect(position, 7, record), kStatusInvalidKeyNumber);
}

TEST_P(RecordManagerTest, NextGoesOnFromADeletedRecord) {
  Load({Record(1, "aaaa", "t1"), Record(2, "bbbb", "t1"), Record(3, "cccc", "t1")});
  std::string record;
  std::string key = Record(2, "", "");
  ASSERT_EQ(file.Get(kOpGetEqual, 0, record, key), 0);
  ASSERT_EQ(file.Delete(), 0);
  std::uint32_t position;
  EXPECT_EQ(file.GetPosition(position), kStatusInvalidPositioning);
  ASSERT_EQ(file.Get(kOpGetNext, 0, record), 0);
  EXPECT_EQ(record.substr(2, 4), "cccc");
  ASSERT_EQ(file.Update(Record(3, "CCCC", "t9")), 0);
  EXPECT_EQ(Walk(2), "aaaa CCCC ");
}

// A long walk reads ahead in growing pieces; every record comes once, in
// order, across the pieces' edges, also where a run of equal values in a
// key with duplicates fills a piece or straddles two.
// Long walks, whose read ahead grows to its largest pieces: with the records
// written in key order, and written scattered (record n + 1 written long
// before or after record n, as concepts added over the years are), which
// changes the pages a walk reads and, on SQLite, the open's page cache.
TEST_P(RecordManagerTest, LongWalksMeetEveryRecordOnceInOrder) {
  constexpr int kRecords = 700;
  const char* const names[] = {"aaaa", "bbbb", "cccc", "dddd", "eeee", "ffff", "gggg"};
  for (const int stride : {1, 263}) {  // 263 is prime to 700: each number once
    SCOPED_TRACE(stride == 1 ? "written in key order" : "written scattered");
    const std::string walkedPath = dir.File("walk" + std::to_string(stride) + ".dat");
    ASSERT_EQ(RecordClient::Create(walkedPath, TestSpec()), 0);
    RecordClient walked;
    ASSERT_EQ(walked.Open(walkedPath), 0);
    // The record written in position p has number written[p - 1].
    std::vector<int> written;
    for (int p = 1; p <= kRecords; ++p) written.push_back((p - 1) * stride % kRecords + 1);
    ASSERT_EQ(walked.Transaction(kOpBeginTransaction), 0);
    for (int number : written) {
      ASSERT_EQ(walked.Insert(Record(number, names[number % 7], "t1")), 0);
    }
    ASSERT_EQ(walked.Transaction(kOpEndTransaction), 0);
    // Key 0: by number.  Key 1: by name, equal names by position.
    std::vector<int> byNumber;
    std::vector<int> byName;
    for (int i = 1; i <= kRecords; ++i) byNumber.push_back(i);
    for (int name = 0; name < 7; ++name) {
      for (int number : written) {
        if (number % 7 == name) byName.push_back(number);
      }
    }
    auto walk = [&](int key, bool backward) {
      std::vector<int> numbers;
      std::string record;
      int status = walked.Get(backward ? kOpGetLast : kOpGetFirst, key, record);
      while (status == 0 && numbers.size() <= kRecords) {
        numbers.push_back(static_cast<unsigned char>(record[0]) |
                          (static_cast<unsigned char>(record[1]) << 8));
        status = walked.Get(backward ? kOpGetPrevious : kOpGetNext, key, record);
      }
      EXPECT_EQ(status, kStatusEndOfFile) << "key " << key;
      return numbers;
    };
    EXPECT_EQ(walk(0, false), byNumber);
    EXPECT_EQ(walk(1, false), byName);
    std::reverse(byNumber.begin(), byNumber.end());
    std::reverse(byName.begin(), byName.end());
    EXPECT_EQ(walk(0, true), byNumber);
    EXPECT_EQ(walk(1, true), byName);
  }
}

// A walk along one key reads only that key's stored value; a step along
// another key still goes on from the current record in that key's order,
// through records that share its value, even when another handle deleted
// the current record meanwhile.
TEST_P(RecordManagerTest, AStepAlongAnotherKeyGoesOnFromTheCurrentRecord) {
  Load({Record(1, "cccc", "t1"), Record(2, "aaaa", "t1"), Record(3, "bbbb", "t1"),
        Record(4, "bbbb", "t1"), Record(5, "aaaa", "t1")});
  // Key 1 order: aaaa(2) aaaa(5) bbbb(3) bbbb(4) cccc(1).
  struct Step {
    int operation;
    int key;
    int number;  // of the record expected
  } steps[] = {
      {kOpGetFirst, 0, 1},    {kOpGetNext, 0, 2},     {kOpGetNext, 1, 5},
      {kOpGetNext, 1, 3},     {kOpGetNext, 0, 4},     {kOpGetPrevious, 1, 3},
      {kOpGetPrevious, 1, 5}, {kOpGetPrevious, 0, 4}, {kOpGetNext, 2, 5},
  };
  for (const Step& step : steps) {
    std::string record;
    ASSERT_EQ(file.Get(step.operation, step.key, record), 0) << step.operation << " " << step.key;
    EXPECT_EQ(record.substr(0, 2), Record(step.number, "", "")) << step.operation << " along key "
                                                                << step.key;
  }
  std::string record;
  std::string key = Record(3, "", "");
  ASSERT_EQ(file.Get(kOpGetEqual, 0, record, key), 0);
  RecordClient other;
  ASSERT_EQ(other.Open(path), 0);
  ASSERT_EQ(other.Get(kOpGetEqual, 0, record, key), 0);
  ASSERT_EQ(other.Delete(), 0);
  ASSERT_EQ(file.Get(kOpGetNext, 1, record), 0);
  EXPECT_EQ(record, Record(4, "bbbb", "t1")) << "on from the deleted record's place";
}

TEST_P(RecordManagerTest, ScanSeesWhatAnotherHandleWroteMeanwhile) {
  Load({Record(1, "aaaa", "t1"), Record(3, "cccc", "t1"), Record(4, "dddd", "t1")});
  std::string record;
  ASSERT_EQ(file.Get(kOpGetFirst, 0, record), 0);
  ASSERT_EQ(file.Get(kOpGetNext, 0, record), 0);  // reads ahead
  RecordClient other;
  ASSERT_EQ(other.Open(path), 0);
  std::string key = Record(4, "", "");
  ASSERT_EQ(other.Get(kOpGetEqual, 0, record, key), 0);
  ASSERT_EQ(other.Delete(), 0);
  ASSERT_EQ(other.Insert(Record(2, "bbbb", "t1")), 0);
  EXPECT_EQ(Walk(0), "aaaa bbbb cccc ");
  ASSERT_EQ(file.Get(kOpGetFirst, 0, record), 0);
  ASSERT_EQ(file.Get(kOpGetNext, 0, record), 0);
  ASSERT_EQ(other.Insert(Record(5, "eeee", "t1")), 0);
  ASSERT_EQ(file.Get(kOpGetNext, 0, record), 0);
  ASSERT_EQ(file.Get(kOpGetNext, 0, record), 0);
  EXPECT_EQ(record.substr(2, 4), "eeee");
}

TEST_P(RecordManagerTest, RecordLocksAreSeenByAnotherOpen) {
  Load({Record(1, "aaaa", "t1"), Record(2, "bbbb", "t1")});
  RecordClient other;
  ASSERT_EQ(other.Open(path), 0);
  std::string record;
  std::string key = Record(1, "", "");
  ASSERT_EQ(file.Get(kOpGetEqual + kLockBias, 0, record, key), 0);
  key = Record(1, "", "");
  EXPECT_EQ(other.Get(kOpGetEqual + kLockBias, 0, record, key), kStatusRecordLocked);
  EXPECT_EQ(record, "");
  EXPECT_EQ(other.Get(kOpGetEqual, 0, record, key), 0) << "reading without a lock is free";
  EXPECT_EQ(other.Update(Record(1, "zzzz", "t1")), kStatusRecordLocked);
  EXPECT_EQ(other.Get(kOpGetLast + kLockBias, 0, record), 0) << "another record is free";
  ASSERT_EQ(file.Get(kOpGetNext, 0, record), 0);  // moving on gives the lock up
  EXPECT_EQ(other.GetDirect(1, 0, record, true), 0);
  EXPECT_EQ(file.Get(kOpGetFirst + kLockBias, 0, record), kStatusRecordLocked);
  ASSERT_EQ(other.Unlock(), 0);
  EXPECT_EQ(file.Get(kOpGetFirst + kLockBias, 0, record), 0);
}

TEST_P(RecordManagerTest, FileLockOfAnExclusiveOpenStopsOpensAndLockingReads) {
  Load({Record(1, "aaaa", "t1")});
  RecordClient exclusive;
  ASSERT_EQ(exclusive.Open(path, kOpenExclusive), 0);
  RecordClient other;
  EXPECT_EQ(other.Open(path), kStatusFileLocked);
  std::string record;
  EXPECT_EQ(file.Get(kOpGetFirst + kLockBias, 0, record), kStatusFileLocked);
  EXPECT_EQ(file.Get(kOpGetFirst, 0, record), 0);
  EXPECT_EQ(file.Insert(Record(2, "bbbb", "t1")), kStatusFileLocked);
  exclusive.Close();
  EXPECT_EQ(other.Open(path), 0);
  EXPECT_EQ(file.Get(kOpGetFirst + kLockBias, 0, record), 0);
  EXPECT_EQ(exclusive.Open(path, kOpenExclusive), kStatusFileLocked) << "a record lock is held";
}

TEST_P(RecordManagerTest, CreateAndOpenReportWhatIsWrong) {
  KeySpec key{{{1, 2, 0}}, 2, false};
  std::string good = MakeCreationSpec(4, {key});
  std::string acs = MakeCreationSpec(4, {KeySpec{{{1, 2, kSegmentAlternate}}, 2, false}});
  struct Case {
    const char* what;
    std::string spec;
    int status;
  } cases[] = {
      {"good", good, 0},
      {"short header", good.substr(0, 10), kStatusInvalidRecordLength},
      {"record too long", MakeCreationSpec(1537, {key}), kStatusInvalidRecordLength},
      {"no keys", MakeCreationSpec(4, {}), kStatusInvalidNumberOfKeys},
      {"segment missing", good.substr(0, 20), kStatusInvalidNumberOfKeys},
      {"segment past the record", MakeCreationSpec(1, {key}), kStatusInvalidKeyPosition},
      {"no collating sequence", acs, kStatusInvalidCollatingSequence},
      {"spaces (no dictionary)", std::string(1536, ' '), kStatusInvalidRecordLength},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RecordClient::Create(dir.File("f.dat"), c.spec), c.status) << c.what;
  }
  EXPECT_EQ(RecordClient::Create(dir.File("f.dat"), good, false), kStatusFileExists);

  std::string record;
  RecordClient other;
  EXPECT_EQ(other.Open(dir.File("missing.dat")), kStatusFileNotFound);
  EXPECT_EQ(other.Get(kOpGetFirst, 0, record), kStatusFileNotOpen);
  if (GetParam() != Backend::kSqlite) return;
  WriteFileBytes(dir.File("text.dat"), "this is not a record file\r\n");
  EXPECT_EQ(other.Open(dir.File("text.dat")), kStatusIoError);
  std::string database = ReadFileBytes(dir.File("f.dat"));
  WriteFileBytes(dir.File("cut.dat"), database.substr(0, database.size() / 2));
  EXPECT_EQ(other.Open(dir.File("cut.dat")), kStatusIoError);
}

// The lock file beside a record file is shared by every operator: what is
// planted in its place is never followed nor waited on, and the open says so.
TEST(RecordLockFileTest, PlantedLockFileIsRefusedAndNeverFollowed) {
  TempDir dir;
  const std::string path = dir.File("test.dat");
  ASSERT_EQ(RecordClient::Create(path, TestSpec()), 0);
  ::unlink((path + "-lock").c_str());
  ASSERT_EQ(::chmod(path.c_str(), 0660), 0);
  {
    RecordClient file;
    ASSERT_EQ(file.Open(path), 0);
    struct stat lock;
    ASSERT_EQ(::lstat((path + "-lock").c_str(), &lock), 0);
    EXPECT_EQ(lock.st_mode & 0777, 0660u) << "the record file's permissions";
  }
  struct Planted {
    const char* what;
    void (*plant)(const std::string& at, const std::string& target);
  } planted[] = {
      {"link to a missing file", [](const std::string& at, const std::string& target) {
         ASSERT_EQ(::symlink(target.c_str(), at.c_str()), 0);
       }},
      {"link to an existing file", [](const std::string& at, const std::string& target) {
         WriteFileBytes(target, "keep");
         ASSERT_EQ(::symlink(target.c_str(), at.c_str()), 0);
       }},
      {"FIFO", [](const std::string& at, const std::string&) {
         ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
       }},
      {"directory", [](const std::string& at, const std::string&) {
         ASSERT_EQ(::mkdir(at.c_str(), 0700), 0);
       }},
  };
  for (const Planted& p : planted) {
    const std::string at = path + "-lock";
    const std::string target = dir.File("target");
    ::unlink(at.c_str());
    ::rmdir(at.c_str());
    ::unlink(target.c_str());
    p.plant(at, target);
    const bool existed = ::access(target.c_str(), F_OK) == 0;
    RecordClient file;
    EXPECT_EQ(file.Open(path), kStatusIoError) << p.what;
    EXPECT_EQ(::access(target.c_str(), F_OK) == 0, existed) << p.what;
    if (existed) {
      EXPECT_EQ(ReadFileBytes(target), "keep") << p.what;
    }
  }
}

// Database roles of a test's own, with random names, dropped with what they
// were granted when the test ends.
class TestRoles {
 public:
  explicit TestRoles(const ScopedStorage& storage) : storage_(storage) {}
  ~TestRoles() {
    for (const std::string& role : roles_) {
      storage_.RunOnServer("DROP OWNED BY " + role + "; DROP ROLE " + role);
    }
  }
  // Makes a role that may log in; its name.
  std::string Make(const std::string& what) {
    const std::string role = "expcodes_" + what + "_" + std::to_string(::getpid()) + "_" +
                             std::to_string(roles_.size());
    EXPECT_EQ(storage_.RunOnServer("CREATE ROLE " + role + " LOGIN"), "") << role;
    roles_.push_back(role);
    return role;
  }

 private:
  const ScopedStorage& storage_;
  std::vector<std::string> roles_;
};

// Runs sql on the test server as role; the first column of its first row,
// or "error: ..." when it fails.
std::string RunAs(const ScopedStorage& storage, const std::string& role, const std::string& sql) {
  PGconn* connection = PQconnectdb((storage.settings().server + " user=" + role).c_str());
  PGresult* result = PQexec(connection, sql.c_str());
  std::string answer;
  if (PQresultStatus(result) == PGRES_TUPLES_OK || PQresultStatus(result) == PGRES_COMMAND_OK) {
    answer = PQntuples(result) > 0 ? PQgetvalue(result, 0, 0) : "";
  } else {
    answer = std::string("error: ") + PQerrorMessage(connection);
  }
  PQclear(result);
  PQfinish(connection);
  return answer;
}

// What only the server has: its tables and its connection.
using ServerTableTest = RecordManagerTest;

// A server's table damaged by another program: every open reports it, and
// a table that is no record file is never replaced by an open's create.
TEST_P(ServerTableTest, DamagedTableDoesNotOpen) {
  file.Close();
  const std::string schema = "\"" + storage.settings().schema + "\"";
  const std::string table = schema + ".\"test.dat\"";
  const std::string dropIndexOfK1 =
      "DO $$ BEGIN EXECUTE 'DROP INDEX ' || (SELECT indexrelid::regclass::text FROM pg_index i "
      "JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = i.indkey[0] "
      "WHERE i.indrelid = '" + table + "'::regclass AND a.attname = 'k1'); END $$";
  struct Case {
    const char* what;
    std::string sql;
    int status;
  } cases[] = {
      {"index dropped", dropIndexOfK1, kStatusIoError},
      {"a key column more", "ALTER TABLE " + table + " ADD COLUMN k3 bytea", kStatusIoError},
      {"a key column made text", "ALTER TABLE " + table + " ALTER COLUMN k0 TYPE text", kStatusIoError},
      {"dictionary damaged", "UPDATE " + schema + ".record_files SET creation = '\\x1b00'",
       kStatusIoError},
      {"table gone", "DROP TABLE " + table, kStatusIoError},
      {"dictionary gone", "DELETE FROM " + schema + ".record_files", kStatusFileNotFound},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(RecordClient::Create(path, TestSpec()), 0) << c.what;
    ASSERT_EQ(storage.RunOnServer(c.sql), "") << c.what;
    EXPECT_EQ(file.Open(path), c.status) << c.what;
  }
  EXPECT_EQ(RecordClient::Create(path, TestSpec(), false), kStatusFileExists)
      << "the table without a dictionary is kept";
}

// A file's locks are taken only by users who may write its table.  Holding
// every advisory lock keyed by the table (what anyone can take), a role
// without rights on the schema keeps nobody from the file, nor can it take
// a lock; a role that may only read can open the file but not lock it, nor
// give up another's lock.  A role that may write takes the file lock, and
// the operator's open and locking reads see it until it lets it go.
TEST_P(ServerTableTest, OnlyUsersWhoMayWriteTheTableTakeItsLocks) {
  Load({Record(1, "aaaa", "t1")});
  file.Close();
  const std::string schema = "\"" + storage.settings().schema + "\"";
  const std::string table = schema + ".\"test.dat\"";
  TestRoles roles(storage);
  const std::string outsider = roles.Make("outsider");
  const std::string reader = roles.Make("reader");
  const std::string writer = roles.Make("writer");
  ASSERT_EQ(storage.RunOnServer("GRANT USAGE ON SCHEMA " + schema + " TO " + reader + ", " +
                                writer + "; GRANT SELECT ON " + schema + ".record_files, " +
                                table + " TO " + reader + ", " + writer +
                                "; GRANT INSERT, UPDATE, DELETE ON " + table + " TO " + writer),
            "");
  const std::string oid = RunAs(storage, "postgres", "SELECT '" + table + "'::regclass::oid");
  auto openAs = [&](const std::string& role, RecordClient& client, int mode = kOpenNormal) {
    StorageSettings settings = storage.settings();
    settings.server += " user=" + role;
    SetStorageSettings(settings);
    const int status = client.Open(path, mode);
    SetStorageSettings(storage.settings());
    return status;
  };

  PGconn* squatter = PQconnectdb((storage.settings().server + " user=" + outsider).c_str());
  PQclear(PQexec(squatter, ("SELECT pg_advisory_lock(" + oid + "::bigint::int4, k) "
                            "FROM generate_series(0, 8) k").c_str()));
  EXPECT_NE(RunAs(storage, outsider, "SELECT " + schema + ".record_lock_take(" + oid + ", 0, 1)")
                .find("error"),
            std::string::npos);
  RecordClient operatorFile;
  EXPECT_EQ(operatorFile.Open(path), 0) << "the outsider keeps nobody out";
  std::string record;
  EXPECT_EQ(operatorFile.Get(kOpGetFirst + kLockBias, 0, record), 0);
  ASSERT_EQ(operatorFile.Unlock(), 0);

  RecordClient readerFile;
  EXPECT_EQ(openAs(reader, readerFile, kOpenExclusive), kStatusPermissionDenied);
  ASSERT_EQ(openAs(reader, readerFile), 0);
  EXPECT_EQ(readerFile.Get(kOpGetFirst + kLockBias, 0, record), kStatusPermissionDenied);

  RecordClient writerFile;
  ASSERT_EQ(openAs(writer, writerFile, kOpenExclusive), 0);
  RecordClient other;
  EXPECT_EQ(other.Open(path), kStatusFileLocked);
  EXPECT_EQ(operatorFile.Get(kOpGetFirst + kLockBias, 0, record), kStatusFileLocked);
  EXPECT_EQ(operatorFile.Get(kOpGetFirst, 0, record), 0) << "reading without a lock is free";
  // The writer's token can be read from the server's list of locks; it is
  // no use to another.
  const std::string tokens =
      "(SELECT (l.classid::bigint << 32) | l.objid::bigint FROM pg_locks l JOIN pg_stat_activity a "
      "USING (pid) WHERE l.locktype = 'advisory' AND a.usename = '" + writer + "')";
  ASSERT_NE(RunAs(storage, reader, "SELECT " + tokens), "");
  EXPECT_EQ(RunAs(storage, reader,
                  "SELECT " + schema + ".record_lock_release(" + oid + ", -1, " + tokens + ")"),
            "");
  EXPECT_EQ(other.Open(path), kStatusFileLocked) << "the reader gave the writer's lock up";
  writerFile.Close();
  EXPECT_EQ(other.Open(path), 0);
  PQfinish(squatter);
}

// A statement the server holds back behind another session's lock (a table
// locked by a writer) shows the operator that it waits after a moment, and
// ends with the lock's status: when the server's lock wait runs out, when
// the operator gives it up, or at once on a termination signal.
TEST_P(ServerTableTest, AStatementHeldBackByALockShowsItsWaitAndEnds) {
  Load({Record(1, "aaaa", "t1")});
  PGconn* writer = PQconnectdb(storage.settings().server.c_str());
  const std::string table = "\"" + storage.settings().schema + "\".\"test.dat\"";
  PQclear(PQexec(writer, ("BEGIN; LOCK TABLE " + table + " IN ACCESS EXCLUSIVE MODE").c_str()));
  struct Row {
    const char* name;
    int abandonAfter;  // asks of abandon before it answers true; 0: never
    bool signal;       // a termination signal arrives once the wait shows
    double atMost;     // seconds the call may take
  } rows[] = {
      {"the server's lock wait runs out", 0, false, 8.0},
      {"the operator gives it up", 3, false, 2.5},
      {"a termination signal", 0, true, 2.5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    int begun = 0, ended = 0, asked = 0;
    SetStorageWaitHooks({[&] {
                           ++begun;
                           if (row.signal) RequestTermination(SIGTERM);
                         },
                         [&] { ++ended; },
                         [&] { return ++asked == row.abandonAfter; }});
    std::string record;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(file.Get(kOpGetLast, 0, record), kStatusFileLocked);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    SetStorageWaitHooks({});
    ResetTermination();
    EXPECT_LE(took.count(), row.atMost);
    EXPECT_EQ(begun, 1);
    EXPECT_EQ(ended, 1);
  }
  PQclear(PQexec(writer, "ROLLBACK"));
  PQfinish(writer);
  std::string record;
  EXPECT_EQ(file.Get(kOpGetLast, 0, record), 0) << "the same connection goes on";
}

// A connection that is lost, or a server that cannot be reached, gives a
// status at every call; a new open connects again.
TEST_P(ServerTableTest, LostConnectionGivesAStatus) {
  Load({Record(1, "aaaa", "t1"), Record(2, "bbbb", "t1")});
  std::string record;
  ASSERT_EQ(file.Get(kOpGetFirst, 0, record), 0);
  ASSERT_EQ(storage.RunOnServer("SELECT pg_terminate_backend(pid, 5000) FROM pg_stat_activity "
                                "WHERE application_name = 'expcodes " +
                                std::to_string(::getpid()) + "'"),
            "");
  EXPECT_EQ(file.Get(kOpGetNext, 0, record), kStatusIoError);
  EXPECT_EQ(file.Get(kOpGetFirst + kLockBias, 0, record), kStatusIoError);
  EXPECT_EQ(file.Insert(Record(3, "cccc", "t1")), kStatusIoError);
  std::string statistics;
  EXPECT_EQ(file.Stat(statistics), kStatusIoError);
  EXPECT_EQ(file.Open(path), 0);
  EXPECT_EQ(file.Get(kOpGetLast, 0, record), 0);
  EXPECT_EQ(record, Record(2, "bbbb", "t1"));

  StorageSettings unreachable = storage.settings();
  unreachable.server = "host=" + dir.File("no-server") + " connect_timeout=2";
  SetStorageSettings(unreachable);
  RecordClient other;
  EXPECT_EQ(other.Open(path), kStatusIoError);
  EXPECT_EQ(RecordClient::Create(dir.File("new.dat"), TestSpec()), kStatusIoError);
}

INSTANTIATE_TEST_SUITE_P(Storages, RecordManagerTest, AllBackends(), BackendName);
INSTANTIATE_TEST_SUITE_P(Storages, ServerTableTest, ::testing::Values(Backend::kServer),
                         BackendName);

}  // namespace

