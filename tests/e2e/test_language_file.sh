#!/usr/bin/env bash
# The language file of a session in Spanish: a missing one is made empty and
# the form comes in Catalan, as the suite has it; one that is there but
# cannot be read (a directory in its place, a file the operator may not
# read) is told, with the reason, and the program ends with status 1.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

e2e_install
LC_ALL=C sed -i $'s/^Idioma=[^\r]*/Idioma=SPA/' "$ZEKTMP/OrvoTerm.ini"
lng="${ZEKROOT}LOCALE/EXPCODES.LNG"
mv "$lng" "$E2E_TMP/EXPCODES.LNG"
e2e_start

# ---- Missing: made empty, the form in Catalan.
e2e_run "$E2E_PROGRAM"
e2e_wait_for "Imprimir la taula?"
e2e_keys Escape
e2e_ended_with 0 "a missing language file"
[[ -f "$lng" && ! -s "$lng" ]] || e2e_fail "the missing language file was not made empty"

# ---- A directory in its place.
rm -f "$lng"
mkdir "$lng"
e2e_run "$E2E_PROGRAM"
e2e_expect_message "NO ES POT LLEGIR EL FITXER $lng" "(ÉS UN DIRECTORI)"
e2e_wait_for "expcodes: NO ES POT LLEGIR EL FITXER"
e2e_ended_with 1 "a directory in the language file's place"
rmdir "$lng"

# ---- Another user's, kept from the operator.
if ((EUID == 0)); then
  cp "$E2E_TMP/EXPCODES.LNG" "$lng"
  chmod 0600 "$lng"
  e2e_user clerk clerk
  mkdir -p "$E2E_TMP/clerk-work"
  cp "$ZEKTMP"/*.ini "$E2E_TMP/clerk-work/"
  chown -R "$clerk" "$E2E_TMP/clerk-work"
  e2e_run "setpriv --reuid=$clerk --regid=$(id -g "$clerk") --init-groups env HOME=/home/$clerk" \
    "ZEKTMP=$E2E_TMP/clerk-work/ $E2E_PROGRAM"
  e2e_expect_message "NO ES POT LLEGIR EL FITXER $lng" "(PERMÍS DENEGAT)"
  e2e_ended_with 1 "a language file the operator may not read"
fi
echo "PASS"
