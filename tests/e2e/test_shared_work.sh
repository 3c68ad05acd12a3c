#!/usr/bin/env bash
# Work files on a shared server: nothing planted in a work file's place is
# written through; a second live session in the work directory is told and
# ends; a lock another user holds never makes a wait without end; a
# termination signal during a wait or a long listing ends the program within
# a second, in order.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

e2e_install
e2e_start

# ---- Links planted in the work files' places, to another user's file.
victim="$E2E_TMP/victim"
for name in vuzovara.tmp Sessio.ini WinPush.tmp; do
  echo precious >"$victim"
  chown 65534:65534 "$victim" 2>/dev/null || true
  saved=""
  [[ -e "$ZEKTMP/$name" ]] && saved="$E2E_TMP/saved-$name" && mv "$ZEKTMP/$name" "$saved"
  ln -s "$victim" "$ZEKTMP/$name"
  [[ $name == Sessio.ini ]] && { chown -h 65534:65534 "$ZEKTMP/$name" 2>/dev/null || true; }
  e2e_print_listing
  if [[ $name == WinPush.tmp ]]; then
    e2e_ended_with 0 "$name a link"  # the screen works without it
  else
    e2e_expect_message "$ZEKTMP$name" "ÉS UN ENLLAÇ SIMBÒLIC"
    e2e_screen | grep -q "NO ES POT" && e2e_keys Enter
    e2e_ended_with 1 "$name a link"
  fi
  [[ "$(cat "$victim")" == precious ]] || e2e_fail "$name: written through the link"
  rm -f "$ZEKTMP/$name"
  [[ -n "$saved" ]] && mv "$saved" "$ZEKTMP/$name"
done

# ---- Two sessions in one work directory, started at the same moment, 20
# times: one has the form and prints its own listing, the other is told.
e2e_tmux new-window -d -n second
second_run() {
  e2e_tmux send-keys -t second -l "clear; $E2E_PROGRAM; echo \"e2e-status=\$?\""
  e2e_tmux send-keys -t second Enter
}
second_screen() { e2e_tmux capture-pane -p -t second; }
for round in $(seq 20); do
  rm -f "$ZEKTMP/vuzovara.tmp"
  e2e_run "$E2E_PROGRAM"
  second_run
  for _ in $(seq 200); do
    first="$(e2e_screen)" second="$(second_screen)"
    if grep -q "UNA ALTRA SESSIÓ" <<<"$first$second" && grep -q "Imprimir la taula?" <<<"$first$second"; then
      break
    fi
    sleep 0.05
  done
  grep -q "UNA ALTRA SESSIÓ DEL PROGRAMA USA EL DIRECTORI DE TREBALL" <<<"$first$second" ||
    e2e_fail "round $round: no session was told of the other"
  # The told one ends with 1, the other prints.
  if grep -q "Imprimir la taula?" <<<"$first"; then
    e2e_tmux send-keys -t second Enter
    e2e_keys S Enter
    [[ "$(e2e_status)" == 0 ]] || e2e_fail "round $round: the print failed"
    told="second_screen"
  else
    e2e_keys Enter
    [[ "$(e2e_status)" == 1 ]] || e2e_fail "round $round: the told session did not end with 1"
    e2e_tmux send-keys -t second S Enter
    told=""
  fi
  for _ in $(seq 200); do
    if [[ -n "$told" ]]; then second_screen | grep -q "e2e-status=1" && break
    else second_screen | grep -q "e2e-status=0" && break; fi
    # The print's word on where the listing went, taken away.
    second_screen | grep -qE "$E2E_LISTING_WENT" && e2e_tmux send-keys -t second Enter && sleep 0.2
    sleep 0.05
  done
  second_screen | grep -q "e2e-status=" || e2e_fail "round $round: the second session did not end"
  grep -qa "TAULA DE CONCEPTES DE DESPESA" "$ZEKTMP/vuzovara.tmp" || e2e_fail "round $round: no listing"
done
e2e_tmux kill-window -t second
e2e_expect_terminal_restored
[[ ! -e "$ZEKTMP/EXPCODES.LCK" ]] || e2e_fail "the session lock file is left"

# ---- Locks another process holds.
# The work directory's lock (the Sessio.ini rewrite): the print ends within
# a few seconds; a SIGTERM during the wait ends the program within a second.
flock -o "$ZEKTMP" sleep 60 &
holder=$!
start=$SECONDS
e2e_print_listing
e2e_ended_with 0 "a held work directory"
((SECONDS - start < 10)) || e2e_fail "the print waited $((SECONDS - start)) s for the lock"
e2e_print_listing
sleep 0.5
e2e_signal_ends_within_a_second TERM "waiting for the work directory's lock"
kill "$holder"
ls "$ZEKTMP" | grep -qE '^[0-9]{8}\.tmp$' && e2e_fail "a temporary is left"

# The session lock held: told at once, no wait.
flock -o "$ZEKTMP/EXPCODES.LCK" sleep 60 &
holder=$!
sleep 0.2
e2e_run "$E2E_PROGRAM"
e2e_expect_message "UNA ALTRA SESSIÓ"
e2e_ended_with 1 "the session lock held"
kill "$holder"

# The record file's file lock: the waiting message, and SIGTERM ends it.
"$E2E_BINARY_DIR/recutil" lock "$ZEKROOT/DADES/TDespesa.dat" --file --hold 60 >/dev/null &
holder=$!
sleep 0.5
e2e_run "$E2E_PROGRAM"
e2e_wait_for "FITXER BLOQUEJAT. ESPEREU UN MOMENT."
e2e_signal_ends_within_a_second TERM "waiting for the record file's lock"
kill "$holder"
wait 2>/dev/null || true

# ---- A termination signal during a long listing (a record file of 300000
# concepts): the end within a second, nothing half-printed spooled.
python3 - "$ZEKROOT" <<'PY'
import struct, sys
root = sys.argv[1]
spec = struct.pack("<HHHIHHH", 27, 4096, 1, 0, 0, 0, 0).ljust(16, b"\0")
spec += struct.pack("<HHH10x", 1, 10, 0)
open(root + "/ddf/TDespesa.xdf", "wb").write(struct.pack("<H", len(spec)) + spec)
with open(root + "/data/big.csv", "w") as out:
    for i in range(300000):
        out.write("C%d,%08d concepte llarg\r\n" % (i % 10, i))
PY
rm -f "$ZEKROOT/DADES/TDespesa.dat"*
"$E2E_BINARY_DIR/recutil" create "$ZEKROOT/DADES/TDespesa.dat" "$ZEKROOT/ddf/TDespesa.xdf" >/dev/null
"$E2E_BINARY_DIR/recutil" load "$ZEKROOT/DADES/TDespesa.dat" "$ZEKROOT/data/big.csv" --csv 2,25 >/dev/null
# The signal goes as soon as the listing's temporary is there, to the
# process found while the form waited: a fixed pause could outlast the whole
# listing on a fast machine.  The temporary is looked for every 2 ms by the
# shell alone (a look that starts a process can take longer than the
# listing on a busy machine).  The listing may still end before the signal
# arrives (its print file then holds the last concept in key order, C9
# 00299999): then once more.
mkfifo "$E2E_TMP/never"
exec {never}<>"$E2E_TMP/never"  # read with a time limit: a pause without a process
temporary="$ZEKTMP/[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9].tmp"
for attempt in 1 2 3 4 5; do
  echo "old listing" >"$ZEKTMP/vuzovara.tmp"
  rm -f "$ZEKTMP/vuzovara.txt"
  e2e_run "$E2E_PROGRAM"
  e2e_wait_for "Imprimir la taula?"
  pid="$(e2e_program_pid)"
  e2e_keys S Enter
  deadline=$((SECONDS + E2E_WAIT_SECONDS))
  until compgen -G "$temporary" >/dev/null || ((SECONDS >= deadline)); do
    read -r -t 0.002 -u "$never" _ || true
  done
  compgen -G "$temporary" >/dev/null ||
    echo "note: the long listing had not begun after ${E2E_WAIT_SECONDS} s" >&2
  e2e_signal_ends_within_a_second HUP "a long listing" "$pid"
  grep -qa "00299999 concepte llarg" "$ZEKTMP/vuzovara.tmp" || break
  echo "note: the listing ended before the signal (attempt $attempt)" >&2
  ((attempt < 5)) || e2e_fail "the listing always ended before the signal"
done
[[ "$(cat "$ZEKTMP/vuzovara.tmp")" == "old listing" ]] || e2e_fail "a half-made listing replaced the print file"
ls "$ZEKTMP" | grep -qE '^[0-9]{8}\.tmp$' && e2e_fail "the listing's temporary is left"
[[ ! -e "$ZEKTMP/vuzovara.txt" ]] || e2e_fail "the spool ran"
[[ ! -e "$ZEKTMP/WinPush.tmp" ]] || e2e_fail "WinPush.tmp left"
echo "PASS"
