#!/usr/bin/env bash
# Faults a real installation meets, each told on the screen in the session's
# language, each ending in order with the terminal given back: a read-only
# and a full work directory, a spool program missing (in the program
# directory, or on PATH without ZEKEXE) or failing, the form file a
# directory.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

e2e_install
e2e_start

# The spool program missing, then failing.
mv "$ZEKEXE/VUZOVARA" "$E2E_TMP/VUZOVARA"
e2e_print_listing
e2e_expect_message "NO ES POT EXECUTAR EL PROGRAMA $ZEKEXE" "(NO EXISTEIX)"
e2e_ended_with 1 "missing spool"
printf '#!/bin/sh\nexit 1\n' >"$ZEKEXE/VUZOVARA"
chmod +x "$ZEKEXE/VUZOVARA"
e2e_print_listing
e2e_expect_message "EL PROGRAMA HA ACABAT AMB ERROR: $ZEKEXE" "(ESTAT 1)"
e2e_ended_with 1 "failing spool"
mv "$E2E_TMP/VUZOVARA" "$ZEKEXE/VUZOVARA"
# Without ZEKEXE the spool is looked for on PATH; not found there, the
# message says so and names the variable to set.
e2e_run "env -u ZEKEXE PATH=/usr/bin:/bin $E2E_PROGRAM"
e2e_wait_for "Imprimir la taula?"
e2e_keys S Enter
e2e_expect_message "NO ES POT EXECUTAR EL PROGRAMA VUZOVARA" "ZEKEXE (EL DIRECTORI" \
  "NO ESTÀ DEFINIDA I CAP DIRECTORI DEL PATH NO EL TÉ"
e2e_ended_with 1 "spool not on PATH without ZEKEXE"

# The form file a directory.
mv "$ZEKROOT/FORMS/EXPCODES.ZPN" "$E2E_TMP/EXPCODES.ZPN"
mkdir "$ZEKROOT/FORMS/EXPCODES.ZPN"
e2e_run "$E2E_PROGRAM"
e2e_expect_message "NO ES POT LLEGIR EL FORMULARI" "ÉS UN DIRECTORI"
e2e_ended_with 1 "form file a directory"
rmdir "$ZEKROOT/FORMS/EXPCODES.ZPN"
mv "$E2E_TMP/EXPCODES.ZPN" "$ZEKROOT/FORMS/EXPCODES.ZPN"

# A termination signal in the form: 128 + 15, and this run's records off
# the screen save stack.
e2e_run "$E2E_PROGRAM"
e2e_wait_for "Imprimir la taula?"
kill -s TERM "$(e2e_program_pid)"
e2e_ended_with 143 "SIGTERM"
[[ ! -e "$ZEKTMP/WinPush.tmp" ]] || e2e_fail "WinPush.tmp left after SIGTERM"

# Work directories this test may mount: read-only, then full.
if ! mount -t tmpfs -o size=1m tmpfs "$ZEKTMP" 2>/dev/null; then
  echo "SKIP: cannot mount a small file system for the work directory"
  echo "PASS"
  exit 0
fi
trap 'umount "$ZEKTMP" 2>/dev/null || true; e2e_cleanup' EXIT
cp "$ZEKROOT/Sessio.ini" "$ZEKROOT/OrvoTerm.ini" "$ZEKTMP/" 2>/dev/null ||
  cp "$E2E_SOURCE_DIR/sample/Sessio.ini" "$E2E_SOURCE_DIR/sample/OrvoTerm.ini" "$ZEKTMP/"
mount -o remount,ro "$ZEKTMP"
# Read-only: the form shows with its frame, F1 shows help, and the print
# tells both files it could not write.
e2e_run "$E2E_PROGRAM"
e2e_wait_for "Imprimir la taula?"
e2e_screen | grep -q "╔" || e2e_fail "the form's frame is missing"
e2e_keys F1
e2e_wait_for "Aquest programa imprimeix"
e2e_keys Escape
e2e_wait_for "Imprimir la taula?"
e2e_keys S Enter
e2e_expect_message "NO ES POT ESCRIURE EL FITXER $ZEKTMP" "DISC NOMÉS DE LECTURA"
e2e_expect_message "NO ES POT ESCRIURE EL FITXER D'IMPRESSIO" "DISC NOMÉS DE LECTURA"
e2e_ended_with 1 "read-only work directory"

# Full: nothing half-written is left as if complete.
mount -o remount,rw "$ZEKTMP"
dd if=/dev/zero of="$ZEKTMP/filler" bs=4k 2>/dev/null || true
e2e_print_listing
e2e_expect_message "NO ES POT ESCRIURE EL FITXER $ZEKTMP" "NO QUEDA ESPAI AL DISC"
e2e_expect_message "NO ES POT ESCRIURE EL FITXER D'IMPRESSIO" "NO QUEDA ESPAI AL DISC"
e2e_ended_with 1 "full work directory"
left="$(ls -A "$ZEKTMP" | grep -vxE 'filler|Sessio.ini|OrvoTerm.ini' || true)"
[[ -z "$left" ]] || e2e_fail "left in the full work directory: $left"
umount "$ZEKTMP"
echo "PASS"
