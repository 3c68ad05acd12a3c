// A damaged record file: input is the bytes of a record file (one SQLite
// database) as a crash, a disk or another program may leave it.  It is
// opened, its statistics read, every key walked both ways, each record met
// read again by its position, and a record inserted and deleted; every call
// gives a status, and every walk ends.
#include <filesystem>
#include <string>

#include "fuzz/record_walk.h"
#include "recordmanager/record_spec.h"
#include "recordmanager/record_client.h"
#include "support/test_host.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static TempDir dir;
  // No journal, lock file or cached state of the previous input may meet
  // this one: the directory starts empty.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    std::filesystem::remove(entry.path());
  const std::string path = dir.File("TDespesa.dat");
  WriteFileBytes(path, std::string(reinterpret_cast<const char*>(data), size));

  RecordClient file;
  if (file.Open(path) != 0) return 0;
  std::string statistics;
  int keys = 0, recordLength = 0;
  if (file.Stat(statistics) == 0 && statistics.size() >= 6) {
    recordLength = ReadLe16(statistics, 0);
    keys = ReadLe16(statistics, 4);
  }
  for (int key = 0; key < std::min(keys, 8); ++key) {
    WalkKey(file, key, false);
    WalkKey(file, key, true);
  }

  std::string record;
  for (std::uint32_t position = 1; position <= 4; ++position)
    file.GetDirect(position, 0, record);
  if (recordLength > 0 && recordLength <= kDataBufferLength) {
    if (file.Insert(std::string(static_cast<std::size_t>(recordLength), 'Z')) == 0) file.Delete();
  }
  file.Close();
  return 0;
}
