#!/usr/bin/env bash
# Runs one fuzz target for a while under libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer.
#   scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]
# TARGET is a name of tests/fuzz/fuzz_<name>.cpp (form_file, key_decoder,
# ...); without arguments the targets are listed.  The target is built with
# clang++ in build-fuzz/ (clang and its runtime are installed when missing).
# It starts from its seed corpus, tests/fuzz/corpus/TARGET, and keeps what
# it finds in build-fuzz/corpus/TARGET for the next run; an input that
# crashes, hangs (10 seconds), leaks or breaks a check of the target is
# written to build-fuzz/crashes/ and ends the run with a non-zero status.
# To keep it as a regression input, copy it into tests/fuzz/corpus/TARGET.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$here/build-fuzz"
targets=$(cd "$here/tests/fuzz" && ls fuzz_*.cpp | sed 's/^fuzz_//; s/\.cpp$//')
if (($# < 2)); then
  echo "usage: scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]" >&2
  echo "targets:" $targets >&2
  exit 2
fi
target="$1" seconds="$2"
shift 2
if ! grep -qx "$target" <<<"$targets"; then
  echo "fuzz: no target $target; targets:" $targets >&2
  exit 2
fi

packages=(clang libclang-rt-14-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "fuzz: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" >&2
fi

launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$here}"
fi
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DEXPCODES_WERROR=ON -DEXPCODES_SANITIZE=ON \
    -DEXPCODES_FUZZ=ON -DEXPCODES_E2E=OFF "${launcher[@]}" >/dev/null ||
    { echo "fuzz: cannot configure $build (scripts/setup.sh installs the build's packages)" >&2; exit 1; }
fi
cmake --build "$build" -j "$(nproc)" --target "fuzz_$target"

corpus="$build/corpus/$target"
mkdir -p "$corpus" "$build/crashes"
# Files of the work directories the targets use stay inside the build tree.
export TMPDIR="$build/tmp"
mkdir -p "$TMPDIR"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
exec "$build/fuzz_$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
  -artifact_prefix="$build/crashes/$target-" "$@" "$corpus" "$here/tests/fuzz/corpus/$target"
