#!/usr/bin/env bash
# A work directory shared by a group (set-group-ID, writable by the group,
# not sticky), used by two operators of the group while a third member swaps
# the names of Sessio.ini and the work files for links to a private file of
# the first operator's, 200 rounds, and puts files of his own in their place:
# no private file's contents ever appear in the directory, no file the
# operators' programs leave there is wider than the group's 0660; then the
# two operators use the directory in turn and both print.  Real Unix users
# made by the test; needs root.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

((EUID == 0)) || { echo "SKIP: making Unix users needs root"; exit 77; }
trap 'exit 143' TERM INT

e2e_install
e2e_group group operators
e2e_user alice alice "$group"
e2e_user bob bob "$group"
e2e_user mallory mallory "$group"

# The first operator's private file, which nobody else may read.
alice_home="$(getent passwd "$alice" | cut -d: -f6)"
secret="SECRET-$(od -An -N6 -tx1 /dev/urandom | tr -d ' \n')"
printf '[Menu]\r\nTitol=%s\r\nChnMenu=%s\r\n' "$secret" "$secret" >"$alice_home/private.ini"
chown "$alice" "$alice_home/private.ini"
chmod 0600 "$alice_home/private.ini"

# The operators share the installation's record files.
chown -R "root:$group" "$ZEKROOT/DADES"
chmod 3770 "$ZEKROOT/DADES"
chmod 0660 "$ZEKROOT/DADES/"*

# The group's work directory, with the session files the group keeps there.
shared="$E2E_TMP/shared"
mkdir "$shared"
chown "root:$group" "$shared"
chmod 2770 "$shared"
for f in Sessio.ini OrvoTerm.ini; do
  cp "$ZEKTMP/$f" "$shared/$f"
  chown "$alice:$group" "$shared/$f"
  chmod 0660 "$shared/$f"
done
export ZEKTMP="$shared/"

e2e_start
# The command line that runs the program as an operator.
as_user() {
  echo "setpriv --reuid=$1 --regid=$(id -g "$1") --init-groups env \
HOME=$(getent passwd "$1" | cut -d: -f6) PATH=$PATH TERM=\$TERM ZEKROOT=$ZEKROOT ZEKEXE=$ZEKEXE \
ZEKTMP=$ZEKTMP"
}

# Prints the listing as user $1 and takes away whatever the program tells;
# prints the exit status.
print_as() {
  e2e_run "$(as_user "$1") $E2E_PROGRAM"
  local deadline=$((SECONDS + 3 * E2E_WAIT_SECONDS)) screen asked=""
  # The status of the run before goes with the clear of this one.
  while e2e_screen | grep -q "e2e-status="; do
    ((SECONDS < deadline)) || e2e_fail "the program as $1 did not start"
    sleep 0.05
  done
  while :; do
    screen="$(e2e_screen)"
    [[ "$screen" == *"e2e-status="* ]] && break
    ((SECONDS < deadline)) || e2e_fail "the program as $1 did not end"
    if [[ -z "$asked" && "$screen" == *"Imprimir"* ]]; then
      e2e_keys S Enter
      asked=yes
    elif [[ "$screen" == *"┌"* ]]; then
      e2e_keys Enter  # a message box: the operator has read it
    fi
    sleep 0.1
  done
  e2e_status
}

# Nothing of the private file in the directory; no file of the operators
# wider than the group's permissions.
check_directory() {
  # Names come and go under the swaps: what vanishes while it is looked
  # at is no matter.
  if grep -rqa -- "$secret" "$shared" 2>/dev/null; then
    e2e_fail "$1: the private file's contents are in the shared directory: $(grep -rla -- "$secret" "$shared" 2>/dev/null)"
  fi
  local wide
  wide="$(find "$shared" -mindepth 1 \( -user "$alice" -o -user "$bob" \) -perm /0117 \
            -printf '%m %u %p\n' 2>/dev/null || true)"
  [[ -z "$wide" ]] || e2e_fail "$1: files wider than 0660: $wide"
}

# ---- The third member swaps names for links to the private file, and for
# files of his own, open to all, while the first operator prints.
cat >"$E2E_TMP/swap.py" <<'SWAP'
# swap.py DIR TARGET ROUNDS DONE: each round, each name in turn is moved
# aside, a link to TARGET (or, every third round, a file of one's own open
# to all) put in its place for a moment, and the name given back.
import os, sys, time
directory, target, rounds, done = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
names = ["Sessio.ini", "OrvoTerm.ini", "vuzovara.tmp", "vuzovara.txt", "WinPush.tmp",
         "Browse.tmp", "EXPCODES.LCK"]
aside = os.path.join(directory, ".aside")
for round in range(1, rounds + 1):
    for name in names:
        path = os.path.join(directory, name)
        try:
            os.rename(path, aside)
        except OSError:
            pass
        try:
            if round % 3 == 0:
                fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o777)
                os.write(fd, b"[Menu]\r\nNomMenu=PLANTED\r\n")
                os.fchmod(fd, 0o777)
                os.close(fd)
            else:
                os.symlink(target, path)
        except OSError:
            pass
        time.sleep(0.002)
        try:
            os.unlink(path)
        except OSError:
            pass
        try:
            os.rename(aside, path)
        except OSError:
            pass
open(done, "w").write("done\n")
SWAP
swapped="$(getent passwd "$mallory" | cut -d: -f6)/swapped"
e2e_as "$mallory" python3 "$E2E_TMP/swap.py" "$shared" "$alice_home/private.ini" 200 "$swapped" &
swapper=$!
prints=0
statuses=""
until [[ -e "$swapped" ]]; do
  kill -0 "$swapper" 2>/dev/null || [[ -e "$swapped" ]] || e2e_fail "the swapping ended early"
  statuses+=" $(print_as "$alice")"
  prints=$((prints + 1))
  check_directory "print $prints under the swaps"
done
wait "$swapper" 2>/dev/null || true
echo "prints under the swaps: $prints, exit statuses:$statuses"
((prints >= 2)) || e2e_fail "only $prints prints ran while the names were swapped"
check_directory "after the swaps"

# ---- The two operators in turn, on what the swaps left: each prints,
# each replaces what the other left.
rm -f "$shared/.aside"
for user in "$alice" "$bob" "$alice"; do
  status="$(print_as "$user")"
  [[ "$status" == 0 ]] || e2e_fail "$user's print in turn ended with $status"
  owner="$(stat -c '%U %G %a' "$shared/vuzovara.tmp")"
  [[ "$owner" == "$user $group 660" ]] || e2e_fail "$user's print file is \"$owner\""
  grep -qa "TAULA DE CONCEPTES DE DESPESA" "$shared/vuzovara.txt" || e2e_fail "$user: not spooled"
  check_directory "$user's print in turn"
done
[[ ! -e "$shared/EXPCODES.LCK" ]] || e2e_fail "EXPCODES.LCK left"
e2e_expect_terminal_restored
echo "PASS"
