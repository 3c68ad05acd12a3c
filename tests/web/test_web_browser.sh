#!/usr/bin/env bash
# The gateway in a real headless Chromium: an operator logs in on the page,
# sees the form, opens the calculator and the calendar, prints the listing
# (the print file is checked, written as the operator in the operator's own
# work directory); on a gateway that serves keycodes, every key of the key
# table reaches the program from Chromium's key events through the widget.
# The page's screenshot is kept as web-screenshot.png in the build tree.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

[[ -x /usr/bin/chromium ]] || { echo "SKIP: chromium is not installed" >&2; exit 77; }
web_prepare
e2e_install
e2e_group OPS ops
web_share_installation "$OPS"
web_operator ALICE alice "$OPS"

web_gateway main
web_node browser.mjs form "${WEB_URL[main]}" "$ALICE" "pw-$ALICE" "$E2E_TMP/screenshot.png" ||
  { cat "${WEB_LOG[main]}" >&2; e2e_fail "the form in Chromium"; }
cp "$E2E_TMP/screenshot.png" "$E2E_BINARY_DIR/web-screenshot.png"

work="$(getent passwd "$ALICE" | cut -d: -f6)/.expcodes/1"
listing="$work/vuzovara.txt"
[[ -f "$listing" ]] || e2e_fail "no print file in $work"
[[ "$(stat -c '%U %a' "$listing")" == "$ALICE 600" ]] ||
  e2e_fail "the print file is not the operator's own: $(stat -c '%U %a' "$listing")"
[[ "$(stat -c '%U %a' "$work")" == "$ALICE 700" ]] || e2e_fail "the work directory: $(stat -c '%U %a' "$work")"
grep -q "TAULA DE CONCEPTES DE DESPESA" "$listing" || e2e_fail "the listing has no heading"
grep -q "^01 Lloguer del local" "$listing" || e2e_fail "the listing lacks the first concept"
grep -qE "session 1 of $ALICE \(pid [0-9]+\) from .* ended with exit status 0" "${WEB_LOG[main]}" ||
  e2e_fail "the session's end is not logged"

web_gateway keys "program = $E2E_BINARY_DIR/keycodes"
web_node browser.mjs keys "${WEB_URL[keys]}" "$ALICE" "pw-$ALICE" ||
  { cat "${WEB_LOG[keys]}" >&2; e2e_fail "the keys in Chromium"; }
echo "PASS"
