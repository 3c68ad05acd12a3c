# Helpers for the end-to-end tests: the real program runs in a shell inside
# tmux (a private server, 80x25, escape-time 0 so that Esc arrives at once)
# on a scratch installation made from the sample.  Everything lives in one
# temporary directory that is removed, with the tmux server, however the test
# ends.
#
#   source "$(dirname "$0")/lib.sh"
#   e2e_install; e2e_start
#   e2e_run "$E2E_PROGRAM"; e2e_wait_for "TEXT"; e2e_keys Escape
#   [[ "$(e2e_status)" == 0 ]] || e2e_fail "..."
set -euo pipefail

E2E_SOURCE_DIR="${EXPCODES_SOURCE_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
E2E_BINARY_DIR="${EXPCODES_BINARY_DIR:-$E2E_SOURCE_DIR/build}"
E2E_PROGRAM="$E2E_BINARY_DIR/expcodes"
E2E_TMP="$(mktemp -d "${TMPDIR:-/tmp}/expcodes-e2e.XXXXXX")"
E2E_SOCKET="$E2E_TMP/tmux.sock"
E2E_WAIT_SECONDS="${E2E_WAIT_SECONDS:-10}"
E2E_PROMPT='e2e$ '

# Unix users and groups a test made with e2e_user and e2e_group.
E2E_USERS=()
E2E_GROUPS=()

e2e_cleanup() {
  tmux -S "$E2E_SOCKET" kill-server 2>/dev/null || true
  local name
  for name in "${E2E_USERS[@]}"; do
    pkill -KILL -u "$name" 2>/dev/null || true
    userdel -r "$name" >/dev/null 2>&1 || userdel "$name" >/dev/null 2>&1 || true
  done
  for name in "${E2E_GROUPS[@]}"; do groupdel "$name" >/dev/null 2>&1 || true; done
  rm -rf "$E2E_TMP"
}
trap e2e_cleanup EXIT

e2e_tmux() { tmux -S "$E2E_SOCKET" "$@"; }

# A test's own Unix group, named from ROLE and a random suffix (so that tests
# running at the same time never share one), its name put in the variable
# VAR: e2e_group VAR ROLE.  Removed when the test ends.  Needs root: without
# it the test is skipped.
e2e_group() {
  local -n e2e_group_name="$1"
  ((EUID == 0)) || { echo "SKIP: making Unix groups needs root" >&2; exit 77; }
  e2e_group_name="e2e$(od -An -N3 -tx1 /dev/urandom | tr -d ' \n')-$2"
  groupadd "$e2e_group_name"
  E2E_GROUPS+=("$e2e_group_name")
}

# A test's own Unix user with a home directory, named from ROLE and a random
# suffix, its name put in the variable VAR; further arguments are its
# supplementary groups: e2e_user VAR ROLE [GROUP...].  The user, its
# processes and its home go when the test ends.  The test's directory is
# made traversable (0711) so that its users reach what the test puts there.
e2e_user() {
  local -n e2e_user_name="$1"
  local role="$2"
  shift 2
  ((EUID == 0)) || { echo "SKIP: making Unix users needs root" >&2; exit 77; }
  e2e_user_name="e2e$(od -An -N3 -tx1 /dev/urandom | tr -d ' \n')-$role"
  if (($#)); then
    useradd -m -s /bin/bash -G "$(IFS=,; echo "$*")" "$e2e_user_name"
  else
    useradd -m -s /bin/bash "$e2e_user_name"
  fi
  E2E_USERS+=("$e2e_user_name")
  chmod 0711 "$E2E_TMP"
}

# Runs a command as a test user, with the installation's variables and the
# test's PATH and TERM: e2e_as USER COMMAND ARGS...
e2e_as() {
  local user="$1"
  shift
  setpriv --reuid="$user" --regid="$(id -g "$user")" --init-groups \
    env HOME="$(getent passwd "$user" | cut -d: -f6)" PATH="$PATH" TERM="${TERM:-dumb}" \
    ZEKROOT="${ZEKROOT:-}" ZEKEXE="${ZEKEXE:-}" ZEKTMP="${ZEKTMP:-}" "$@"
}

# Shows the screen and stops the test.
e2e_fail() {
  echo "FAIL: $*" >&2
  if [[ -S "$E2E_SOCKET" ]]; then
    echo "---- screen ----" >&2
    e2e_tmux capture-pane -p >&2 || true
    echo "----------------" >&2
  fi
  exit 1
}

# Makes the scratch installation and exports ZEKROOT, ZEKEXE and ZEKTMP.
e2e_install() {
  local env_line
  env_line="$("$E2E_SOURCE_DIR/scripts/make-installation.sh" "$E2E_BINARY_DIR" "$E2E_TMP/inst")"
  eval "export $env_line"
}

# Puts the tests' form over the installation's: the sample's print request,
# then "Consulta de conceptes (F4): ", a text field of 2 characters that
# opens a look-up list over the expense concepts with F4.
e2e_lookup_form() {
  cp "$E2E_SOURCE_DIR/tests/e2e/fixtures/lookup-form.ZPN" "$ZEKROOT/FORMS/EXPCODES.ZPN"
}

# Starts tmux with a plain shell whose prompt is "e2e$ ".
e2e_start() {
  local term=tmux-256color
  infocmp "$term" >/dev/null 2>&1 || term=screen
  cat >"$E2E_TMP/tmux.conf" <<CONF
set -g escape-time 0
set -g default-terminal $term
set -g status off
set -g history-limit 0
CONF
  e2e_tmux -f "$E2E_TMP/tmux.conf" new-session -d -x 80 -y 25 \
    env -i HOME="$E2E_TMP" PATH="$PATH" TERM="$term" LANG=C.UTF-8 \
    ZEKROOT="${ZEKROOT:-}" ZEKEXE="${ZEKEXE:-}" ZEKTMP="${ZEKTMP:-}" \
    HISTFILE= PS1="$E2E_PROMPT" bash --norc --noprofile
  e2e_wait_for "${E2E_PROMPT% }"
}

# Types a command line into the shell; its exit status is shown after it.
e2e_run() {
  e2e_tmux send-keys -l "clear; $*; echo \"e2e-status=\$?\""
  e2e_tmux send-keys Enter
}

# Sends keys as tmux names them (Escape, F1, C-x, ...).
e2e_keys() { e2e_tmux send-keys "$@"; }

# The screen's text; with -e, with its colours as escape sequences.
e2e_screen() { e2e_tmux capture-pane -p "$@"; }

# Waits until the screen shows the text (a fixed string).
e2e_wait_for() {
  local text="$1" deadline=$((SECONDS + E2E_WAIT_SECONDS))
  while ! e2e_screen | grep -qF -- "$text"; do
    ((SECONDS < deadline)) || e2e_fail "\"$text\" did not appear"
    sleep 0.05
  done
}

# Waits until the screen no longer shows the text (a fixed string); fails
# with the message otherwise.
e2e_wait_gone() {
  local text="$1" message="$2" deadline=$((SECONDS + E2E_WAIT_SECONDS))
  while e2e_screen | grep -qF -- "$text"; do
    ((SECONDS < deadline)) || e2e_fail "$message"
    sleep 0.05
  done
}

# Prints the screen with its colours once two looks a moment apart agree
# (the program has drawn all it was going to).
e2e_steady_screen() {
  local before now
  before="$(e2e_screen -e)"
  for _ in $(seq 100); do
    sleep 0.1
    now="$(e2e_screen -e)"
    [[ "$now" == "$before" ]] && break
    before="$now"
  done
  printf '%s' "$now"
}

# Waits until the screen, colours included, is the one given (as
# e2e_steady_screen printed it); fails with the message otherwise.
e2e_wait_for_screen() {
  local expected="$1" message="$2" deadline=$((SECONDS + E2E_WAIT_SECONDS))
  until [[ "$(e2e_screen -e)" == "$expected" ]]; do
    ((SECONDS < deadline)) || e2e_fail "$message"
    sleep 0.05
  done
}

# The spool's word on where a listing went, which the program shows until a
# key is pressed (in the session's languages).
E2E_LISTING_WENT='EL LLISTAT (ÉS AL FITXER|S.HA ENVIAT)|EL LISTADO (ESTÁ EN|SE HA ENVIADO)'

# Waits until the command run with e2e_run has ended and prints its status.
# The spool's word on where the listing went is taken away with a key on
# the way (a test that looks at it does so before).
e2e_status() {
  local deadline=$((SECONDS + E2E_WAIT_SECONDS)) screen
  while screen="$(e2e_screen)" && ! grep -qF "e2e-status=" <<<"$screen"; do
    ((SECONDS < deadline)) || e2e_fail "\"e2e-status=\" did not appear"
    if grep -qE "$E2E_LISTING_WENT" <<<"$screen"; then
      e2e_keys Enter
      while e2e_screen | grep -qE "$E2E_LISTING_WENT" && ((SECONDS < deadline)); do sleep 0.05; done
    fi
    sleep 0.05
  done
  e2e_screen | sed -n 's/.*e2e-status=\([0-9]*\).*/\1/p' | tail -1
}

# A pane flag of tmux: alternate_on, cursor_flag, mouse_any_flag, ...
e2e_flag() { e2e_tmux display -p "#{$1}"; }

# The process id of the program running in the shell.
e2e_program_pid() {
  local shell
  shell="$(e2e_flag pane_pid)"
  ps -o pid= --ppid "$shell" | tr -d ' ' | head -1
}

# Checks that the terminal is back in the shell's normal mode and the prompt
# takes commands again.
e2e_expect_terminal_restored() {
  [[ "$(e2e_flag alternate_on)" == 0 ]] || e2e_fail "still on the alternate screen"
  [[ "$(e2e_flag cursor_flag)" == 1 ]] || e2e_fail "cursor left hidden"
  [[ "$(e2e_flag mouse_any_flag)" == 0 ]] || e2e_fail "mouse reporting left on"
  # Anything the terminal answered after the program ended would land on
  # the command line and spoil the command.
  e2e_tmux send-keys -l "clear"
  e2e_tmux send-keys Enter
  local deadline=$((SECONDS + E2E_WAIT_SECONDS))
  until [[ "$(e2e_screen | head -1)" == "${E2E_PROMPT% }" && "$(e2e_screen | grep -c .)" == 1 ]]; do
    ((SECONDS < deadline)) || e2e_fail "the shell did not clear the screen"
    sleep 0.05
  done
  e2e_tmux send-keys -l "echo ready-\$((40 + 2))"
  e2e_tmux send-keys Enter
  e2e_wait_for "ready-42"
  local first
  first="$(e2e_screen | head -1)"
  [[ "$first" == "${E2E_PROMPT}echo ready-\$((40 + 2))" ]] ||
    e2e_fail "stray input before the command: \"$first\""
}

# Runs the program on the sample's form and answers its print question
# with S.
e2e_print_listing() {
  e2e_run "$E2E_PROGRAM"
  e2e_wait_for "Imprimir la taula?"
  e2e_keys S Enter
}

# Waits for a message holding every text given, takes it away with a key.
e2e_expect_message() {
  local text
  for text in "$@"; do e2e_wait_for "$text"; done
  e2e_keys Enter
}

# Checks the program's exit status (what names the case in the failure)
# and that the terminal is restored.
e2e_ended_with() {
  [[ "$(e2e_status)" == "$1" ]] || e2e_fail "$2: exit status not $1"
  e2e_expect_terminal_restored
}

# Sends a signal to the program (its process id found before, when given)
# and sees it end within a second with 128 + the signal's number, the
# terminal restored.  On a machine loaded by other tests running at the same
# time the end may take longer than the program itself needs: E2E_SIGNAL_MS
# sets the bound (default 2000).
e2e_signal_ends_within_a_second() {
  local signal="$1" what="$2" pid="${3:-}" start bound=$((${E2E_SIGNAL_MS:-2000} * 1000000))
  [[ -n "$pid" ]] || pid="$(e2e_program_pid)"
  [[ -n "$pid" ]] || e2e_fail "$what: no program process"
  start=$(date +%s%N)
  kill -s "$signal" "$pid"
  while kill -0 "$pid" 2>/dev/null; do
    (($(date +%s%N) - start < bound)) || e2e_fail "$what: still running after SIG$signal"
    sleep 0.02
  done
  e2e_ended_with $((128 + $(kill -l "$signal"))) "$what"
}

# The text of the message box on the screen, its lines joined (a long
# message wraps).
e2e_message_text() {
  e2e_screen | sed -n 's/^ *│ \(.*\) *│ *$/\1/p' | tr -s ' \n' '  '
}

# Waits for a message holding every text given, however the box wraps it,
# and takes it away with a key.
e2e_expect_long_message() {
  local text deadline=$((SECONDS + E2E_WAIT_SECONDS))
  for text in "$@"; do
    until e2e_message_text | grep -qF -- "$text"; do
      ((SECONDS < deadline)) || e2e_fail "no message with \"$text\""
      sleep 0.05
    done
  done
  e2e_keys Enter
}
