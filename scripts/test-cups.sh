#!/usr/bin/env bash
# A throw-away CUPS scheduler for the tests: its own configuration, spool
# and state in a temporary directory, reached only through a Unix socket in
# that directory, with one queue, "expcodes-pdf", whose backend writes every
# job as it was sent to out/job-N in that directory (its title beside it in
# out/job-N.title).  Installs Debian's cups package when cupsd is missing.
#   scripts/test-cups.sh start     prints shell assignments: CUPS_SERVER (the
#                                  socket, for lp and lpstat), EXPCODES_TEST_CUPS_DIR
#                                  and EXPCODES_TEST_CUPS_QUEUE
#   scripts/test-cups.sh stop DIR  stops the scheduler and removes DIR
set -euo pipefail
queue=expcodes-pdf

case "${1:-}" in
  start)
    if ! [[ -x /usr/sbin/cupsd ]] || ! command -v lpadmin >/dev/null; then
      echo "test-cups: installing cups" >&2
      export DEBIAN_FRONTEND=noninteractive
      apt-get update -qq >&2
      apt-get install -y -qq cups cups-client >&2
    fi
    dir="$(mktemp -d "${TMPDIR:-/tmp}/expcodes-cups.XXXXXX")"
    chmod 0755 "$dir"
    mkdir -p "$dir"/{etc/ppd,spool/tmp,cache,state/certs,log,out,lib/backend}
    # The server's programs are the system's, with a backend of our own that
    # runs as the scheduler's user.
    for part in cgi-bin daemon filter monitor notifier; do
      [[ -e "/usr/lib/cups/$part" ]] && ln -s "/usr/lib/cups/$part" "$dir/lib/$part"
    done
    cat >"$dir/lib/backend/expcodes" <<BACKEND
#!/bin/sh
[ \$# -eq 0 ] && exit 0  # asked for the devices it finds: none
out="$dir/out/job-\$1"
if [ -n "\$6" ]; then cat "\$6" >"\$out.part"; else cat >"\$out.part"; fi
printf '%s\\n' "\$3" >"\$out.title"
mv "\$out.part" "\$out"
BACKEND
    chmod 0755 "$dir/lib/backend/expcodes"
    chmod 0777 "$dir/out"
    cat >"$dir/etc/cups-files.conf" <<CONF
ServerRoot $dir/etc
ServerBin $dir/lib
RequestRoot $dir/spool
TempDir $dir/spool/tmp
CacheDir $dir/cache
StateDir $dir/state
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
CONF
    cat >"$dir/etc/cupsd.conf" <<CONF
Listen $dir/cups.sock
LogLevel warn
Browsing No
WebInterface No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
    /usr/sbin/cupsd -f -c "$dir/etc/cupsd.conf" -s "$dir/etc/cups-files.conf" \
      >"$dir/log/cupsd.out" 2>&1 &
    echo $! >"$dir/cupsd.pid"
    export CUPS_SERVER="$dir/cups.sock"
    for _ in $(seq 200); do
      lpstat -r 2>/dev/null | grep -q "is running" && break
      sleep 0.05
    done
    lpstat -r 2>/dev/null | grep -q "is running" ||
      { cat "$dir/log/cupsd.out" "$dir/log/error_log" >&2 2>/dev/null; "$0" stop "$dir"; exit 1; }
    lpadmin -p "$queue" -E -v "expcodes:/out" -m raw 2>"$dir/log/lpadmin.out" ||
      { cat "$dir/log/lpadmin.out" >&2; "$0" stop "$dir"; exit 1; }
    echo "CUPS_SERVER='$dir/cups.sock' EXPCODES_TEST_CUPS_DIR='$dir'" \
      "EXPCODES_TEST_CUPS_QUEUE='$queue'"
    ;;
  stop)
    dir="${2:?test-cups: stop needs the directory}"
    if [[ -f "$dir/cupsd.pid" ]]; then
      pid="$(cat "$dir/cupsd.pid")"
      kill "$pid" 2>/dev/null || true
      for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
      kill -KILL "$pid" 2>/dev/null || true
    fi
    rm -rf "$dir"
    ;;
  *)
    echo "usage: $0 start | stop DIR" >&2
    exit 2
    ;;
esac
