#!/usr/bin/env bash
# A paste that the terminal starts (ESC [ 2 0 0 ~) and never ends leaves the
# program deaf to nothing: its text arrives as typed characters, and half a
# second after the last of it the paste is over, so that F1, Esc, Alt+X,
# Alt+C and Ctrl+B are keys again.  A paste with its end is typed as it
# is, Esc inside it being text.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

e2e_install
e2e_lookup_form
e2e_start

# Sends bytes as the terminal would.
send_bytes() { e2e_tmux send-keys -H $(printf '%b' "$1" | od -An -tx1); }

e2e_run "$E2E_PROGRAM"
e2e_wait_for "Consulta de conceptes (F4):"
e2e_keys Enter  # to the look-up field, a text of two characters
send_bytes '\e[200~7\e[201~'
e2e_wait_for "Consulta de conceptes (F4): 7"

# A paste left open: its text is typed; inside it, F1's bytes are text too.
e2e_keys BSpace
send_bytes '\e[200~0'
e2e_wait_for "Consulta de conceptes (F4): 0"
sleep 0.7  # the pause that ends a paste left open
e2e_keys F1
e2e_wait_for "Aquest programa imprimeix la taula"
e2e_keys Escape
e2e_wait_for "Consulta de conceptes (F4):"
e2e_keys M-x
e2e_wait_for "└────────────────────────┘"
e2e_keys Escape
e2e_keys M-c
e2e_wait_for "DESEMBRE"
e2e_keys Escape
e2e_wait_gone "DESEMBRE" "Esc did not close the calendar"
# Ctrl+B keeps the answer shown (Sí) and leaves the form: the listing.
e2e_keys C-b
[[ "$(e2e_status)" == 0 ]] || e2e_fail "exit status after Ctrl+B"
[[ -s "$ZEKTMP/vuzovara.tmp" ]] || e2e_fail "no listing after Ctrl+B"
e2e_expect_terminal_restored
echo "PASS"
