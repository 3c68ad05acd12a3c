// Walks over an open record file for the record manager's fuzz targets:
// every key from one end to the other, both ways.  A walk must end,
// whatever the file holds; one that goes on past kWalkLimit steps (far more
// records than a fuzz input can hold) is a fault, reported by aborting.
#ifndef FUZZ_RECORD_WALK_H_
#define FUZZ_RECORD_WALK_H_

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "recordmanager/record_client.h"

inline constexpr int kWalkLimit = 100000;

struct Walk {
  int steps = 0;     // records met
  int distinct = 0;  // of them, different records
};

inline Walk WalkKey(RecordClient& file, int key, bool backward) {
  std::set<std::uint32_t> seen;
  std::string record;
  Walk walk;
  int status = file.Get(backward ? kOpGetLast : kOpGetFirst, key, record);
  while (status == 0) {
    std::uint32_t position = 0;
    if (file.GetPosition(position) != 0) break;
    seen.insert(position);
    if (++walk.steps > kWalkLimit) {
      std::fprintf(stderr, "a walk along key %d does not end\n", key);
      std::abort();
    }
    status = file.Get(backward ? kOpGetPrevious : kOpGetNext, key, record);
  }
  walk.distinct = static_cast<int>(seen.size());
  return walk;
}

#endif  // FUZZ_RECORD_WALK_H_
