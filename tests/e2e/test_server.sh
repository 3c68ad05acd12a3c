#!/usr/bin/env bash
# An installation whose record files live on the database server: the
# concepts are moved there with recutil copy, the program then prints the
# same listing, byte for byte, as from the SQLite file; copied back they are
# the same records; a server that cannot be reached is the open failure
# message.  Needs the test server (EXPCODES_TEST_SERVER, set by
# scripts/test.sh); skipped without it.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

[[ -n "${EXPCODES_TEST_SERVER:-}" ]] || { echo "SKIP: no test server"; exit 77; }
schema="e2e $$"
trap 'psql -q "$EXPCODES_TEST_SERVER" -c "DROP SCHEMA IF EXISTS \"$schema\" CASCADE" \
        >/dev/null 2>&1; e2e_cleanup' EXIT
recutil="$E2E_BINARY_DIR/recutil"
dat="${ZEKROOT:-}DADES/TDespesa.dat"

# Prints the listing with the program and keeps its print file as $1.
print_listing() {
  rm -f "$ZEKTMP/vuzovara.tmp"
  e2e_run "$E2E_PROGRAM"
  e2e_wait_for "Imprimir la taula?"
  e2e_keys S Enter
  [[ "$(e2e_status)" == 0 ]] || e2e_fail "exit status after S"
  [[ -s "$ZEKTMP/vuzovara.tmp" ]] || e2e_fail "no print file"
  cp "$ZEKTMP/vuzovara.tmp" "$1"
}

# Names the server in Orvo.ini's section Dades.
use_server() {
  printf '[Dades]\r\nServidor=%s\r\nEsquema=%s\r\n' "$1" "$schema" >>"$ZEKROOT/Orvo.ini"
}

e2e_install
dat="${ZEKROOT}DADES/TDespesa.dat"
e2e_start
print_listing "$E2E_TMP/sqlite.tmp"
"$recutil" save "$dat" "$E2E_TMP/before.seq" >/dev/null

# ---- Moved to the server: the same listing.
cp "$ZEKROOT/Orvo.ini" "$E2E_TMP/Orvo.orig"
use_server "$EXPCODES_TEST_SERVER"
"$recutil" copy "file:$dat" "$dat" | grep -q "copied 100 records" || e2e_fail "copy to the server"
# The program must read the server, not the file.
mv "$dat" "$E2E_TMP/TDespesa.dat"
print_listing "$E2E_TMP/server.tmp"
cmp "$E2E_TMP/sqlite.tmp" "$E2E_TMP/server.tmp" || e2e_fail "the listings differ"
[[ ! -e "$dat" ]] || e2e_fail "a record file was made beside the installation"

# ---- And back: the same records.
"$recutil" copy "$dat" "file:$E2E_TMP/back.dat" >/dev/null || e2e_fail "copy from the server"
"$recutil" save "file:$E2E_TMP/back.dat" "$E2E_TMP/after.seq" >/dev/null
cmp "$E2E_TMP/before.seq" "$E2E_TMP/after.seq" || e2e_fail "the records came back changed"

# ---- A server that cannot be reached: the open failure message, then the end.
cp "$E2E_TMP/Orvo.orig" "$ZEKROOT/Orvo.ini"
use_server "host=$E2E_TMP/nowhere connect_timeout=2"
e2e_run "$E2E_PROGRAM"
e2e_wait_for "NO ES POT ACCEDIR AL FITXER"
e2e_wait_for "(2)"
e2e_keys Space
e2e_ended_with 1 "a server that cannot be reached"
echo "PASS"
