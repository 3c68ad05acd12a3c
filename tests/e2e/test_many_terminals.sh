#!/usr/bin/env bash
# Several operators at once on one installation, the short version of
# bench/many-terminals: five sessions print the listing while a writer adds
# and deletes concepts and another process holds record locks; every
# listing is in key order, complete and without duplicates, every session
# ends with 0 (or is told of the other session in a shared work directory),
# and the record file holds exactly what was written.  On the SQLite file,
# then on the test server when there is one (EXPCODES_TEST_SERVER).  The
# time ratio it prints is not checked.
set -euo pipefail
source_dir="${EXPCODES_SOURCE_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
export EXPCODES_BINARY_DIR="${EXPCODES_BINARY_DIR:-$source_dir/build}"

short_run() {
  local output
  if ! output="$(python3 "$source_dir/bench/many-terminals" 5 --records 60 --deletes 6 --batch 5 \
                   --ramp 2 --think 1 "$@" 2>&1)"; then
    echo "$output" >&2
    echo "FAIL: many sessions at once $*" >&2
    exit 1
  fi
  echo "$output" | tail -n 5
}

short_run
if [[ -n "${EXPCODES_TEST_SERVER:-}" ]]; then short_run --server; fi
echo "PASS"
