#!/usr/bin/env bash
# The screen device: the listing shown in the terminal through the pager,
# paged and left with q, after which the program's screen comes back cell
# for cell; a termination signal while the pager runs ends the program, the
# spool and the pager, and leaves the terminal clean.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

e2e_install
printf '[Dispositius]\r\nLPT1=PANTALLA\r\n' >>"$ZEKROOT/Orvo.ini"
e2e_start
# Everything written to the terminal, to see the screen the program handed
# over and the one it took back.
bytes="$E2E_TMP/terminal.bytes"
e2e_tmux pipe-pane -o "cat >>'$bytes'"

e2e_print_listing
e2e_wait_for "TAULA DE CONCEPTES DE DESPESA"
e2e_wait_for "01 Lloguer del local"
e2e_keys Space
e2e_wait_for "58 Comissions bancàries"
e2e_screen | grep -q "01 Lloguer del local" && e2e_fail "the pager did not page"
e2e_keys q
e2e_ended_with 0 "the listing on the screen"
e2e_tmux pipe-pane

# The screen that the program showed when it handed the terminal over (its
# form taken away: up to its first leaving of the alternate screen) and the
# one it showed when it took it back (up to its last), each replayed in a
# fresh window.
replay() {
  local name="$1" which="$2"
  python3 - "$bytes" "$E2E_TMP/$name" "$which" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
leave = b"\x1b[?1049l"
cut = data.find(leave) if sys.argv[3] == "first" else data.rfind(leave)
open(sys.argv[2], "wb").write(data[:cut])
PY
  # Not echoed: the terminal's answers to the queries among the bytes.
  e2e_tmux new-window -d -n "$name" "stty -echo; cat '$E2E_TMP/$name'; exec sleep 600"
  sleep 0.5
  e2e_tmux capture-pane -e -p -t "$name"
  e2e_tmux kill-window -t "$name"
}
handed="$(replay handed first)"
back="$(replay back last)"
grep -q "TAULA DE CONCEPTES DE DESPESA" <<<"$handed" || e2e_fail "not the program's screen when it handed the terminal over"
[[ "$handed" == "$back" ]] || {
  diff <(echo "$handed") <(echo "$back") >&2 || true
  e2e_fail "the form did not come back cell for cell"
}

# A termination signal while the pager shows the listing.
e2e_print_listing
e2e_wait_for "01 Lloguer del local"
kill -TERM "$(e2e_program_pid)"
e2e_ended_with 143 "SIGTERM while the pager runs"
[[ "$(e2e_flag keypad_cursor_flag)" == 0 && "$(e2e_flag keypad_flag)" == 0 ]] ||
  e2e_fail "the pager's keypad mode was left on"
left="$(ps -o comm= -s "$(e2e_flag pane_pid)" | grep -vx bash || true)"
[[ -z "$left" ]] || e2e_fail "left running: $left"
echo "PASS"
