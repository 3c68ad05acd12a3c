#!/usr/bin/env bash
# The expense concepts file cannot be opened: the operator is told which
# file, why and the record manager's status, one key takes the message away,
# and the program ends in order with status 1, the terminal given back and
# the message on standard error.  Three ways in: the file missing with no
# dictionary to create it from, the record files on a read-only mount, and a
# file the operator may not read.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

e2e_install
e2e_start
dat="${ZEKROOT}DADES/TDespesa.dat"

# ---- Missing, and no dictionary to create it from.
mv "$dat" "$E2E_TMP/TDespesa.dat"
mv "${ZEKROOT}ddf/TDespesa.xdf" "$E2E_TMP/TDespesa.xdf"
e2e_run "$E2E_PROGRAM"
e2e_expect_message "NO ES POT ACCEDIR AL FITXER ${dat}" "NO EXISTEIX I NO S'HA POGUT CREAR" \
  "ddf/TDespesa.xdf: NO EXISTEIX; ESTAT 12)"
e2e_wait_for "expcodes: NO ES POT ACCEDIR AL FITXER"  # on standard error, once the screen is gone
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
  e2e_expect_message "NO ES POT ACCEDIR AL FITXER" "(DISC NOMÉS DE LECTURA; ESTAT 2)"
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
chmod 0755 "${ZEKROOT}DADES"

# ---- A file the operator may not read: another user's, kept from others.
if ((EUID == 0)); then
  e2e_user clerk clerk
  mkdir -p "$E2E_TMP/clerk-work"
  cp "$ZEKTMP"/*.ini "$E2E_TMP/clerk-work/"
  chown -R "$clerk" "$E2E_TMP/clerk-work"
  [[ -f "$dat" ]] || "$E2E_BINARY_DIR/recutil" create "$dat" "${ZEKROOT}ddf/TDespesa.xdf" >/dev/null
  chmod -R a+rX "$ZEKROOT"
  chmod 0600 "$dat"
  e2e_run "setpriv --reuid=$clerk --regid=$(id -g "$clerk") --init-groups env HOME=/home/$clerk" \
    "ZEKTMP=$E2E_TMP/clerk-work/ $E2E_PROGRAM"
  e2e_expect_message "NO ES POT ACCEDIR AL FITXER ${dat}" "(PERMÍS DENEGAT; ESTAT 2)"
  e2e_ended_with 1 "record file the operator may not read"
fi
echo "PASS"
