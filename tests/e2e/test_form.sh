#!/usr/bin/env bash
# The operator's whole job on the sample installation: the form with its
# title and labels; "S" in the first field and leaving the form prints the
# listing through the spool program; anything else prints nothing and leaves
# Sessio.ini as it was; F1 shows the help and Esc gives the form back as it
# was; Ctrl+C in a field does not end the program; after a print, F1 shows
# the help of the menu the print chains to.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

e2e_install
e2e_start
sessio="$ZEKTMP/Sessio.ini"
cp "$sessio" "$E2E_TMP/Sessio.orig"

# Starts the program and waits for the form's first label.
start_form() {
  rm -f "$ZEKTMP/vuzovara.tmp" "$ZEKTMP/vuzovara.txt"
  e2e_run "$E2E_PROGRAM"
  e2e_wait_for "$1"
}

# ---- Leaving the form without "S": nothing printed, Sessio.ini untouched.
start_form "Imprimir la taula?"
e2e_wait_for "TAULA DE CONCEPTES DE DESPESA"
e2e_keys N Enter
[[ "$(e2e_status)" == 0 ]] || e2e_fail "exit status after N"
[[ ! -e "$ZEKTMP/vuzovara.tmp" ]] || e2e_fail "printed without S"
cmp -s "$sessio" "$E2E_TMP/Sessio.orig" || e2e_fail "Sessio.ini changed without S"

# ---- F1 shows the help; Esc gives back the same screen, colours included.
start_form "Imprimir la taula?"
before="$(e2e_steady_screen)"
e2e_keys F1
for _ in $(seq 100); do
  [[ "$(e2e_screen -e)" != "$before" ]] && break
  sleep 0.05
done
[[ "$(e2e_screen -e)" != "$before" ]] || e2e_fail "F1 showed nothing"
e2e_screen | grep -qF "Imprimir la taula?" && e2e_fail "the form is still shown under F1"
e2e_keys Escape
e2e_wait_for_screen "$before" "the form did not come back as it was"

# ---- Ctrl+C in a field does not end the program.
e2e_keys C-c
sleep 0.3
e2e_screen | grep -qF "e2e-status=" && e2e_fail "Ctrl+C ended the program"
e2e_wait_for "Imprimir la taula?"

# ---- "S" and leaving the form: the listing is printed and spooled.
e2e_keys S Enter
[[ "$(e2e_status)" == 0 ]] || e2e_fail "exit status after S"
[[ -s "$ZEKTMP/vuzovara.tmp" ]] || e2e_fail "no print file"
grep -qa $'^NomMenu=LLISTATS\r$' "$sessio" || e2e_fail "NomMenu not rewritten with ChnMenu"
[[ "$(grep -ac . "$sessio")" == "$(grep -ac . "$E2E_TMP/Sessio.orig")" ]] ||
  e2e_fail "Sessio.ini gained or lost lines"
text="$ZEKTMP/vuzovara.txt"
[[ -s "$text" ]] || e2e_fail "the spool wrote no text output"
grep -qF "TAULA DE CONCEPTES DE DESPESA" "$text" || e2e_fail "no title in the listing"
# Three concepts a line: codes at columns 1, 34 and 67, descriptions at 4,
# 37 and 70.
grep -qx '01 Lloguer del local             02 Lloguer de magatzem           03 Lloguer de maquinària' \
  "$text" || e2e_fail "the first concepts are not at their columns"

# ---- The next run's F1 shows the help of the topic the print left in
# NomMenu; Esc twice leaves the help, then the form, printing nothing.
start_form "Imprimir la taula?"
e2e_keys F1
e2e_wait_for "On va el llistat"
e2e_keys Escape
e2e_wait_for "Imprimir la taula?"
e2e_keys Escape
[[ "$(e2e_status)" == 0 ]] || e2e_fail "exit status after the help of LLISTATS"
[[ ! -e "$ZEKTMP/vuzovara.tmp" ]] || e2e_fail "printed after Esc"

# ---- Esc leaves the answer last kept to decide: "Sí" kept with Down, then
# "No" shown and Esc, prints.
start_form "Imprimir la taula?"
e2e_keys Down N Escape
[[ "$(e2e_status)" == 0 ]] || e2e_fail "exit status after Down N Esc"
[[ -s "$ZEKTMP/vuzovara.tmp" ]] || e2e_fail "the kept \"Sí\" was not printed after Esc"
e2e_expect_terminal_restored
echo "PASS"
