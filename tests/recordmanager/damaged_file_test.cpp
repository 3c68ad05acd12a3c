// Record files damaged on purpose, as another program, a crash or a disk
// could leave them: every reader gets a status or the records in the order
// their stored keys give, and every walk ends having met each record at
// most once.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "recordmanager/record_client.h"
#include "recordmanager/test_records.h"
#include "support/record_damage.h"
#include "support/test_host.h"

namespace {

constexpr int kRecordCount = 5;

struct Walk {
  int visits = 0;
  bool repeated = false;
  int status = 0;
};

// Steps through key from one end towards the other, stopping at the first
// non-zero status or when some record comes back a second time (or after
// far more steps than the file holds records).
Walk WalkKey(RecordClient& file, int key, bool backward) {
  Walk walk;
  std::set<std::uint32_t> seen;
  std::string record;
  walk.status = file.Get(backward ? kOpGetLast : kOpGetFirst, key, record);
  while (walk.status == 0 && walk.visits <= 2 * kRecordCount) {
    std::uint32_t position = 0;
    EXPECT_EQ(file.GetPosition(position), 0);
    if (!seen.insert(position).second) {
      walk.repeated = true;
      break;
    }
    ++walk.visits;
    walk.status = file.Get(backward ? kOpGetPrevious : kOpGetNext, key, record);
  }
  return walk;
}

class DamagedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path = dir.File("test.dat");
    ASSERT_EQ(RecordClient::Create(path, TestSpec()), 0);
    RecordClient file;
    ASSERT_EQ(file.Open(path), 0);
    // Positions 1 to 5 in key 0 order.
    for (const std::string& record :
         {Record(10, "alfa", "t1"), Record(20, "beta", "t1"), Record(30, "gamm", "t2"),
          Record(40, "delt", "t2"), Record(50, "epsi", "t3")}) {
      ASSERT_EQ(file.Insert(record), 0);
    }
  }
  TempDir dir;
  std::string path;
};

// A stored key that disagrees with the record's bytes: the stored key is
// the record's place in that key's order; the record comes back as it is.
TEST_F(DamagedFileTest, StoredKeysThatDisagreeWithTheRecordAreWalkedInStoredOrder) {
  struct Case {
    const char* what;
    const char* sql;
  } cases[] = {
      {"unique key moved past the end", "UPDATE records SET k0 = x'FFFF' WHERE position = 2"},
      {"unique key moved before the start", "UPDATE records SET k0 = x'0000' WHERE position = 4"},
      {"unique keys of two records swapped",
       "UPDATE records SET k0 = x'FFFE' WHERE position = 2;"
       "UPDATE records SET k0 = x'0014' WHERE position = 4;"
       "UPDATE records SET k0 = x'0028' WHERE position = 2"},
      {"duplicates key moved", "UPDATE records SET k1 = x'5A5A5A5A' WHERE position = 1"},
      {"duplicates keys all made equal", "UPDATE records SET k2 = x'00000000'"},
  };
  for (const Case& c : cases) {
    SetUp();
    ASSERT_EQ(DamageRecordFile(path, c.sql), "") << c.what;
    RecordClient file;
    ASSERT_EQ(file.Open(path), 0) << c.what;
    for (int key = 0; key < 3; ++key) {
      for (bool backward : {false, true}) {
        Walk walk = WalkKey(file, key, backward);
        EXPECT_FALSE(walk.repeated) << c.what << ", key " << key << (backward ? " backward" : "");
        EXPECT_EQ(walk.status, kStatusEndOfFile) << c.what << ", key " << key;
        EXPECT_EQ(walk.visits, kRecordCount) << c.what << ", key " << key;
      }
    }
  }
}

TEST_F(DamagedFileTest, MovedKeyGivesTheRecordAtItsStoredPlace) {
  ASSERT_EQ(DamageRecordFile(path, "UPDATE records SET k0 = x'FFFF' WHERE position = 2"), "");
  RecordClient file;
  ASSERT_EQ(file.Open(path), 0);
  std::string record;
  std::string key;
  ASSERT_EQ(file.Get(kOpGetLast, 0, record, key), 0);
  EXPECT_EQ(record, Record(20, "beta", "t1")) << "the record as it is";
  EXPECT_EQ(key.substr(0, 2), record.substr(0, 2)) << "the key as the record holds it";
  EXPECT_EQ(file.Get(kOpGetPrevious, 0, record), 0);
  EXPECT_EQ(record, Record(50, "epsi", "t3"));
}

// A record or stored key of the wrong length or kind is reported where a
// walk meets it, and the walk goes no further.
TEST_F(DamagedFileTest, RecordsOfTheWrongShapeAreReportedWhereAWalkMeetsThem) {
  struct Case {
    const char* what;
    const char* sql;
  } cases[] = {
      {"record cut short", "UPDATE records SET data = substr(data, 1, 5) WHERE position = 3"},
      {"record too long", "UPDATE records SET data = data || x'00' WHERE position = 3"},
      {"record emptied", "UPDATE records SET data = x'' WHERE position = 3"},
      {"key of the wrong length", "UPDATE records SET k1 = x'41' WHERE position = 3"},
      {"key stored as text", "UPDATE records SET k0 = 'zz' WHERE position = 3"},
      {"key stored as a number", "UPDATE records SET k2 = 7 WHERE position = 3"},
  };
  for (const Case& c : cases) {
    SetUp();
    ASSERT_EQ(DamageRecordFile(path, c.sql), "") << c.what;
    RecordClient file;
    ASSERT_EQ(file.Open(path), 0) << c.what;
    bool metDamage = false;
    for (int key = 0; key < 3; ++key) {
      for (bool backward : {false, true}) {
        Walk walk = WalkKey(file, key, backward);
        EXPECT_FALSE(walk.repeated) << c.what << ", key " << key;
        EXPECT_TRUE(walk.status == kStatusEndOfFile || walk.status == kStatusIoError)
            << c.what << ", key " << key << ": status " << walk.status;
        EXPECT_LE(walk.visits, kRecordCount) << c.what << ", key " << key;
        metDamage = metDamage || walk.status == kStatusIoError;
      }
    }
    EXPECT_TRUE(metDamage) << c.what;
    std::string record = "xx";
    EXPECT_EQ(file.GetDirect(3, 0, record), kStatusIoError) << c.what;
    EXPECT_EQ(file.GetDirect(3, 0, record, true), kStatusIoError) << c.what << ", locking";
    EXPECT_EQ(file.GetDirect(2, 0, record), 0) << c.what << ": the others read";
  }
}

TEST_F(DamagedFileTest, AFileThatDisagreesWithItsDictionaryDoesNotOpen) {
  struct Case {
    const char* what;
    const char* sql;
  } cases[] = {
      {"index dropped", "DROP INDEX key1"},
      {"unique index made a duplicates one", "DROP INDEX key0; CREATE INDEX key0 ON records(k0)"},
      {"duplicates index made a unique one",
       "DROP INDEX key2; CREATE UNIQUE INDEX key2 ON records(k2, position)"},
      {"a key column more than the dictionary names", "ALTER TABLE records ADD COLUMN k3 BLOB"},
      {"a key column less", "DROP INDEX key2; ALTER TABLE records DROP COLUMN k2"},
      {"no dictionary", "DELETE FROM spec"},
      {"two dictionaries", "INSERT INTO spec SELECT creation FROM spec"},
      {"dictionary damaged", "UPDATE spec SET creation = x'1B00'"},
      {"dictionary emptied", "UPDATE spec SET creation = x''"},
      {"records table gone", "DROP TABLE records"},
  };
  for (const Case& c : cases) {
    SetUp();
    ASSERT_EQ(DamageRecordFile(path, c.sql), "") << c.what;
    RecordClient file;
    EXPECT_EQ(file.Open(path), kStatusIoError) << c.what;
  }
}

}  // namespace
