#!/usr/bin/env bash
# The calculator on Alt+X in a text field of the form: "100+50-30", Enter
# and F type 12000 into the field; the next Alt+X shows the tape where it was
# left, also after the program has been ended and started again.  The tape
# lives in ZEKCALC.TMP in the terminal directory, for its owner alone; a
# calculator file that is a link or is damaged is never followed nor trusted.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

e2e_install
e2e_lookup_form
term_dir="$E2E_TMP/term"
mkdir "$term_dir"
calc="$term_dir/ZEKCALC.TMP"
# The terminal directory named in Sessio.ini, and the look-up field made wide
# enough for the amount.
sed -i "s|^;Dir=.*\$|Dir=$term_dir/\r|" "$ZEKTMP/Sessio.ini"
sed -i 's|^\(4,3,"Consulta de conceptes (F4): "\),2,|\1,12,|' "$ZEKROOT/FORMS/EXPCODES.ZPN"
sed -i 's/^Data=.*\r$/Data=20240331\r/' "$ZEKTMP/OrvoTerm.ini"
e2e_start

field_label="Consulta de conceptes (F4):"
strip_bottom="└────────────────────────┘"
tape=("│                   100 +│" "│                    50 -│" "│                    30 =│"
      "│                   120  │")

# Starts the program and moves to the look-up field (a text field); "N" in
# the first field, so that leaving the form prints nothing.
start_in_text_field() {
  e2e_run "$E2E_PROGRAM"
  e2e_wait_for "$field_label"
  e2e_keys N Enter
  sleep 0.3
}

# The screen's row (1-based).
row() { e2e_screen | sed -n "${1}p"; }

# Whether the strip shows the tape of 100+50-30 at the column.
tape_at_column() {
  local column="$1" r indent screen
  indent="$(printf '%*s' $((column - 1)) '')"
  mapfile -t screen < <(e2e_screen)
  for r in 0 1 2 3; do
    [[ "${screen[18 + r]}" == "$indent${tape[$r]}"* ]] || return 1
  done
  [[ "${screen[17]}" == "$indent┌"* && "${screen[24]}" == "$indent└"* ]]
}

expect_tape_at_column() {
  local deadline=$((SECONDS + E2E_WAIT_SECONDS))
  until tape_at_column "$1"; do
    ((SECONDS < deadline)) || e2e_fail "the tape is not shown at column $1"
    sleep 0.05
  done
}

wait_until_closed() {
  local deadline=$((SECONDS + E2E_WAIT_SECONDS))
  while e2e_screen | grep -qF "$strip_bottom"; do
    ((SECONDS < deadline)) || e2e_fail "the calculator is still shown"
    sleep 0.05
  done
}

# ---- The first calculation is typed into the field.
start_in_text_field
e2e_keys M-x
e2e_wait_for "$strip_bottom"
e2e_tmux send-keys -l "100+50-30"
e2e_keys Enter
expect_tape_at_column 1
e2e_keys F
e2e_wait_for "$field_label 12000"
wait_until_closed
[[ -f "$calc" ]] || e2e_fail "no ZEKCALC.TMP in the terminal directory"
[[ "$(stat -c %a "$calc")" == 600 ]] || e2e_fail "ZEKCALC.TMP readable by others"
[[ "$(head -c 14 "$calc")" == $'1,19,120,120\r' ]] || e2e_fail "ZEKCALC.TMP first line"

# ---- The next Alt+X shows the tape where it was left; Left slides it to
# the right edge; Esc types nothing and gives the screen back as it was.
form_screen="$(e2e_steady_screen)"
e2e_keys M-x
expect_tape_at_column 1
e2e_keys Left
expect_tape_at_column 55
e2e_keys Escape
e2e_wait_for_screen "$form_screen" "Esc did not give back the screen as it was"
e2e_keys C-b
[[ "$(e2e_status)" == 0 ]] || e2e_fail "exit status"

# ---- Ended and started again: the strip and its tape are where they were.
start_in_text_field
e2e_keys M-x
expect_tape_at_column 55
e2e_keys Escape
wait_until_closed
e2e_keys C-b
[[ "$(e2e_status)" == 0 ]] || e2e_fail "exit status after the second run"

# ---- A calculator file that is a link to another file is not followed:
# the calculator starts afresh, and the link and its target are left alone.
victim="$E2E_TMP/victim"
printf '9,23,5,5\r\n' >"$victim"
rm "$calc"
ln -s "$victim" "$calc"
start_in_text_field
e2e_keys M-x
e2e_wait_for "┌────────────────────────┐"
[[ "$(row 23)" == "┌"* ]] || e2e_fail "a linked calculator file was read"
e2e_keys 7 F
e2e_wait_for "$field_label 700"
e2e_keys C-b
[[ "$(e2e_status)" == 0 ]] || e2e_fail "exit status with a linked file"
[[ "$(cat "$victim")" == $'9,23,5,5\r' ]] || e2e_fail "the link's target was written"
[[ -L "$calc" ]] || e2e_fail "the link was replaced"
rm "$calc"

# ---- A damaged calculator file: what cannot be trusted starts afresh.
{ printf '999,-4,nan,1e999\r\n-1,0,0,-7\r\n"x","?"\r\n'; head -c 200000 /dev/zero | tr '\0' '9'; } >"$calc"
start_in_text_field
e2e_keys M-x
e2e_wait_for "$strip_bottom"
[[ "$(row 25)" == "└"* ]] || e2e_fail "a damaged file moved the strip"
e2e_keys 2 F
e2e_wait_for "$field_label 200"
e2e_keys C-b
[[ "$(e2e_status)" == 0 ]] || e2e_fail "exit status with a damaged file"

# ---- Inside the calendar Alt+X opens the calculator, whose result the
# calendar reads as typed keys; the calendar goes on and types its date.
start_in_text_field
e2e_keys M-c
e2e_wait_for "MARÇ"
e2e_keys M-x
e2e_wait_for "$strip_bottom"
e2e_keys 5 F
wait_until_closed
e2e_wait_for "MARÇ"
e2e_keys f
e2e_wait_for "$field_label 31/3/2024"
e2e_keys C-b
[[ "$(e2e_status)" == 0 ]] || e2e_fail "exit status after the calendar"
e2e_expect_terminal_restored
echo "PASS"
