#!/usr/bin/env bash
# Builds and runs every test: first under AddressSanitizer and
# UndefinedBehaviorSanitizer (unit tests); then compiles everything with
# clang++ (warnings as errors; its tests are not run); then the g++ Release
# build (unit, end-to-end and package tests), ending with the test runner's
# summary.  Record files are tested on SQLite files and on a throw-away
# PostgreSQL server.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc)"
status=0

# A throw-away PostgreSQL server for the tests of record files on a server,
# stopped however the tests end.
server_env="$("$here/scripts/test-server.sh" start)" || exit 1
eval "export $server_env"
trap '"$here/scripts/test-server.sh" stop "$EXPCODES_TEST_SERVER_DIR"' EXIT
trap 'exit 130' INT TERM HUP

"$here/scripts/setup.sh" "$here/build-asan" --sanitize || exit 1
echo "== unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$here/build-asan" -E '^(e2e|package)\.' -j "$jobs" --output-on-failure || status=1

echo "== the clang++ Release build"
"$here/scripts/setup.sh" "$here/build-clang" --clang || status=1

"$here/scripts/setup.sh" "$here/build" || exit 1
echo "== unit, end-to-end and package tests on the g++ Release build"
ctest --test-dir "$here/build" -j "$jobs" --output-on-failure || status=1
exit $status
