#!/usr/bin/env bash
# While the program waits for a key it sleeps: over five idle seconds it is
# woken no more than a few times (a program polling ten times a second would
# be woken some fifty times), and it still answers the next key at once.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

e2e_install
e2e_lookup_form
e2e_start
e2e_run "$E2E_PROGRAM"
e2e_wait_for "Consulta de conceptes (F4):"
sleep 1
pid="$(e2e_program_pid)"
[[ -n "$pid" ]] || e2e_fail "no program process"

# Voluntary context switches: each is the process going to sleep again after
# a wake-up.
switches() { awk '/^voluntary_ctxt_switches/ { print $2 }' "/proc/$pid/status"; }
before="$(switches)"
sleep 5
after="$(switches)"
wakes=$((after - before))
echo "wake-ups in 5 idle seconds: $wakes"
((wakes <= 3)) || e2e_fail "woken $wakes times in 5 idle seconds"

e2e_keys Escape
[[ "$(e2e_status)" == 0 ]] || e2e_fail "exit status after Esc"
echo "PASS"
