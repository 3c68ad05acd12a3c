// The gateway's server: HTTPS (or plain HTTP on loopback addresses alone)
// and WebSocket on the configured addresses, one thread for every
// connection and session, and a small pool of threads for PAM.
//
// RunGateway serves until SIGTERM, SIGINT or SIGHUP; then it stops taking
// connections, ends every session in order (their programs get SIGHUP, as
// from a closed terminal, and SIGKILL when one has not ended five seconds
// later) and returns 128 + the signal's number.  It returns 1, after
// logging why, when it cannot start (an address taken, the certificate or
// the page's files unreadable).
#ifndef WEB_GATEWAY_GATEWAY_SERVER_H_
#define WEB_GATEWAY_GATEWAY_SERVER_H_

#include "gateway_config.h"

int RunGateway(const GatewayConfig& config);

#endif  // WEB_GATEWAY_GATEWAY_SERVER_H_
