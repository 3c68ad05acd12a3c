#!/usr/bin/env bash
# Installs the Debian packages the build needs (when missing), then configures
# and builds one build tree.
#   scripts/setup.sh [BUILD_DIR] [--sanitize]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$here/build"
sanitize=OFF
for arg in "$@"; do
  case "$arg" in
    --sanitize) sanitize=ON ;;
    *) build="$arg" ;;
  esac
done

packages=(g++ cmake ninja-build pkg-config libncurses-dev libsqlite3-dev libpq-dev
          libgtest-dev libbenchmark-dev tmux cups-client python3)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" >&2
fi

# ccache, when installed, lets several build trees (and checkouts of the
# project in other directories) share compiled objects.
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$here}"
fi
cmake -S "$here" -B "$build" -G Ninja -DEXPCODES_WERROR=ON -DEXPCODES_SANITIZE="$sanitize" "${launcher[@]}" >/dev/null
cmake --build "$build" -j "$(nproc)"
