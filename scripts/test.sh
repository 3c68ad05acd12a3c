#!/usr/bin/env bash
# Builds and runs every test: first under AddressSanitizer and
# UndefinedBehaviorSanitizer (unit tests); then compiles everything with
# clang++ (warnings as errors; its tests are not run); then the g++ Release
# build (unit, end-to-end and package tests), ending with the test runner's
# summary.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc)"
status=0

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
