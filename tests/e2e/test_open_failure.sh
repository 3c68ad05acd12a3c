#!/usr/bin/env bash
# The expense concepts file cannot be opened: the operator is told which
# file and the record manager's status, one key takes the message away, and
# the program ends in order with status 1 and the terminal given back.  Two
# ways in: the file missing with no dictionary to create it from, and the
# record files on a read-only mount.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

e2e_install
e2e_start
dat="${ZEKROOT}DADES/TDespesa.dat"

# ---- Missing, and no dictionary to create it from.
mv "$dat" "$E2E_TMP/TDespesa.dat"
mv "${ZEKROOT}ddf/TDespesa.xdf" "$E2E_TMP/TDespesa.xdf"
e2e_run "$E2E_PROGRAM"
e2e_expect_message "NO ES POT ACCEDIR AL FITXER"
e2e_ended_with 1 "record file missing without a dictionary"
[[ ! -e "$dat" ]] || e2e_fail "a record file was made without its dictionary"
mv "$E2E_TMP/TDespesa.dat" "$dat"
mv "$E2E_TMP/TDespesa.xdf" "${ZEKROOT}ddf/TDespesa.xdf"

# ---- The record files on a read-only mount, in a mount namespace of the
# program's own that goes when it ends.  Where mounts cannot be made, the
# file is gone from a directory the user cannot write (not for root, whom no
# mode stops).
cat >"$E2E_TMP/read-only-data" <<'SCRIPT'
#!/bin/sh
mount --bind -o ro "${ZEKROOT}DADES" "${ZEKROOT}DADES" && exec "$@"
SCRIPT
chmod +x "$E2E_TMP/read-only-data"
if unshare -m "$E2E_TMP/read-only-data" true 2>/dev/null; then
  e2e_run unshare -m "$E2E_TMP/read-only-data" "$E2E_PROGRAM"
  e2e_expect_message "NO ES POT ACCEDIR AL FITXER" "(2)"
elif ((EUID != 0)); then
  # The file cannot be made again where it was.
  rm -f "${ZEKROOT}DADES/"TDespesa.dat*
  chmod 0555 "${ZEKROOT}DADES"
  e2e_run "$E2E_PROGRAM"
  e2e_expect_message "NO ES POT ACCEDIR AL FITXER"
else
  echo "SKIP: neither a read-only mount nor a read-only directory can be had here"
  echo "PASS"
  exit 0
fi
e2e_ended_with 1 "record files read-only"
echo "PASS"
