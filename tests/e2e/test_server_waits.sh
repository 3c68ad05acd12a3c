#!/usr/bin/env bash
# Record files on the database server, with operators, a writer and an
# outsider who are real Unix users (and database roles of the same names):
#   - the outsider, with no rights on the installation's schema, holds every
#     lock anyone can take and tries the installation's own: the operator
#     prints all the same;
#   - the writer's file lock is seen: the waiting message stands, the wait
#     ends with status 85 after EXPCODES_LOCK_WAIT, Esc ends it sooner, a
#     termination signal within a second;
#   - a listing of 300,000 concepts that stops in the middle (the table
#     locked by the writer past the server's lock wait, the connection cut
#     by pg_terminate_backend) is told, keeps the previous print file, is not
#     spooled and ends with status 1.
# Needs the test server (EXPCODES_TEST_SERVER) and root for the users.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

[[ -n "${EXPCODES_TEST_SERVER:-}" ]] || { echo "SKIP: no test server"; exit 77; }
((EUID == 0)) || { echo "SKIP: making Unix users needs root"; exit 77; }
schema="e2e waits $$"
roles=()
drop_all() {
  psql -q "$EXPCODES_TEST_SERVER" -c "DROP SCHEMA IF EXISTS \"$schema\" CASCADE" >/dev/null 2>&1
  local role
  for role in "${roles[@]}"; do
    psql -q "$EXPCODES_TEST_SERVER" -c "DROP OWNED BY \"$role\"" -c "DROP ROLE \"$role\"" \
      >/dev/null 2>&1
  done
}
backend=""
trap '[[ -n "$backend" ]] && kill -CONT "$backend" 2>/dev/null; drop_all; e2e_cleanup' EXIT
trap 'exit 143' TERM INT
sql() { psql -qAt -v ON_ERROR_STOP=1 "$EXPCODES_TEST_SERVER" -c "$1"; }

e2e_install
e2e_user operator operator
e2e_user writer writer
e2e_user outsider outsider
for role in "$writer" "$outsider"; do
  sql "CREATE ROLE \"$role\" LOGIN" && roles+=("$role")
done
chown -R "$operator" "$ZEKTMP"
table="\"$schema\".\"dades/tdespesa.dat\""
printf '[Dades]\r\nServidor=%s\r\nEsquema=%s\r\n' "$EXPCODES_TEST_SERVER" "$schema" \
  >>"$ZEKROOT/Orvo.ini"

# A root of their own for the writer and the outsider: their Orvo.ini names
# the same schema and their own role.
root_of() {
  local dir="$E2E_TMP/root-$1"
  mkdir -p "$dir"
  printf '[Dades]\r\nServidor=%s user=%s\r\nEsquema=%s\r\n' "$EXPCODES_TEST_SERVER" "$1" \
    "$schema" >"$dir/Orvo.ini"
  chmod -R a+rX "$dir"
  echo "$dir"
}
writer_root="$(root_of "$writer")"
outsider_root="$(root_of "$outsider")"

# The concepts on the server: the sample's, moved with recutil.
"$E2E_BINARY_DIR/recutil" copy --create-schema "file:${ZEKROOT}DADES/TDespesa.dat" \
  "${ZEKROOT}DADES/TDespesa.dat" >/dev/null
sql "GRANT USAGE ON SCHEMA \"$schema\" TO \"$writer\";
     GRANT SELECT ON \"$schema\".record_files TO \"$writer\";
     GRANT SELECT, INSERT, UPDATE, DELETE ON $table TO \"$writer\""
oid="$(sql "SELECT '$table'::regclass::oid")"

e2e_start
# The command line that runs the program as the operator.
operator_home="$(getent passwd "$operator" | cut -d: -f6)"
as_operator="setpriv --reuid=$operator --regid=$(id -g "$operator") --init-groups env \
HOME=$operator_home PATH=$PATH TERM=\$TERM ZEKROOT=$ZEKROOT ZEKEXE=$ZEKEXE ZEKTMP=$ZEKTMP"
print_listing() {
  e2e_run "$as_operator $* $E2E_PROGRAM"
  e2e_wait_for "Imprimir la taula?"
  e2e_keys S Enter
}

# ---- The outsider holds every advisory lock keyed by the table and tries
# the installation's lock functions and recutil: nobody is kept waiting.
e2e_as "$outsider" psql -qAt "$EXPCODES_TEST_SERVER user=$outsider" \
  -c "SELECT pg_advisory_lock($oid::bigint::int4, k) FROM generate_series(0, 200) k" \
  -c "SELECT pg_advisory_lock($oid::bigint)" -c "SELECT pg_sleep(120)" >/dev/null 2>&1 &
squatter=$!
deadline=$((SECONDS + E2E_WAIT_SECONDS))
until [[ "$(sql "SELECT count(*) FROM pg_locks WHERE pid IN (SELECT pid FROM pg_stat_activity
             WHERE usename = '$outsider') AND locktype = 'advisory' AND granted")" == 202 ]]; do
  ((SECONDS < deadline)) || e2e_fail "the outsider's locks were not taken"
  sleep 0.1
done
taken="$(e2e_as "$outsider" psql -qAt "$EXPCODES_TEST_SERVER user=$outsider" \
  -c "SELECT \"$schema\".record_lock_take($oid, 0, 1)" 2>&1 || true)"
[[ "$taken" == *"permission denied"* ]] || e2e_fail "the outsider reached the lock functions: $taken"
ZEKROOT="$outsider_root/" e2e_as "$outsider" "$E2E_BINARY_DIR/recutil" lock \
  "$outsider_root/DADES/TDespesa.dat" --file --hold 60 >/dev/null 2>&1 &&
  e2e_fail "the outsider took the file lock"
rm -f "$ZEKTMP/vuzovara.tmp"
print_listing
e2e_ended_with 0 "the outsider holding what it can"
grep -qa "TAULA DE CONCEPTES DE DESPESA" "$ZEKTMP/vuzovara.tmp" || e2e_fail "no listing"
kill "$squatter" 2>/dev/null || true

# ---- The writer's file lock: seen, and no wait without end.
: >"$E2E_TMP/holder.out"
ZEKROOT="$writer_root/" e2e_as "$writer" "$E2E_BINARY_DIR/recutil" lock \
  "$writer_root/DADES/TDespesa.dat" --file --hold 120 >"$E2E_TMP/holder.out" 2>&1 &
holder=$!
until grep -q holding "$E2E_TMP/holder.out"; do
  kill -0 "$holder" 2>/dev/null || e2e_fail "the writer could not lock: $(cat "$E2E_TMP/holder.out")"
  sleep 0.1
done
start=$SECONDS
e2e_run "$as_operator EXPCODES_LOCK_WAIT=4 $E2E_PROGRAM"
e2e_wait_for "FITXER BLOQUEJAT. ESPEREU UN MOMENT."
e2e_expect_message "NO ES POT ACCEDIR AL FITXER" "85)"
e2e_ended_with 1 "the writer's lock, waited for"
((SECONDS - start >= 3)) || e2e_fail "the wait ended after $((SECONDS - start)) s, before its time"
start=$SECONDS
e2e_run "$as_operator $E2E_PROGRAM"
e2e_wait_for "FITXER BLOQUEJAT. ESPEREU UN MOMENT."
e2e_keys Escape
e2e_expect_message "NO ES POT ACCEDIR AL FITXER" "85)"
e2e_ended_with 1 "the writer's lock, given up with Esc"
((SECONDS - start < 20)) || e2e_fail "Esc did not end the wait"
e2e_run "$as_operator $E2E_PROGRAM"
e2e_wait_for "FITXER BLOQUEJAT. ESPEREU UN MOMENT."
e2e_signal_ends_within_a_second TERM "the writer's lock, a signal during the wait"
[[ ! -e "$ZEKTMP/EXPCODES.LCK" ]] || e2e_fail "EXPCODES.LCK left"
kill "$holder"
wait "$holder" 2>/dev/null || true

# ---- 300,000 concepts, made on the server itself, in a file whose key is
# 10 characters long; the writer may write it too.
python3 - "$E2E_TMP/big.xdf" <<'PY'
import struct, sys
spec = struct.pack("<HHHIHHH", 27, 4096, 1, 0, 0, 0, 0).ljust(16, b"\0")
spec += struct.pack("<HHH10x", 1, 10, 0)
open(sys.argv[1], "wb").write(struct.pack("<H", len(spec)) + spec)
PY
"$E2E_BINARY_DIR/recutil" create "${ZEKROOT}DADES/TDespesa.dat" "$E2E_TMP/big.xdf" >/dev/null
sql "GRANT SELECT, INSERT, UPDATE, DELETE ON $table TO \"$writer\";
     INSERT INTO $table (data, k0) SELECT d, substring(d FROM 1 FOR 10) FROM (
       SELECT convert_to(rpad('C' || (i % 10) || lpad(i::text, 8, '0') || ' concepte llarg', 27),
                         'UTF8') d
       FROM generate_series(0, 299999) i) x"
oid="$(sql "SELECT '$table'::regclass::oid")"

# The temporaries in the work directory: eight digits and ".tmp".
temporaries() { find "$ZEKTMP" -maxdepth 1 -name '[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9].tmp' "$@"; }

# The whole listing's size, so that a listing caught with most of it still
# to read can be told from one whose last records were already read.
print_listing
e2e_ended_with 0 "the whole listing of 300,000 concepts"
whole_size="$(stat -c %s "$ZEKTMP/vuzovara.tmp")"

# Starts a listing and, while its print file is being written, stops the
# server's process that answers it, so that a test acts in the middle of the
# listing: the listing goes on with resume_listing.  The program's
# connection is found while the form waits, so that the stop follows the
# listing's first lines at once.
listing_stopped_in_the_middle() {
  local deadline written
  for _ in 1 2 3 4 5; do
    echo "old listing" >"$ZEKTMP/vuzovara.tmp"
    rm -f "$ZEKTMP/vuzovara.txt"
    e2e_run "$as_operator $E2E_PROGRAM"
    e2e_wait_for "Imprimir la taula?"
    backend="$(sql "SELECT pid FROM pg_stat_activity
                    WHERE application_name = 'expcodes $(e2e_program_pid)'")"
    [[ -n "$backend" ]] || e2e_fail "the program's connection was not found"
    e2e_keys S Enter
    deadline=$((SECONDS + E2E_WAIT_SECONDS))
    until [[ -n "$(temporaries -size +0 2>/dev/null)" ]]; do
      ((SECONDS < deadline)) || e2e_fail "the listing did not begin"
      sleep 0.01
    done
    kill -STOP "$backend"
    sleep 0.3
    # Still writing, with much of the file to read: the program waits for
    # the stopped server and will ask it again.  (On a busy machine the stop
    # may still come after the last read, and the listing then ends whole.)
    written="$(temporaries -printf '%s\n' | head -1)"
    [[ -n "$written" ]] && ((written < whole_size * 3 / 4)) && return
    # It ended between the look and the stop: once more.
    resume_listing
    e2e_status >/dev/null
  done
  e2e_fail "no listing was caught in the middle"
}
resume_listing() {
  kill -CONT "$backend"
  backend=""
}

# The listing stopped: told with its reason, the old print file kept, no
# spool.
stopped_with() {
  e2e_expect_long_message \
    "EL LLISTAT NO S'HA IMPRÈS: LA LECTURA DEL FITXER S'HA INTERROMPUT ${ZEKROOT}DADES/TDespesa.dat $1"
  e2e_ended_with 1 "$2"
  [[ "$(cat "$ZEKTMP/vuzovara.tmp")" == "old listing" ]] || e2e_fail "$2: the print file replaced"
  [[ ! -e "$ZEKTMP/vuzovara.txt" ]] || e2e_fail "$2: spooled"
  [[ -z "$(temporaries)" ]] || e2e_fail "$2: temporary left"
}

# The writer locks the table in the middle of the listing and keeps it past
# the server's lock wait: the waiting message, then the listing stops.
listing_stopped_in_the_middle
e2e_as "$writer" psql -q "$EXPCODES_TEST_SERVER user=$writer" \
  -c "BEGIN" -c "LOCK TABLE $table IN ACCESS EXCLUSIVE MODE" -c "SELECT pg_sleep(20)" \
  -c "ROLLBACK" >/dev/null 2>&1 &
locker=$!
# Once the writer's lock is asked for (granted, or queued behind the
# statement under way), the listing goes on and meets it.
until [[ "$(sql "SELECT count(*) FROM pg_locks l JOIN pg_stat_activity a USING (pid)
               WHERE a.usename = '$writer' AND l.relation = $oid")" != 0 ]]; do
  kill -0 "$locker" 2>/dev/null || { resume_listing; e2e_fail "the writer could not lock the table"; }
  sleep 0.05
done
resume_listing
e2e_wait_for "FITXER BLOQUEJAT. ESPEREU UN MOMENT."
stopped_with "(FITXER BLOQUEJAT, ESTAT 85)" "the table locked in the middle"
sql "SELECT pg_terminate_backend(pid, 5000) FROM pg_stat_activity WHERE usename = '$writer'" \
  >/dev/null
wait "$locker" 2>/dev/null || true

# The connection cut in the middle of the listing.
listing_stopped_in_the_middle
kill -TERM "$backend"  # what pg_terminate_backend sends
resume_listing
stopped_with "(FITXER MALMÈS O CONNEXIÓ PERDUDA, ESTAT 2)" "the connection cut in the middle"
echo "PASS"
