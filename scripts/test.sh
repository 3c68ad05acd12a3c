#!/usr/bin/env bash
# Builds and runs every test, part by part, and ends with the time each part
# took:
#   1. the clang++ build under AddressSanitizer and UndefinedBehaviorSanitizer
#      (build-asan), and its unit tests and fuzz corpus replays;
#   2. the g++ Release build (build), its unit tests and fuzz corpus replays,
#      then every other test (end-to-end, package, ...) side by side.
# Both builds treat compiler warnings as errors, so the tree is compiled by
# clang++ and g++ alike.  Record files are tested on SQLite files and on a
# throw-away PostgreSQL server.  The last lines give each part's seconds
# and the whole's: "test-command: <seconds> s".
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc)"
# The end-to-end tests mostly wait for screens: more of them than there are
# processors run at once.
e2e_jobs="${EXPCODES_E2E_JOBS:-$((jobs * 3))}"
status=0
started="$EPOCHREALTIME"
times=()

seconds_since() { awk -v a="$1" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.0f", b - a }'; }

# Runs one part of the test command: part NAME COMMAND...  Its time and
# result go into the summary; its status is returned.
part() {
  local name="$1" start="$EPOCHREALTIME" result=0
  shift
  echo "== $name"
  "$@" || result=$?
  times+=("$(printf '%-48s %5s s  %s' "$name" "$(seconds_since "$start")" \
             "$( ((result == 0)) && echo ok || echo "FAILED ($result)")")")
  return $result
}

# Runs ctest on a build tree: ctest_part BUILD_NAME ARGS...  ctest's own
# summary of the run's busy time per kind of test (its label) is kept for
# the end: "Release: e2e = 175.31 sec*proc (13 tests)".
kinds=()
ctest_part() {
  local build_name="$1" log result=0 line
  shift
  log="$(mktemp)"
  ctest "$@" 2>&1 | tee "$log" || result=$?
  while IFS= read -r line; do kinds+=("$build_name: $line"); done < <(
    awk '/^Label Time Summary:/ { on = 1; next } on && NF == 0 { on = 0 } on { sub(/^ +/, ""); print }' "$log")
  rm -f "$log"
  return $result
}

summary() {
  echo "== time of each part"
  local line
  for line in "${times[@]}"; do echo "  $line"; done
  ((${#kinds[@]})) && echo "  busy time of the tests, by kind (the sum of their own times):"
  for line in "${kinds[@]}"; do echo "    $line"; done
  echo "test-command: $(seconds_since "$started") s"
}

# A throw-away PostgreSQL server for the tests of record files on a server,
# stopped however the tests end.
start_server() {
  local server_env
  server_env="$("$here/scripts/test-server.sh" start)" || return 1
  eval "export $server_env"
}
part "test server" start_server || { summary; exit 1; }
trap '"$here/scripts/test-server.sh" stop "$EXPCODES_TEST_SERVER_DIR"; summary' EXIT
trap 'exit 130' INT TERM HUP

unit_tests() {
  ctest_part "$1" --test-dir "$here/$2" -L '^(unit|fuzz)$' -j "$jobs" --output-on-failure
}

part "build: clang++, ASan+UBSan (build-asan)" \
  "$here/scripts/setup.sh" "$here/build-asan" --sanitize --clang || exit 1
UBSAN_OPTIONS=print_stacktrace=1 \
  part "unit tests and fuzz replays under ASan+UBSan" unit_tests ASan+UBSan build-asan || status=1

part "build: g++ Release (build)" "$here/scripts/setup.sh" "$here/build" || exit 1
part "unit tests and fuzz replays (Release)" unit_tests Release build || status=1
part "end-to-end, package and other tests (Release)" \
  ctest_part Release --test-dir "$here/build" -LE '^(unit|fuzz)$' -j "$e2e_jobs" --output-on-failure || status=1
exit $status
