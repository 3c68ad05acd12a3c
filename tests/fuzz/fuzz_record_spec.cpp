// A damaged dictionary: input is a creation specification as ddf\<file>.xdf
// holds it, followed by records.  A dictionary that Create accepts makes a
// record file; the records (each as long as the dictionary's record length,
// up to eight) are inserted; Stat gives back the dictionary Create was
// given; every key walks over each record inserted exactly once.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "fuzz/record_walk.h"
#include "recordmanager/record_spec.h"
#include "support/test_host.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static TempDir dir;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    std::filesystem::remove(entry.path());
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string path = dir.File("fuzz.dat");

  // Create is given what fits in the data buffer.
  const std::string creation(bytes.substr(0, std::min<std::size_t>(size, kDataBufferLength)));
  RecordSpec spec;
  const int parsed = ParseRecordSpec(creation, spec);
  const int created = RecordClient::Create(path, creation);
  if (created != parsed) {
    std::fprintf(stderr, "Create gave status %d, the dictionary reads with %d\n", created,
                 parsed);
    std::abort();
  }
  if (created != 0) return 0;

  RecordClient file;
  if (file.Open(path) != 0) return 0;
  const auto length = static_cast<std::size_t>(spec.recordLength);
  int inserted = 0;
  const std::size_t first = spec.creation.size();
  for (std::size_t at = first; at + length <= size && at < first + 8 * length; at += length) {
    if (file.Insert(std::string(bytes.substr(at, length))) == 0) ++inserted;
  }
  std::string statistics;
  if (file.Stat(statistics) != 0) {
    std::fprintf(stderr, "Stat failed on a file just created\n");
    std::abort();
  }
  std::string given = statistics.substr(0, spec.creation.size());
  if (given.size() >= 10) WriteLe32(given, 6, 0);
  if (given != spec.creation) {
    std::fprintf(stderr, "Stat does not give back the creation specification\n");
    std::abort();
  }
  for (int key = 0; key < static_cast<int>(spec.keys.size()); ++key) {
    for (const bool backward : {false, true}) {
      const Walk walk = WalkKey(file, key, backward);
      if (walk.steps != inserted || walk.distinct != inserted) {
        std::fprintf(stderr, "key %d meets %d records (%d different), %d were inserted\n", key,
                     walk.steps, walk.distinct, inserted);
        std::abort();
      }
    }
  }
  return 0;
}
