// The print request over a damaged concepts file: input is the bytes of the
// record file (one SQLite database) as a crash, a disk or another program
// may leave it.  It is opened as the concepts file and the listing is asked
// for, over an old print file.  A listing that reads the file to its end
// replaces the print file with a whole one (its first line names the
// device) and is spooled once; one that stops early (a damaged record or
// key) is told to the operator, the old print file stays as it was and
// nothing is spooled.  Either way no temporary stays in the work directory.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "printing/listing.h"
#include "printing/print_request.h"
#include "session/failure_report.h"
#include "session/session.h"
#include "storage/record_layer.h"
#include "support/program_state.h"
#include "support/test_host.h"

namespace {

constexpr const char* kOldListing = "old listing\r\n";

[[noreturn]] void Fault(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

// Whether a name in the work directory is a temporary left behind.
bool TemporaryLeft(const std::string& dir) {
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.size() == 12 && name.ends_with(".tmp") &&
        name.find_first_not_of("0123456789") == 8) {
      return true;
    }
  }
  return false;
}

// The work directory emptied (no journal or lock file of the previous input
// may meet this one), with the input as the concepts file.
void Prepare(const TempDir& dir, const std::uint8_t* data, std::size_t size) {
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    std::filesystem::remove_all(entry.path());
  std::filesystem::create_directory(dir.File("DADES"));
  WriteFileBytes(dir.File("DADES/TDespesa.dat"),
                 std::string(reinterpret_cast<const char*>(data), size));
  session.rootDir = session.workDir = session.programDir = dir.suiteDir();
  session.language = "CAT";
  session.outputDevice = "LPT1";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static TempDir dir;
  ScopedHost host;
  ScopedProgramState state;
  Prepare(dir, data, size);
  std::vector<std::string> told;
  SetFailureReporter([&told](const std::string& text) { told.push_back(text); });

  std::string record(27, ' ');
  if (OpenRecordFile(kConceptsFile, session.rootDir + kConceptsFileName, record) != 0) return 0;
  const std::string printFile = dir.File("vuzovara.tmp");
  WriteFileBytes(printFile, kOldListing);
  if (PrintConceptsTable(record)) {
    if (!told.empty()) Fault("a failure was told of a listing printed");
    if (host.processes.runs.size() != 1) Fault("a whole listing was not spooled once");
    if (!ReadFileBytes(printFile).starts_with("DEVICELPT1\r\n"))
      Fault("a whole listing is not a print file");
  } else {
    if (told.empty()) Fault("a listing that stopped early was not told");
    if (!host.processes.runs.empty()) Fault("a listing that stopped early was spooled");
    if (ReadFileBytes(printFile) != kOldListing) Fault("a listing that stopped early was kept");
  }
  if (TemporaryLeft(dir.path())) Fault("a temporary was left");
  return 0;
}
