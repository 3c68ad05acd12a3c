#!/usr/bin/env bash
# A spool that never ends: the operator is told after a second that the
# listing is being printed; a termination signal ends the program at once
# and the spool with everything it started; the installation's time limit
# stops it, and the operator is told, with exit status 1.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

e2e_install
e2e_start

# The spool starts a helper of its own and waits for ever.
cat >"$ZEKEXE/VUZOVARA" <<SPOOL
#!/bin/sh
echo \$\$ >"$E2E_TMP/spool.pid"
sleep 1000 &
echo \$! >"$E2E_TMP/helper.pid"
wait
SPOOL
chmod +x "$ZEKEXE/VUZOVARA"

# Fails when a process whose number the file holds still runs.
expect_gone() {
  local pid state
  pid="$(cat "$1")"
  for _ in $(seq 100); do
    state="$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null || true)"
    [[ -z "$state" || "$state" == Z ]] && return
    sleep 0.02
  done
  e2e_fail "$2: process $pid is left running"
}

e2e_print_listing
e2e_wait_for "IMPRIMINT EL LLISTAT. ESPEREU UN MOMENT."
pid="$(e2e_program_pid)"
start=$(date +%s%N)
kill -TERM "$pid"
while kill -0 "$pid" 2>/dev/null; do
  (($(date +%s%N) - start < 2500000000)) || e2e_fail "still running after SIGTERM"
  sleep 0.02
done
e2e_ended_with 143 "SIGTERM while the spool runs"
expect_gone "$E2E_TMP/spool.pid" "SIGTERM"
expect_gone "$E2E_TMP/helper.pid" "SIGTERM"
[[ ! -e "$ZEKTMP/EXPCODES.LCK" ]] || e2e_fail "EXPCODES.LCK left behind"

# The time limit of Orvo.ini.
printf '[Impressio]\r\nTempsMaxim=2\r\n' >>"$ZEKROOT/Orvo.ini"
rm -f "$E2E_TMP/helper.pid"
e2e_print_listing
e2e_wait_for "IMPRIMINT EL LLISTAT. ESPEREU UN MOMENT."
e2e_expect_message "EL PROGRAMA HA TRIGAT MASSA I S'HA ATURAT:" "${ZEKEXE}VUZOVARA"
e2e_ended_with 1 "a spool past its time limit"
expect_gone "$E2E_TMP/helper.pid" "time limit"
