#!/usr/bin/env bash
# A throw-away PostgreSQL server for the tests: a new cluster in a temporary
# directory, reached only through a Unix socket in that directory, run as a
# user other than root (initdb and the server refuse root).  Installs
# Debian's postgresql package when the server programs are missing.
#   scripts/test-server.sh start     prints shell assignments:
#                                    EXPCODES_TEST_SERVER (libpq connection
#                                    string) and EXPCODES_TEST_SERVER_DIR
#   scripts/test-server.sh stop DIR  stops the server and removes DIR
set -euo pipefail

server_bin() {
  local dir
  for dir in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V -r); do
    [[ -x "$dir/initdb" && -x "$dir/pg_ctl" ]] && { echo "$dir"; return; }
  done
}

# Runs a command as the server's user.
as_owner() {
  if ((EUID == 0)); then
    runuser -u "$owner" -- "$@"
  else
    "$@"
  fi
}

owner="$(id -un)"
if ((EUID == 0)); then
  owner=postgres
fi

case "${1:-}" in
  start)
    bin="$(server_bin)"
    if [[ -z "$bin" ]] || ! id "$owner" >/dev/null 2>&1; then
      echo "test-server: installing postgresql" >&2
      export DEBIAN_FRONTEND=noninteractive
      apt-get update -qq >&2
      apt-get install -y -qq postgresql >&2
      bin="$(server_bin)"
    fi
    [[ -n "$bin" ]] || { echo "test-server: no PostgreSQL server programs" >&2; exit 1; }
    dir="$(mktemp -d "${TMPDIR:-/tmp}/expcodes-pg.XXXXXX")"
    chmod 0755 "$dir"
    ((EUID == 0)) && chown "$owner" "$dir"
    as_owner "$bin/initdb" -D "$dir/data" -U postgres --auth=trust -E UTF8 --locale=C \
      >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
    # No TCP: the socket in the directory is the only way in.
    as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
      -o "-c listen_addresses='' -k $dir -c max_connections=200 -c fsync=off" start >/dev/null ||
      { cat "$dir/server.log" >&2; exit 1; }
    as_owner "$bin/createdb" -h "$dir" -U postgres expcodes
    echo "EXPCODES_TEST_SERVER='host=$dir user=postgres dbname=expcodes'" \
      "EXPCODES_TEST_SERVER_DIR='$dir'"
    ;;
  stop)
    dir="${2:?test-server: stop needs the directory}"
    bin="$(server_bin)"
    if [[ -d "$dir/data" && -n "$bin" ]]; then
      as_owner "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
    fi
    rm -rf "$dir"
    ;;
  *)
    echo "usage: $0 start | stop DIR" >&2
    exit 2
    ;;
esac
