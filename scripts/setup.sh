#!/usr/bin/env bash
# Installs the Debian packages the build needs (when missing), then configures
# and builds one build tree, showing the build's progress.
#   scripts/setup.sh [BUILD_DIR] [--sanitize] [--clang] [--target NAME]...
# BUILD_DIR defaults to build/.  The tree is a Release build with g++ and
# warnings as errors.  --sanitize makes it a RelWithDebInfo build under
# AddressSanitizer and UndefinedBehaviorSanitizer; --clang builds with
# clang++; --target builds only the named programs (given once per program)
# instead of everything.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$here/build"
sanitize=OFF
compiler=g++
targets=()
names=()
while (($#)); do
  case "$1" in
    --sanitize) sanitize=ON ;;
    --clang) compiler=clang++ ;;
    --target)
      [[ $# -ge 2 ]] || { echo "setup: --target needs a name" >&2; exit 2; }
      targets+=(--target "$2")
      names+=("$2")
      shift ;;
    -*) echo "setup: unknown option $1" >&2; exit 2 ;;
    *) build="$1" ;;
  esac
  shift
done

# The build, the tests (GoogleTest, Google Benchmark, tmux, lp, python3) and
# the package test (dpkg-shlibdeps, file, man).
packages=(g++ cmake ninja-build pkg-config libncurses-dev libsqlite3-dev libpq-dev
          libgtest-dev libbenchmark-dev tmux cups-client python3 dpkg-dev file man-db)
[[ $compiler == clang++ ]] && packages+=(clang)
# clang's sanitizer runtimes come in a package of their own.
[[ $compiler == clang++ && $sanitize == ON ]] && packages+=(libclang-rt-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q >&2
  apt-get install -y -q "${missing[@]}" >&2
fi

type=Release
[[ $sanitize == ON ]] && type=RelWithDebInfo
# ccache, when installed, lets several build trees (and checkouts of the
# project in other directories) share compiled objects.
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$here}"
fi
# A tree configured with another compiler is configured afresh: CMake keeps
# the compiler a tree was first made with.
if [[ -f "$build/CMakeCache.txt" ]] &&
   ! grep -q "^CMAKE_CXX_COMPILER:[A-Z]*=\(.*/\)\?$compiler\$" "$build/CMakeCache.txt"; then
  rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
fi
echo "setup: configuring $build ($type, $compiler)" >&2
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DCMAKE_CXX_COMPILER="$compiler" \
  -DEXPCODES_WERROR=ON -DEXPCODES_SANITIZE="$sanitize" "${launcher[@]}" >/dev/null
echo "setup: building ${names[*]:-everything}" >&2
cmake --build "$build" -j "$(nproc)" "${targets[@]}"
