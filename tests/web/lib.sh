# Helpers for the browser gateway's tests, on top of the end-to-end tests'
# (tests/e2e/lib.sh): operators with passwords, a PAM service of the test's
# own, a self-signed certificate, gateways started on ports the system
# chooses and stopped however the test ends, and the test's Node.js clients
# (headless Chromium through DevTools, WebSocket clients) run from a copy
# beside their packages.
#
#   source "$(dirname "$0")/lib.sh"
#   web_prepare; e2e_install; web_operator ALICE alice
#   web_gateway main "program = $E2E_PROGRAM"   # WEB_URL[main]
#   web_node browser.mjs ...
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib.sh"

WEB_GATEWAY="$E2E_BINARY_DIR/expcodes-web"
WEB_NODE_MODULES="$E2E_BINARY_DIR/web-test-npm/node_modules"
WEB_ASSETS="$E2E_BINARY_DIR/web-assets"
WEB_PAM_SERVICE=""
declare -A WEB_URL=() WEB_PID=() WEB_LOG=()

web_cleanup() {
  local name
  for name in "${!WEB_PID[@]}"; do
    kill -TERM "${WEB_PID[$name]}" 2>/dev/null || true
    wait "${WEB_PID[$name]}" 2>/dev/null || true
  done
  [[ -n "$WEB_PAM_SERVICE" ]] && rm -f "/etc/pam.d/$WEB_PAM_SERVICE"
  e2e_cleanup
}
trap web_cleanup EXIT

# Checks what the tests need (root for users and the gateway's setuid, the
# gateway built, Node.js and its packages, Chromium), copies the clients
# beside their packages and makes the PAM service and the certificate.
web_prepare() {
  ((EUID == 0)) || { echo "SKIP: the gateway's tests make Unix users and need root" >&2; exit 77; }
  [[ -x "$WEB_GATEWAY" ]] || { echo "SKIP: expcodes-web is not built" >&2; exit 77; }
  command -v node >/dev/null || { echo "SKIP: node is not installed" >&2; exit 77; }
  [[ -d "$WEB_NODE_MODULES" ]] || e2e_fail "the test clients' packages are not in $WEB_NODE_MODULES"
  mkdir -p "$E2E_TMP/js"
  cp "$E2E_SOURCE_DIR"/tests/web/*.mjs "$E2E_TMP/js/"
  ln -s "$WEB_NODE_MODULES" "$E2E_TMP/js/node_modules"
  WEB_PAM_SERVICE="e2e$(od -An -N3 -tx1 /dev/urandom | tr -d ' \n')-web"
  printf '@include common-auth\n@include common-account\n' >"/etc/pam.d/$WEB_PAM_SERVICE"
  openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 \
    -addext subjectAltName=IP:127.0.0.1 -keyout "$E2E_TMP/key.pem" -out "$E2E_TMP/cert.pem" \
    >/dev/null 2>&1 || e2e_fail "openssl could not make a certificate"
  export NODE_EXTRA_CA_CERTS="$E2E_TMP/cert.pem"
}

# The installation readable by the operators, its record files writable by
# the group given (the operators' group).
web_share_installation() {
  chgrp -R "$1" "$ZEKROOT/DADES"
  chmod -R g+rwX "$ZEKROOT/DADES"
  chmod g+s "$ZEKROOT/DADES"
}

# An operator: a test user (e2e_user VAR ROLE [GROUP...]) whose password is
# "pw-" and its name.
web_operator() {
  e2e_user "$@"
  local -n web_operator_name="$1"
  echo "$web_operator_name:pw-$web_operator_name" | chpasswd
}

# Starts a gateway named NAME with the configuration's further lines: TLS
# on a port of 127.0.0.1 the system chooses, the installation's variables,
# work directories under each operator's home.  Waits until it listens and
# puts its address in WEB_URL[NAME].
web_gateway() {
  local name="$1" config="$E2E_TMP/$1.conf" log="$E2E_TMP/$1.log"
  shift
  {
    echo "listen = 127.0.0.1:0"
    [[ -n "${WEB_PLAIN:-}" ]] || echo "certificate = $E2E_TMP/cert.pem"
    [[ -n "${WEB_PLAIN:-}" ]] || echo "key = $E2E_TMP/key.pem"
    echo "program = $E2E_PROGRAM"
    echo "root = $ZEKROOT"
    echo "program_dir = $ZEKEXE"
    echo "work_template = $ZEKTMP"
    echo "assets = $WEB_ASSETS"
    echo "pam_service = $WEB_PAM_SERVICE"
    echo "login_failure_delay_ms = 300"
    printf '%s\n' "$@"
  } >"$config"
  "$WEB_GATEWAY" --config "$config" 2>"$log" &
  WEB_PID[$name]=$!
  WEB_LOG[$name]="$log"
  local deadline=$((SECONDS + E2E_WAIT_SECONDS))
  until grep -q "listening on" "$log"; do
    kill -0 "${WEB_PID[$name]}" 2>/dev/null || { cat "$log" >&2; e2e_fail "gateway $name did not start"; }
    ((SECONDS < deadline)) || e2e_fail "gateway $name does not listen"
    sleep 0.05
  done
  WEB_URL[$name]="$(sed -n 's/.*listening on \(https\?:\/\/[^ ]*\).*/\1/p' "$log" | head -1)"
}

# Stops the gateway NAME with SIGTERM; its exit status goes in WEB_STATUS.
web_stop_gateway() {
  WEB_STATUS=0
  kill -TERM "${WEB_PID[$1]}"
  wait "${WEB_PID[$1]}" || WEB_STATUS=$?
  unset "WEB_PID[$1]"
}

# Waits until the gateway's log NAME has a line matching the pattern (grep -E).
web_wait_log() {
  local deadline=$((SECONDS + E2E_WAIT_SECONDS))
  until grep -qE -- "$2" "${WEB_LOG[$1]}"; do
    ((SECONDS < deadline)) || { cat "${WEB_LOG[$1]}" >&2; e2e_fail "the log lacks: $2"; }
    sleep 0.05
  done
}

# Runs one of the test's Node.js clients (tests/web/*.mjs).
web_node() {
  (cd "$E2E_TMP/js" && node "$@")
}
