#!/usr/bin/env bash
# Installs the Debian packages the build needs (when missing), then configures
# and builds one build tree, showing the build's progress.
#   scripts/setup.sh [BUILD_DIR] [--sanitize] [--clang] [--target NAME]... [--run-only]
# BUILD_DIR defaults to build/.  The tree is a Release build with g++ and
# warnings as errors.  --sanitize makes it a RelWithDebInfo build under
# AddressSanitizer and UndefinedBehaviorSanitizer; --clang builds with
# clang++; --target builds only the named programs (given once per program)
# instead of everything.  --run-only installs only what building and running
# the programs needs (scripts/packages.sh: build_packages) and leaves the
# tests out of the tree; otherwise the test packages are installed too.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$here/build"
sanitize=OFF
compiler=g++
targets=()
names=()
testing=ON
while (($#)); do
  case "$1" in
    --sanitize) sanitize=ON ;;
    --clang) compiler=clang++ ;;
    --run-only) testing=OFF ;;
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

source "$here/scripts/packages.sh"
packages=("${build_packages[@]}")
[[ $testing == ON ]] && packages+=("${test_packages[@]}")
# The browser gateway's build fetches its terminal widget with npm, which
# may come with a Node.js of another origin: Debian's is installed only
# when there is none.
command -v npm >/dev/null 2>&1 || packages+=(npm)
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
  # Another installation running on this machine holds the package lock for
  # a while: wait for it rather than fail.
  apt-get -o DPkg::Lock::Timeout=600 update -q >&2
  apt-get -o DPkg::Lock::Timeout=600 install -y -q "${missing[@]}" >&2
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
  -DEXPCODES_WERROR=ON -DEXPCODES_SANITIZE="$sanitize" -DBUILD_TESTING="$testing" \
  "${launcher[@]}" >/dev/null
echo "setup: building ${names[*]:-everything}" >&2
cmake --build "$build" -j "$(nproc)" "${targets[@]}"
