// The look-up list's line cache, Browse.tmp: input is the bytes of the file
// as another program of the suite, an earlier run or a damaged disk left it.
// The cache opened on it is walked forward entry by entry, then back along
// the back-links from the last entry.  Whatever the file holds, both walks
// end, the forward walk moves only forward and within the file, the back
// walk moves only to entries the forward walk met, and the entries written
// into a new cache read back as they were.
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "forms/browse_cache.h"
#include "session/session.h"
#include "support/program_state.h"
#include "support/test_host.h"

namespace {

void Fail(const char* what, long long position) {
  std::fprintf(stderr, "%s (position %lld)\n", what, position);
  std::abort();
}

struct Walked {
  std::int64_t position;
  BrowseEntry entry;
};

std::vector<Walked> WalkForward(BrowseCache& cache) {
  std::vector<Walked> walked;
  std::int64_t position = 1;
  BrowseEntry entry;
  while (cache.Read(position, entry)) {
    const std::int64_t next = position + kBrowseHeaderLength + entry.line.size();
    if (next > cache.end()) Fail("an entry read past the cache's end", position);
    walked.push_back({position, entry});
    position = next;
  }
  return walked;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static TempDir work;
  ScopedHost host;
  ResetProgramState();
  session.workDir = work.suiteDir();
  WriteFileBytes(work.File("Browse.tmp"),
                 std::string(reinterpret_cast<const char*>(data), size));

  std::vector<Walked> walked;
  {
    BrowseCache found;
    found.OpenFound();
    walked = WalkForward(found);
    std::set<std::int64_t> met;
    for (const Walked& w : walked) met.insert(w.position);
    if (!walked.empty()) {
      std::int64_t position = walked.back().position;
      BrowseEntry entry = walked.back().entry;
      for (std::int32_t back; (back = found.BackLink(position, entry)) != 0; position = back) {
        if (back >= position || !met.count(back)) Fail("a back-link led off the list", back);
        if (!found.Read(back, entry)) Fail("a back-link led to no entry", back);
      }
    }
  }

  BrowseCache made;
  if (made.Create()) Fail("Browse.tmp could not be made", 0);
  for (const Walked& w : walked) {
    if (made.Append(w.entry)) Fail("an entry could not be written", w.position);
  }
  std::int64_t position = 1;
  for (const Walked& w : walked) {
    BrowseEntry entry;
    if (!made.Read(position, entry)) Fail("a written entry does not read back", position);
    if (entry.backLink != w.entry.backLink || entry.recordPosition != w.entry.recordPosition ||
        entry.line != w.entry.line)
      Fail("a written entry reads back otherwise", position);
    position += kBrowseHeaderLength + entry.line.size();
  }
  return 0;
}
