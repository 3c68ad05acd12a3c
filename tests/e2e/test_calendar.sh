#!/usr/bin/env bash
# The calendar on Alt+C in a text field of the form: it opens at the working
# date of OrvoTerm.ini over the right edge of the screen; the arrows move the
# day and "f" types the date into the field; Esc types nothing and gives the
# screen back exactly as it was.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

e2e_install
e2e_lookup_form
# A date field on the form (the sample's own fields are too narrow for a
# date) and a working date of our choosing.
form="$ZEKROOT/FORMS/EXPCODES.ZPN"
sed -i 's/^\("d,1b,4800,5000,4900,5100,2,3e00"\),2,/\1,3,/' "$form"
sed -i 's/^\(4,3,"Consulta de conceptes (F4): ".*\)\r$/\1\r\n6,3,"Data: ",10,0,0,0,0,0,""\r/' "$form"
grep -qa '^6,3,"Data: "' "$form" || e2e_fail "the form was not given its date field"
sed -i 's/^Data=.*\r$/Data=20240331\r/' "$ZEKTMP/OrvoTerm.ini"
e2e_start

cursor() { e2e_flag cursor_x; e2e_flag cursor_y; }
# Whether row N of the screen (1-based) ends with the text: the calendar
# takes the last 22 columns.
row_ends_with() { [[ "$(e2e_screen | sed -n "${1}p")" == *"$2" ]]; }

e2e_run "$E2E_PROGRAM"
e2e_wait_for "Data: "
e2e_keys Enter Enter  # to the date field
form_screen="$(e2e_steady_screen)"
form_cursor="$(cursor)"

# ---- Alt+C opens the quarter of the working date; Esc closes it.
e2e_keys M-c
e2e_wait_for "MARÇ"
row_ends_with 1 "┌─────── 2024 ───────┐" || e2e_fail "no year over the frame"
row_ends_with 2 "│DL DT DC DJ DV DS DG│" || e2e_fail "no weekday heading"
row_ends_with 3 "│       GENER        │" || e2e_fail "the quarter is not January to March"
row_ends_with 22 "│25 26 27 28 29 30 31│" || e2e_fail "March's last week is not shown"
e2e_keys Right
e2e_wait_for "ABRIL"
e2e_keys Escape
e2e_wait_for_screen "$form_screen" "Esc did not give back the screen as it was"
[[ "$(cursor)" == "$form_cursor" ]] || e2e_fail "the cursor did not come back to the field"

# ---- A few moves and "f": the date is typed into the field.
e2e_keys M-c
e2e_wait_for "MARÇ"
e2e_keys Right Right Left Down f  # 31/3 → 1/4 → 2/4 → 1/4 → 8/4
e2e_wait_for "Data: 8/4/2024"
e2e_screen | grep -qF "ABRIL" && e2e_fail "the calendar is still shown"

# ---- The form goes on and ends as usual.
e2e_keys C-b
[[ "$(e2e_status)" == 0 ]] || e2e_fail "exit status"
[[ ! -e "$ZEKTMP/WinPush.tmp" ]] || e2e_fail "the screen save stack was left behind"
e2e_expect_terminal_restored
echo "PASS"
