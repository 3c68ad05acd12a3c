#!/usr/bin/env bash
# Record files of a shared installation, attacked by another member of the
# operators' group while the operator's program runs (both real Unix users):
#   - DADES writable by the group without the sticky bit, the record file
#     missing and links planted in a loop for every name a new file's
#     temporary was once given (its name and a process id): the file is not
#     made there (status 90, told with how to set the directory up);
#   - with the sticky bit, under the same attack: the file is made, and
#     nothing is written through a link;
#   - a FIFO in place of each companion of the record file: told at once,
#     no wait without end;
#   - another program holding the SQLite file for itself: the waiting
#     message stands, Esc gives up, a termination signal ends the program
#     within a second;
#   - EXPCODES.LCK removed after every run; recutil check-installation
#     names the unsafe places.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

((EUID == 0)) || { echo "SKIP: making Unix users needs root"; exit 77; }
e2e_install
e2e_group operators ops
e2e_user operator operator "$operators"
e2e_user attacker attacker "$operators"
chown -R "$operator" "$ZEKTMP"
dades="${ZEKROOT}DADES"
file="$dades/TDespesa.dat"
chown "root:$operators" "$dades"
chmod 0770 "$dades"
chown "$operator:$operators" "$file"
chmod 0660 "$file"
operator_home="$(getent passwd "$operator" | cut -d: -f6)"
secret="$operator_home/written-through-a-link"

e2e_start
as_operator="setpriv --reuid=$operator --regid=$(id -g "$operator") --init-groups env \
HOME=$operator_home PATH=$PATH TERM=\$TERM ZEKROOT=$ZEKROOT ZEKEXE=$ZEKEXE ZEKTMP=$ZEKTMP"

no_claim_left() {
  [[ ! -e "$ZEKTMP/EXPCODES.LCK" ]] || e2e_fail "$1: EXPCODES.LCK left behind"
}
print_listing_as_operator() {
  e2e_run "$as_operator $E2E_PROGRAM"
  e2e_wait_for "Imprimir la taula?"
  e2e_keys S Enter
}

# The attacker's loop: links to the operator's private file under every name
# "TDespesa.dat.new-PID" for the process ids there are, replanted as they go.
e2e_as "$attacker" python3 - "$dades" "$secret" "$E2E_TMP/attack.stop" <<'PY' &
import os, sys, time
dades, secret, stop = sys.argv[1:]
def plant(pids):
    for pid in pids:
        try:
            os.symlink(secret, os.path.join(dades, "TDespesa.dat.new-%d" % pid))
        except OSError:
            pass
plant(range(1, 32768))
while not os.path.exists(stop):
    plant(int(p) for p in os.listdir("/proc") if p.isdigit())
    time.sleep(0.01)
PY
attack=$!
# The attacker's programs end when told with a file, the holder's below too.
trap 'touch "$E2E_TMP/attack.stop" "$E2E_TMP/holder.stop"; wait; e2e_cleanup' EXIT
trap 'exit 143' TERM INT
deadline=$((SECONDS + E2E_WAIT_SECONDS))
until [[ -L "$dades/TDespesa.dat.new-32767" ]]; do
  ((SECONDS < deadline)) || e2e_fail "the attacker could not plant links"
  sleep 0.1
done

# ---- No sticky bit: the missing file is not made there.
mv "$file" "$E2E_TMP/TDespesa.dat"
e2e_run "$as_operator $E2E_PROGRAM"
e2e_expect_long_message "NO ES POT ACCEDIR AL FITXER $file" "ALTRES USUARIS PODEN ESCRIURE AL SEU DIRECTORI" \
  "BIT STICKY (chmod +t); ESTAT 90)"
e2e_ended_with 1 "a directory shared without the sticky bit"
[[ ! -e "$file" ]] || e2e_fail "the record file was made in a directory shared without the sticky bit"
no_claim_left "no sticky bit"

# ---- The sticky bit: the file is made, nothing written through a link.
chmod 3770 "$dades"
print_listing_as_operator
e2e_ended_with 0 "the file made under the attack"
[[ -f "$file" && ! -L "$file" ]] || e2e_fail "no record file made"
[[ "$(stat -c %U "$file")" == "$operator" ]] || e2e_fail "the record file is not the operator's"
[[ ! -e "$secret" ]] || e2e_fail "a file was written through a planted link"
no_claim_left "sticky bit"
touch "$E2E_TMP/attack.stop"
wait "$attack" 2>/dev/null || true

# ---- A FIFO in place of each companion: told at once, never waited on.
mv -f "$E2E_TMP/TDespesa.dat" "$file"
for companion in -wal -shm -lock -journal; do
  # Planted before the operator's program ever made it.
  rm -f "$file$companion"
  e2e_as "$attacker" mkfifo "$file$companion"
  e2e_run "$as_operator $E2E_PROGRAM"
  e2e_expect_long_message "NO ES POT ACCEDIR AL FITXER $file"
  e2e_ended_with 1 "a FIFO as $companion"
  no_claim_left "a FIFO as $companion"
  report="$(ZEKROOT= "$E2E_BINARY_DIR/recutil" check-installation "$ZEKROOT" || true)"
  grep -qF "unsafe: $file$companion: a FIFO" <<<"$report" || e2e_fail "check-installation: $report"
  rm -f "$file$companion"
done

# ---- Another program holding the file for itself.
e2e_as "$attacker" python3 - "$file" "$E2E_TMP/holder.stop" >"$E2E_TMP/holder.out" 2>&1 <<'PY' &
import os, sqlite3, sys, time
db = sqlite3.connect(sys.argv[1])
db.execute("PRAGMA locking_mode=EXCLUSIVE")
db.execute("SELECT count(*) FROM sqlite_master").fetchall()
db.execute("BEGIN EXCLUSIVE")
print("holding", flush=True)
while not os.path.exists(sys.argv[2]):
    time.sleep(0.05)
PY
holder=$!
until grep -q holding "$E2E_TMP/holder.out"; do
  kill -0 "$holder" 2>/dev/null || e2e_fail "the holder could not hold: $(cat "$E2E_TMP/holder.out")"
  sleep 0.1
done
e2e_run "$as_operator $E2E_PROGRAM"
e2e_wait_for "FITXER BLOQUEJAT. ESPEREU UN MOMENT."
e2e_signal_ends_within_a_second TERM "the holder, a signal during the wait"
no_claim_left "a signal during the wait"
start=$SECONDS
e2e_run "$as_operator $E2E_PROGRAM"
e2e_wait_for "FITXER BLOQUEJAT. ESPEREU UN MOMENT."
e2e_keys Escape
e2e_expect_long_message "NO ES POT ACCEDIR AL FITXER $file" "85)"
e2e_ended_with 1 "the holder, given up with Esc"
((SECONDS - start < 20)) || e2e_fail "Esc did not end the wait"
no_claim_left "Esc during the wait"
touch "$E2E_TMP/holder.stop"
wait "$holder" 2>/dev/null || true

# Once the attacker has gone, the operator prints again.
print_listing_as_operator
e2e_ended_with 0 "after the attacks"
echo PASS
