#!/usr/bin/env bash
# The look-up list on an installation whose form has a look-up field over
# the expense concepts (tests/e2e/fixtures/lookup-form.ZPN).  With the
# program's own hooks F4 opens the framed list with its heading and an empty
# page; Esc closes it and the form is exactly as it was, with no Browse.tmp
# left.  The test program expcodes-lines, whose hooks build a line for every
# concept, pages through the concepts and chooses one with Enter.  A
# termination signal while the list is open takes Browse.tmp away with the
# program.  A link in Browse.tmp's place is never followed, and the operator
# is told.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
export LC_ALL=C.UTF-8  # the frame is measured in characters

e2e_install
e2e_lookup_form
e2e_start
cache="$ZEKTMP/Browse.tmp"

# The screen's box top, left, bottom, right (1-based, in characters).
box() {
  local line
  e2e_screen | sed -n "$1,$3p" | while IFS= read -r line; do
    line="$line$(printf '%80s' '')"
    printf '%s\n' "${line:$2-1:$4-$2+1}"
  done
}

# The list's window: rows 5-20, columns 20-61; 14 lines of 40 columns.
empty_page() {
  printf '╔Codi═Descripció%s╗\n' "$(printf '═%.0s' $(seq 25))"
  for _ in $(seq 14); do printf '║%40s║\n' ""; done
  printf '╚%s╝\n' "$(printf '═%.0s' $(seq 40))"
}

# ---- The program's own hooks: the framed list, its heading, an empty page.
e2e_run "$E2E_PROGRAM"
e2e_wait_for "Consulta de conceptes (F4):"
e2e_keys Enter  # to the look-up field
sleep 0.2
form="$(e2e_steady_screen)"
e2e_keys F4
e2e_wait_for "Codi═Descripció"
e2e_steady_screen >/dev/null
[[ "$(box 5 20 20 61)" == "$(empty_page)" ]] || e2e_fail "not the framed list with an empty page"
[[ -f "$cache" && ! -s "$cache" ]] || e2e_fail "no empty Browse.tmp while the list is open"
[[ "$(stat -c %a "$cache")" == 600 ]] || e2e_fail "Browse.tmp is not the owner's alone"
e2e_keys Escape
e2e_wait_for_screen "$form" "the form did not come back as it was"
[[ ! -e "$cache" ]] || e2e_fail "Browse.tmp left after the list"
e2e_keys Escape Escape
[[ "$(e2e_status)" == 0 ]] || e2e_fail "exit status"

# ---- A termination signal while the list is open: the program ends in
# order, and its Browse.tmp goes with it.
e2e_run "$E2E_PROGRAM"
e2e_wait_for "Consulta de conceptes (F4):"
e2e_keys Enter
sleep 0.2
e2e_keys F4
e2e_wait_for "Codi═Descripció"
[[ -f "$cache" ]] || e2e_fail "no Browse.tmp while the list is open"
kill -TERM "$(e2e_program_pid)"
[[ "$(e2e_status)" == 143 ]] || e2e_fail "exit status after SIGTERM"
[[ ! -e "$cache" ]] || e2e_fail "Browse.tmp left after SIGTERM"
e2e_expect_terminal_restored

# ---- Hooks that build lines: page through the concepts, choose one.
e2e_run "$E2E_BINARY_DIR/expcodes-lines"
e2e_wait_for "Consulta de conceptes (F4):"
e2e_keys Enter
sleep 0.2
e2e_keys F4
e2e_wait_for "01 Lloguer del local"
e2e_steady_screen >/dev/null
[[ "$(box 6 21 6 60)" == "01 Lloguer del local                    " ]] || e2e_fail "first line"
[[ "$(box 19 21 19 60)" == "14 Correus i missatgeria                " ]] || e2e_fail "line 14"
[[ -f "$cache" && -s "$cache" ]] || e2e_fail "no Browse.tmp with the lines shown"
e2e_keys PageDown
e2e_wait_for "15 Transport de mercaderies"
e2e_steady_screen >/dev/null
e2e_keys Down Down
e2e_keys PageUp
e2e_wait_for "01 Lloguer del local"
e2e_steady_screen >/dev/null
e2e_keys Enter  # line 3, on the third row: chosen, and the form is left
[[ "$(e2e_status)" == 0 ]] || e2e_fail "exit status after a choice"
[[ ! -e "$cache" ]] || e2e_fail "Browse.tmp left after the list"

# ---- A link in Browse.tmp's place is not followed: the operator is told,
# and the list has no lines.
echo "the victim's bytes" >"$E2E_TMP/victim"
ln -s "$E2E_TMP/victim" "$cache"
e2e_run "$E2E_BINARY_DIR/expcodes-lines"
e2e_wait_for "Consulta de conceptes (F4):"
e2e_keys Enter
sleep 0.2
e2e_keys F4
e2e_wait_for "NO ES POT ESCRIURE EL FITXER"
e2e_screen | grep -qF "ENLLAÇ SIMBÒLIC" || e2e_fail "the reason is not told"
e2e_keys Space
e2e_steady_screen >/dev/null
[[ "$(box 5 20 20 61)" == "$(empty_page)" ]] || e2e_fail "lines without a cache"
e2e_keys Escape Escape Escape
[[ "$(e2e_status)" == 0 ]] || e2e_fail "exit status"
[[ "$(cat "$E2E_TMP/victim")" == "the victim's bytes" ]] || e2e_fail "written through the link"
[[ -L "$cache" ]] || e2e_fail "the link was removed"
e2e_expect_terminal_restored
echo "PASS"
