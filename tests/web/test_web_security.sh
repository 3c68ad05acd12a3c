#!/usr/bin/env bash
# The gateway against misuse: wrong passwords (refused, slowed, logged), no
# cookie, a foreign Origin, a second operator who reaches neither the
# first's session nor its files, an oversized message, an oversized header,
# a closed tab (its program ended in order), a killed program, 200 idle
# connections beside a working operator; and the session limits and the
# idle time, on a second gateway configured tight.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

web_prepare
e2e_install
e2e_group OPS ops
web_share_installation "$OPS"
web_operator ALICE alice "$OPS"
web_operator BERT bert "$OPS"
web_operator CARL carl "$OPS"

web_gateway main "max_frame_bytes = 65536"
web_node security.mjs "${WEB_URL[main]}" "${WEB_LOG[main]}" "$ALICE" "$BERT" 300 65536 ||
  { cat "${WEB_LOG[main]}" >&2; e2e_fail "security checks"; }
for line in "failed login of $ALICE from 127.0.0.1" "refused GET /session from .*: not logged in" \
  "refused GET /session from .*: foreign origin" "refused POST /login from .*: foreign origin" \
  "login of $BERT from" "logout of $BERT from" "a message over 65536 bytes" \
  "refused a request from .*: header"; do
  grep -qE -- "$line" "${WEB_LOG[main]}" || { cat "${WEB_LOG[main]}" >&2; e2e_fail "the log lacks: $line"; }
done
grep -q "login of root" "${WEB_LOG[main]}" && e2e_fail "a user name forged a line of the log"

web_gateway tight "sessions_per_operator = 1" "sessions = 2" "idle_seconds = 4"
web_node limits.mjs "${WEB_URL[tight]}" "$ALICE" "$BERT" "$CARL" 4 ||
  { cat "${WEB_LOG[tight]}" >&2; e2e_fail "session limits"; }

web_stop_gateway main
[[ $WEB_STATUS == 143 ]] || e2e_fail "the gateway's status after SIGTERM: $WEB_STATUS"
echo "PASS"
