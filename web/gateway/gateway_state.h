// What the gateway's connections share, on its one thread: the
// configuration, the logins and their throttle, the page's files, the
// running programs (by process id, for their end) and the count of open
// connections.  Included by the gateway's server sources alone.
#ifndef WEB_GATEWAY_GATEWAY_STATE_H_
#define WEB_GATEWAY_GATEWAY_STATE_H_

#include <sys/types.h>

// Boost 1.74's coroutine support uses std::exchange without its header.
#include <utility>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "access_control.h"
#include "gateway_config.h"

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using PlainStream = beast::tcp_stream;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;
using Request = http::request<http::string_body>;

// A file the gateway serves.
struct Asset {
  std::string content;
  std::string type;
};

// A running program's end as the gateway learns it (its wait status).
using ProgramEnd = std::function<void(int waitStatus)>;

struct Gateway {
  explicit Gateway(const GatewayConfig& config);

  const GatewayConfig& config;
  LoginRegistry logins;
  LoginThrottle throttle;
  net::thread_pool pam{2};
  std::map<std::string, Asset> assets;  // by URL path
  std::vector<std::pair<std::string, std::string>> seedFiles;
  // The running programs, each with what its session does at the end; the
  // entry keeps its session alive until the program has been reaped.
  std::map<pid_t, ProgramEnd> programs;
  // Ends the sessions of a login (logout) or, with "", every session.
  std::map<void*, std::function<void(const std::string& token)>> sessionEnders;
  std::size_t connections = 0;
  bool stopping = false;
  std::function<void()> onIdle;  // called when the last session has ended while stopping
  // Last, so that it goes first: the handlers it still holds end their
  // connections while everything above is still there.
  net::io_context io{1};

  // Reaps the programs that have ended and tells their sessions.
  void ReapPrograms();
  void EndSessions(const std::string& token);
};

// Counts one open connection for as long as it lives.
class ConnectionSlot {
 public:
  explicit ConnectionSlot(Gateway& gateway) : gateway_(&gateway) { ++gateway.connections; }
  ~ConnectionSlot() {
    if (gateway_ != nullptr) --gateway_->connections;
  }
  ConnectionSlot(ConnectionSlot&& other) noexcept : gateway_(other.gateway_) { other.gateway_ = nullptr; }
  ConnectionSlot(const ConnectionSlot&) = delete;
  ConnectionSlot& operator=(const ConnectionSlot&) = delete;
  ConnectionSlot& operator=(ConnectionSlot&&) = delete;

 private:
  Gateway* gateway_;
};

// Serves one accepted connection (TLS: after its handshake); client is its
// address, for the log.
void StartHttp(Gateway& gateway, PlainStream stream, ConnectionSlot slot, std::string client);
void StartHttp(Gateway& gateway, TlsStream stream, ConnectionSlot slot, std::string client);

// What a WebSocket session starts with: the logged-in operator, its login's
// token, the terminal's size the page asked for and the client's address.
struct TerminalRequest {
  Operator op;
  std::string token;
  unsigned short columns = 80;
  unsigned short rows = 25;
  std::string client;
};

// Takes the upgrade request on the connection's stream: the WebSocket is
// accepted and the operator's program started, or refused with a close
// frame that says why (the session limits).
void StartTerminal(Gateway& gateway, PlainStream stream, Request request, TerminalRequest what,
                   ConnectionSlot slot);
void StartTerminal(Gateway& gateway, TlsStream stream, Request request, TerminalRequest what,
                   ConnectionSlot slot);

#endif  // WEB_GATEWAY_GATEWAY_STATE_H_
