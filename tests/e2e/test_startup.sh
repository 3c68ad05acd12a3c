#!/usr/bin/env bash
# The program starts, shows the session's title, ends on Esc with status 0
# and gives the terminal back; so it does when told to end by a signal.  The
# command line takes only --help and --version.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# ---- The command line, without a terminal.
help="$("$E2E_PROGRAM" --help)" || e2e_fail "--help failed"
for word in Usage ZEKROOT ZEKEXE ZEKTMP EXPCODES_ESC_DELAY; do
  grep -qF "$word" <<<"$help" || e2e_fail "--help does not mention $word"
done
"$E2E_PROGRAM" --version | grep -qE '^expcodes [0-9]' || e2e_fail "--version"
for args in "--bogus" "-x" "--help extra" "file.txt"; do
  status=0
  # shellcheck disable=SC2086
  message="$("$E2E_PROGRAM" $args 2>&1 >/dev/null)" || status=$?
  [[ $status == 2 ]] || e2e_fail "\"$args\" gave status $status, not 2"
  grep -qF "takes no arguments" <<<"$message" || e2e_fail "\"$args\": no clear message"
done
status=0
message="$(ZEKROOT="$E2E_SOURCE_DIR/sample/" "$E2E_PROGRAM" 2>&1 </dev/null >/dev/null)" || status=$?
[[ $status == 1 ]] || e2e_fail "without a terminal: status $status"
grep -qF "must be a terminal" <<<"$message" || e2e_fail "without a terminal: \"$message\""
# Without an installation the program says so, and what to set, before it
# takes the terminal.
for root in "" "$E2E_TMP/none/" "$E2E_SOURCE_DIR/sample" "$E2E_SOURCE_DIR/"; do
  status=0
  message="$(cd "$E2E_TMP" && ZEKROOT="$root" "$E2E_PROGRAM" 2>&1 </dev/null >/dev/null)" || status=$?
  [[ $status == 1 ]] || e2e_fail "ZEKROOT=\"$root\": status $status"
  grep -qF "set ZEKROOT to the installation's root directory" <<<"$message" ||
    e2e_fail "ZEKROOT=\"$root\": \"$message\""
done

# ---- In the terminal.
e2e_install
title="$(grep -a '^Titol=' "$ZEKTMP/Sessio.ini" | head -1 | cut -d= -f2- | tr -d '\r')"
[[ -n "$title" ]] || e2e_fail "the sample's Sessio.ini has no title"
e2e_start

# Code page 850 bytes in the title show as their characters: 213 the euro
# sign, 16 the PC's arrow glyph, 135 "ç".
cp "$ZEKTMP/Sessio.ini" "$E2E_TMP/Sessio.ini"
LC_ALL=C sed -i $'s/^Titol=[^\r]*/Titol=PREU \xd5 \x10 Fran\x87a/' "$ZEKTMP/Sessio.ini"
e2e_run "$E2E_PROGRAM"
e2e_wait_for "PREU € ► França"
e2e_keys Escape
[[ "$(e2e_status)" == 0 ]] || e2e_fail "exit status after Esc"
cp "$E2E_TMP/Sessio.ini" "$ZEKTMP/Sessio.ini"

e2e_run "$E2E_PROGRAM"
e2e_wait_for "$title"
[[ "$(e2e_flag alternate_on)" == 1 ]] || e2e_fail "not on the alternate screen"
[[ "$(e2e_flag cursor_flag)" == 0 ]] || e2e_fail "cursor shown at start"
# Keys that begin with an Esc byte are not the Esc key: Alt+X (it opens the
# calculator, which Esc closes), Up and Ctrl+Up on the form's first field,
# and an Esc inside pasted text (which arrives as typed characters, controls
# dropped).  None of them leaves the form; Esc on its first field does,
# printing nothing.
e2e_keys M-x
e2e_wait_for "└────────────────────────┘"
e2e_keys Escape
e2e_wait_gone "└────" "Esc did not close the calculator"
e2e_keys Up C-Up
e2e_tmux set-buffer $'pasted text\e'
e2e_tmux paste-buffer -p
sleep 0.3
e2e_screen | grep -qF "e2e-status=" && e2e_fail "ended on a key other than Esc"
e2e_keys Escape
[[ "$(e2e_status)" == 0 ]] || e2e_fail "exit status after Esc"
e2e_expect_terminal_restored
# No terminal directory is named: the calculator's tape is the work
# directory's, not the root's that every operator shares.
[[ -f "$ZEKTMP/ZEKCALC.TMP" ]] || e2e_fail "no ZEKCALC.TMP in the work directory"
[[ ! -e "$ZEKROOT/ZEKCALC.TMP" ]] || e2e_fail "ZEKCALC.TMP written in the root"

# A terminal too small for the screen gets a notice until it is enlarged,
# saying how to leave.  Keys typed at it are dropped: "S" and Enter there do
# not print the listing once the screen is back.
e2e_run "$E2E_PROGRAM"
e2e_wait_for "$title"
e2e_tmux resize-window -x 70 -y 20
e2e_wait_for "com a mínim 80 columnes i 25 files"
e2e_wait_for "Aquest terminal té 70 columnes i 20 files."
e2e_wait_for "Esc o Ctrl+C per sortir."
rm -f "$ZEKTMP/vuzovara.tmp"
e2e_keys S Enter
sleep 0.3
e2e_tmux resize-window -x 80 -y 25
e2e_wait_for "$title"
sleep 0.3
e2e_screen | grep -qF "e2e-status=" && e2e_fail "keys typed at the notice ended the form"
[[ ! -e "$ZEKTMP/vuzovara.tmp" ]] || e2e_fail "keys typed at the notice printed the listing"
e2e_keys Escape
[[ "$(e2e_status)" == 0 ]] || e2e_fail "exit status after a resize"
e2e_expect_terminal_restored
# Esc and Ctrl+C at the notice leave, as an interrupt does.
for key in Escape C-c; do
  e2e_tmux resize-window -x 80 -y 25
  e2e_run "$E2E_PROGRAM"
  e2e_wait_for "$title"
  e2e_tmux resize-window -x 70 -y 20
  e2e_wait_for "Esc o Ctrl+C per sortir."
  e2e_keys "$key"
  [[ "$(e2e_status)" == 130 ]] || e2e_fail "exit status after $key at the notice"
  e2e_tmux resize-window -x 80 -y 25
  e2e_expect_terminal_restored
done

# A terminal type that cannot place the cursor is told as such, with what
# to use.
e2e_run "TERM=dumb $E2E_PROGRAM"
e2e_wait_for "cannot place the cursor"
e2e_wait_for "TERM=xterm-256color"
[[ "$(e2e_status)" == 1 ]] || e2e_fail "exit status with TERM=dumb"
# Without a work directory the program does not start: its work files would
# go to the installation's root, which every operator shares.
mv "$ZEKTMP/Sessio.ini" "$E2E_TMP/Sessio.keep"
e2e_run "cd $E2E_TMP && env -u ZEKTMP $E2E_PROGRAM"
e2e_expect_message "NO HI HA DIRECTORI DE TREBALL: DEFINIU ZEKTMP"
e2e_wait_for "expcodes: NO HI HA DIRECTORI DE TREBALL"
[[ "$(e2e_status)" == 1 ]] || e2e_fail "exit status without a work directory"
mv "$E2E_TMP/Sessio.keep" "$ZEKTMP/Sessio.ini"
ls "$ZEKROOT" | grep -qiE '^(Sessio.ini|vuzovara|WinPush|EXPCODES.LCK)' &&
  e2e_fail "work files written in the root"
e2e_run "clear"

# Told to end, the program ends in order: status 128 + the signal's number,
# the terminal restored.
for signal in TERM INT HUP; do
  e2e_run "$E2E_PROGRAM"
  e2e_wait_for "$title"
  pid="$(e2e_program_pid)"
  [[ -n "$pid" ]] || e2e_fail "no program process"
  kill -s "$signal" "$pid"
  expected=$((128 + $(kill -l "$signal")))
  [[ "$(e2e_status)" == "$expected" ]] || e2e_fail "exit status after SIG$signal"
  e2e_expect_terminal_restored
done

# A fault ends the program as faults do, but not with the terminal in raw mode.
e2e_run "$E2E_PROGRAM"
e2e_wait_for "$title"
kill -s SEGV "$(e2e_program_pid)"
[[ "$(e2e_status)" == 139 ]] || e2e_fail "a fault is not reported as one"
e2e_expect_terminal_restored
echo "PASS"
