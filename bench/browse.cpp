// Shows the first page of a look-up list over a record file of 65,536
// records and, beside it, over one of 100 records, with table hooks that
// build a line from every record; the list is closed with Esc as soon as it
// waits for a key.  Rounds alternate between the two files, and the best
// time of each is kept.  Since lines are produced only as far as the page
// needs, both should cost about the same; the ratio is printed last.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "forms/browse_list.h"
#include "forms/form_hooks.h"
#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/host.h"
#include "platform/memory_console.h"
#include "platform/processes.h"
#include "recordmanager/record_client.h"
#include "recordmanager/record_spec.h"
#include "session/form_definition.h"
#include "session/session.h"
#include "storage/record_layer.h"

namespace {

constexpr int kLargeFile = 1;
constexpr int kSmallFile = 2;
constexpr int kRecordLength = 27;
constexpr int kRounds = 40;

std::string Record(int i) {
  char code[8];
  std::snprintf(code, sizeof code, "%04X", (static_cast<unsigned>(i) * 40503u) & 0xFFFFu);
  std::string record = std::string(code) + " concepte de despesa " + std::to_string(i);
  record.resize(kRecordLength, ' ');
  return record;
}

bool MakeFile(const std::string& path, int records) {
  KeySpec code{{{1, 4, 0}}, 4, false};
  RecordClient file;
  int status = RecordClient::Create(path, MakeCreationSpec(kRecordLength, {code}));
  if (status == 0) status = file.Open(path);
  if (status == 0) status = file.Transaction(kOpBeginTransaction);
  for (int i = 0; status == 0 && i < records; ++i) status = file.Insert(Record(i));
  if (status == 0) status = file.Transaction(kOpEndTransaction);
  return status == 0;
}

std::string largeArea(kRecordLength, ' ');
std::string smallArea(kRecordLength, ' ');

// A line for every record: the record as it stands in its file's area.
class EveryRecordHooks : public ExpenseConceptsHooks {
 public:
  std::string BrowseLine(int browse) override {
    return browse == kLargeFile ? largeArea : smallArea;
  }
};

void AddList(int file) {
  BrowseDefinition list;
  list.recordFile = static_cast<std::int16_t>(file);
  list.window = FormWindow{2, 2, 24, 79};  // 21 lines of 76 columns
  list.heading = "Codi Descripcio";
  formDefinition.browses.push_back(list);
  formDefinition.browseCount = static_cast<std::int16_t>(formDefinition.browses.size());
}

// Seconds to open list browse, show its first page and close it.
double FirstPage(MemoryConsole& console, int browse) {
  console.onIdle = [&console] { console.PushKey(27); };
  const auto start = std::chrono::steady_clock::now();
  int result = 0;
  RunBrowse(browse, result);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  if (result != -1) {
    std::fprintf(stderr, "browse-first-page: the list ended with %d\n", result);
    std::exit(1);
  }
  return elapsed.count();
}

}  // namespace

int main() {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / "expcodes-bench-browse";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string large = (dir / "LARGE.dat").string();
  const std::string small = (dir / "SMALL.dat").string();
  if (!MakeFile(large, 65536) || !MakeFile(small, 100)) {
    std::fprintf(stderr, "browse-first-page: cannot make the record files in %s\n", dir.c_str());
    return 1;
  }

  MemoryConsole console;
  MemoryClipboard clipboard;
  RecordingProcesses processes;
  ManualClock clock;
  MemoryEnvironment environment;
  host() = Host{&console, &clipboard, &processes, &clock, &environment};
  session.workDir = dir.string() + "/";
  EveryRecordHooks hooks;
  SetFormHooks(&hooks);
  if (OpenRecordFile(kLargeFile, large.substr(0, large.size() - 4), largeArea) != 0 ||
      OpenRecordFile(kSmallFile, small.substr(0, small.size() - 4), smallArea) != 0) {
    std::fprintf(stderr, "browse-first-page: cannot open the record files\n");
    return 1;
  }
  AddList(kLargeFile);
  AddList(kSmallFile);

  // Rounds alternate, so that both lists meet the same load and caches.
  double largeBest = 1e9;
  double smallBest = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    largeBest = std::min(largeBest, FirstPage(console, kLargeFile));
    smallBest = std::min(smallBest, FirstPage(console, kSmallFile));
  }
  ResetRecordManager();
  std::filesystem::remove_all(dir);

  std::printf("first page over 65,536 records: %.3f ms\n", largeBest * 1e3);
  std::printf("first page over 100 records: %.3f ms\n", smallBest * 1e3);
  std::printf("browse-first-page: %.2f (target <= 1.50)\n", largeBest / smallBest);
  return 0;
}
