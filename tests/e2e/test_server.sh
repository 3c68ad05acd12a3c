#!/usr/bin/env bash
# An installation whose record files live on the database server: the
# concepts are moved there with the README's command, run as it is printed
# there with ZEKROOT ending in "/"; the program then prints the same
# listing, byte for byte, as from the SQLite file; copied back they are the
# same records; a misspelt schema and a server that cannot be reached are
# told, the server named without its password, and end with status 1.  Needs the test server (EXPCODES_TEST_SERVER, set by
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

# ---- Moved to the server with the README's command: the same listing.
cp "$ZEKROOT/Orvo.ini" "$E2E_TMP/Orvo.orig"
use_server "$EXPCODES_TEST_SERVER"
readme_command="$(sed -n '/to the server, add the section/,/^```$/p' "$E2E_SOURCE_DIR/README.md" |
  grep -m1 '^recutil copy')"
[[ -n "$readme_command" ]] || e2e_fail "the README has no recutil copy command for the move"
[[ "$ZEKROOT" == */ ]] || e2e_fail "ZEKROOT does not end in /"
copied="$(PATH="$E2E_BINARY_DIR:$PATH" bash -c "$readme_command")" || e2e_fail "$readme_command"
expected="recutil: copied 100 records from the SQLite file ${dat} to the table \"dades/tdespesa.dat\""
expected+=" in the schema \"$schema\" on the server $EXPCODES_TEST_SERVER"
[[ "$copied" == "$expected" ]] || e2e_fail "the copy says: $copied"
# The program must read the server, not the file.
mv "$dat" "$E2E_TMP/TDespesa.dat"
print_listing "$E2E_TMP/server.tmp"
cmp "$E2E_TMP/sqlite.tmp" "$E2E_TMP/server.tmp" || e2e_fail "the listings differ"
[[ ! -e "$dat" ]] || e2e_fail "a record file was made beside the installation"

# ---- And back: the same records.
"$recutil" copy "$dat" "file:$E2E_TMP/back.dat" >/dev/null || e2e_fail "copy from the server"
"$recutil" save "file:$E2E_TMP/back.dat" "$E2E_TMP/after.seq" >/dev/null
cmp "$E2E_TMP/before.seq" "$E2E_TMP/after.seq" || e2e_fail "the records came back changed"

# ---- Esquema misspelt: told, nothing made on the server.
good_schema="$schema"
schema="$good_schema typo"
cp "$E2E_TMP/Orvo.orig" "$ZEKROOT/Orvo.ini"
use_server "$EXPCODES_TEST_SERVER"
e2e_run "$E2E_PROGRAM"
e2e_expect_message "NO ES POT ACCEDIR AL FITXER" "SERVIDOR" "does not exist; ESTAT 12)"
e2e_ended_with 1 "a schema that does not exist"
[[ -z "$(psql -qtA "$EXPCODES_TEST_SERVER" -c "SELECT 1 FROM pg_namespace WHERE nspname = '$schema'")" ]] ||
  e2e_fail "the misspelt schema was made"
schema="$good_schema"

# ---- A server that cannot be reached: named without its password, with
# what the client library said, then the end.
cp "$E2E_TMP/Orvo.orig" "$ZEKROOT/Orvo.ini"
use_server "host=$E2E_TMP/nowhere connect_timeout=2 password=secret"
e2e_run "$E2E_PROGRAM"
e2e_wait_for "NO ES POT ACCEDIR AL FITXER"
e2e_wait_for "SERVIDOR host=$E2E_TMP/nowhere connect_timeout=2:"
e2e_wait_for "ESTAT 2)"
e2e_screen | grep -q secret && e2e_fail "the password is shown"
e2e_keys Space
e2e_ended_with 1 "a server that cannot be reached"
echo "PASS"
