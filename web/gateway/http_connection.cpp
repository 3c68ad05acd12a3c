// One browser connection before it becomes a session: its requests read
// within the size and time limits, the page and its files served, the
// login and the logout answered, and a WebSocket upgrade that is the
// page's own (its Origin) from a logged-in operator (its cookie) handed to
// the terminal session.
//
//   GET  /                    the terminal page when logged in, else the login page
//   GET  /terminal.js, ...    the page's files and the terminal widget
//   POST /login               user and password; a cookie and back to / on success
//   POST /logout              the login forgotten, its sessions ended
//   GET  /session?columns=C&rows=R   (WebSocket) a new session of the program
#include <unistd.h>

#include <optional>

#include "gateway_log.h"
#include "gateway_state.h"
#include "operator_account.h"
#include "request_text.h"

namespace {

// A login form is a user name and a password.
constexpr std::size_t kBodyLimit = 4096;

// Every resource only from the page's own origin, with inline styles and data: images allowed
// besides; no framing by any page, and base and form targets limited to the own origin.
const char kSecurityPolicy[] =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
    "frame-ancestors 'none'; base-uri 'none'; form-action 'self'";

using Response = http::response<http::string_body>;

// Every answer carries the same security headers, and no-store keeps answers that depend on the
// login out of caches. HSTS is sent over TLS only, keep-alive follows the request, and
// prepare_payload sets the length from the body.
Response MakeResponse(const Request& request, http::status status, const std::string& type,
                      std::string body, bool tls) {
  Response response{status, request.version()};
  response.set(http::field::server, "expcodes-web");
  response.set(http::field::content_type, type);
  response.set(http::field::cache_control, "no-store");
  response.set("Content-Security-Policy", kSecurityPolicy);
  response.set("X-Content-Type-Options", "nosniff");
  response.set("X-Frame-Options", "DENY");
  // Same-origin referrers only: with none at all, a browser sends "Origin: null"
  // with the login form, which could not be told from a foreign one.
  response.set("Referrer-Policy", "same-origin");
  if (tls) response.set(http::field::strict_transport_security, "max-age=31536000");
  response.keep_alive(request.keep_alive());
  response.body() = std::move(body);
  response.prepare_payload();
  return response;
}

// The fallback is used when there is no query, the form does not parse, the field is missing, or
// the value lies outside 1 to 1000. strtoul stops at the first non-digit, so "120px" gives 120,
// while "abc" gives 0 and so the fallback.
unsigned short QueryNumber(const std::string& target, const std::string& name, unsigned short fallback) {
  const auto query = target.find('?');
  if (query == std::string::npos) return fallback;
  std::map<std::string, std::string> fields;
  if (!ParseForm(target.substr(query + 1), fields)) return fallback;
  const auto found = fields.find(name);
  if (found == fields.end()) return fallback;
  const unsigned long value = std::strtoul(found->second.c_str(), nullptr, 10);
  return value >= 1 && value <= 1000 ? static_cast<unsigned short>(value) : fallback;
}

// A target without "?" is returned whole.
std::string PathOf(const std::string& target) { return target.substr(0, target.find('?')); }

// Why an operator who gave the right password is still refused, or "".
std::string AccountRefusal(const Operator& op, unsigned minUid) {
  // uid 0 is refused whatever min_uid says; when the gateway is not root, only its own uid passes
  // the last test.
  if (op.uid == 0) return "the superuser never logs in here";
  if (op.uid < minUid) return "uid " + std::to_string(op.uid) + " is below min_uid";
  if (::geteuid() != 0 && op.uid != ::geteuid())
    return "the gateway does not run as root and serves its own user alone";
  return "";
}

template <class Stream>
class HttpConnection : public std::enable_shared_from_this<HttpConnection<Stream>> {
 public:
  HttpConnection(Gateway& gateway, Stream stream, ConnectionSlot slot, std::string client)
      : gateway_(gateway), stream_(std::move(stream)), slot_(std::move(slot)),
        client_(std::move(client)), address_(client_.substr(0, client_.rfind(':'))),
        timer_(gateway.io) {}

  void Start() {
    // The deadline is set before the handshake, so the handshake counts against requestSeconds
    // too.
    beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(gateway_.config.requestSeconds));
    if constexpr (std::is_same_v<Stream, TlsStream>) {
      stream_.async_handshake(net::ssl::stream_base::server,
                              [self = this->shared_from_this()](beast::error_code error) {
                                if (!error) self->Read();
                              });
    } else {
      Read();
    }
  }

 private:
  static constexpr bool kTls = std::is_same_v<Stream, TlsStream>;

  void Read() {
    // A fresh parser is made for each request, because one parser reads one message, and the
    // limits must be set before reading. The 4096-byte body limit applies to every request, not to
    // the login alone.
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(gateway_.config.maxHeaderBytes));
    parser_->body_limit(kBodyLimit);
    // Every request on a kept-alive connection gets the full requestSeconds again.
    beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(gateway_.config.requestSeconds));
    http::async_read(stream_, buffer_, *parser_,
                     [self = this->shared_from_this()](beast::error_code error, std::size_t) {
                       self->OnRequest(error);
                     });
  }

  void OnRequest(beast::error_code error) {
    // An oversized header or body is answered with 431 or 413 and the connection closed. The
    // answer is built from an empty Request, as the parsed one is incomplete.
    if (error == http::error::header_limit || error == http::error::body_limit) {
      LogAccess("refused a request from " + client_ + ": " + error.message());
      Request request;
      const bool header = error == http::error::header_limit;
      Send(MakeResponse(request, header ? http::status::request_header_fields_too_large
                                        : http::status::payload_too_large,
                        "text/plain", header ? "header too large\n" : "body too large\n", kTls),
           true);
      return;
    }
    // No further operation is started, so once the handlers' references are gone the connection
    // object, and with it the socket, ends.
    if (error) return;  // closed, timed out or not HTTP: the connection ends
    Route(parser_->get());
  }

  void Route(const Request& request) {
    const std::string target(request.target());
    const std::string path = PathOf(target);
    // The upgrade test comes first, so any request asking for a WebSocket goes to Upgrade,
    // whatever its method.
    if (websocket::is_upgrade(request)) return Upgrade(path);
    if (request.method() == http::verb::post && (path == "/login" || path == "/logout")) {
      // Login and logout are accepted only when the Origin matches the page's own, or the
      // configured extra origin.
      if (!FromOwnPage(request)) return Refuse(request, http::status::forbidden, "foreign origin");
      return path == "/login" ? Login(request) : Logout(request);
    }
    if (request.method() != http::verb::get && request.method() != http::verb::head)
      return Send(MakeResponse(request, http::status::method_not_allowed, "text/plain",
                               "method not allowed\n", kTls));
    if (path == "/") return ServePage(request, "");
    const auto asset = gateway_.assets.find(path);
    // "/page/" paths are refused although they are in assets, so each page is reached only through
    // "/", chosen by the login.
    if (asset == gateway_.assets.end() || path.front() != '/' || path.rfind("/page/", 0) == 0)
      return Send(MakeResponse(request, http::status::not_found, "text/plain", "not found\n", kTls));
    Send(MakeResponse(request, http::status::ok, asset->second.type, asset->second.content, kTls));
  }

  bool FromOwnPage(const Request& request) const {
    return SameOrigin(std::string(request[http::field::origin]), std::string(request[http::field::host]),
                      kTls, gateway_.config.origin);
  }

  // Null when there is no cookie or when its token is unknown to the logins.
  const Operator* LoggedIn(const Request& request) {
    const std::string token = CookieValue(std::string(request[http::field::cookie]), kSessionCookie);
    return token.empty() ? nullptr : gateway_.logins.Find(token);
  }

  void ServePage(const Request& request, const std::string& message,
                 http::status status = http::status::ok) {
    // Any message forces the login page, even for a logged-in operator.
    if (LoggedIn(request) != nullptr && message.empty()) {
      const Asset& page = gateway_.assets.at("/page/terminal.html");
      return Send(MakeResponse(request, status, page.type, page.content, kTls));
    }
    std::string page = gateway_.assets.at("/page/login.html").content;
    const std::string mark = "<!--message-->";
    // The message is HTML-escaped and replaces the page's marker; a page without the marker shows
    // no message.
    if (const auto at = page.find(mark); at != std::string::npos && !message.empty())
      page.replace(at, mark.size(), "<p class=\"message\" role=\"alert\">" + HtmlEscaped(message) + "</p>");
    Send(MakeResponse(request, status, "text/html; charset=utf-8", page, kTls));
  }

  // The log shows the method and the path without its query, and the connection closes after the
  // answer.
  void Refuse(const Request& request, http::status status, const std::string& why) {
    LogAccess("refused " + std::string(request.method_string()) + " " + PathOf(std::string(request.target())) +
              " from " + client_ + ": " + why);
    Send(MakeResponse(request, status, "text/plain", why + "\n", kTls), true);
  }

  void Upgrade(const std::string& path) {
    // The request is moved out of the parser, which then no longer holds it.
    Request request = parser_->release();
    if (path != "/session") return Refuse(request, http::status::not_found, "no such WebSocket");
    if (!FromOwnPage(request)) return Refuse(request, http::status::forbidden, "foreign origin");
    const Operator* op = LoggedIn(request);
    // The checks run in order (path, origin, login, stopping), and the first failure decides the
    // answer.
    if (op == nullptr) return Refuse(request, http::status::unauthorized, "not logged in");
    if (gateway_.stopping) return Refuse(request, http::status::service_unavailable, "stopping");
    TerminalRequest what;
    what.op = *op;
    // The token goes with the session so that a logout can end that login's sessions.
    what.token = CookieValue(std::string(request[http::field::cookie]), kSessionCookie);
    const std::string target(request.target());
    what.columns = QueryNumber(target, "columns", 80);
    what.rows = QueryNumber(target, "rows", 25);
    what.client = client_;
    // Stream and slot move into the session, so the connection stays counted while the session
    // lives; this object ends once its last reference goes.
    StartTerminal(gateway_, std::move(stream_), std::move(request), std::move(what), std::move(slot_));
  }

  void Login(const Request& request);
  void FinishLogin(const Request& request, const std::string& user, const std::string& refusal,
                   const Operator& op);
  void Logout(const Request& request);

  void Send(Response response, bool close = false) {
    if (close) response.keep_alive(false);
    // The response lives in a shared_ptr held by the handler, because async_write needs it until
    // it completes.
    auto shared = std::make_shared<Response>(std::move(response));
    http::async_write(stream_, *shared,
                      [self = this->shared_from_this(), shared](beast::error_code error, std::size_t) {
                        // With keep-alive the next request is read; otherwise, or on error, the
                        // connection is shut down.
                        if (!error && shared->keep_alive()) return self->Read();
                        self->Shutdown();
                      });
  }

  void Shutdown() {
    beast::error_code ignored;
    if constexpr (kTls) {
      // The TLS close is given 2 seconds, and the empty handler holds the connection until it is
      // done.
      beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(2));
      stream_.async_shutdown([self = this->shared_from_this()](beast::error_code) {});
    } else {
      // Plain HTTP only half-closes the sending side; the socket closes when the object ends.
      stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    }
  }

  Gateway& gateway_;
  Stream stream_;
  ConnectionSlot slot_;
  std::string client_;   // address and port, for the log
  std::string address_;  // the address alone, which failed logins are counted by
  net::steady_timer timer_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
};

// The login: the form read, the password checked by PAM on the pool's
// thread, the answer given back on the gateway's thread (a failure's after
// the throttle's delay).
template <class Stream>
void HttpConnection<Stream>::Login(const Request& request) {
  // A malformed form, an implausible user name, or an empty or over-512-byte password gets the
  // same answer as a wrong password.
  std::map<std::string, std::string> fields;
  if (!ParseForm(request.body(), fields) || !PlausibleUserName(fields["user"]) ||
      fields["password"].empty() || fields["password"].size() > 512)
    return ServePage(request, "Wrong user name or password.", http::status::unauthorized);
  // Begin may refuse when too many logins from this address are under way. Each Begin that
  // succeeds is matched by End in FinishLogin, on success at once and on failure after the delay.
  if (!gateway_.throttle.Begin(address_))
    return ServePage(request, "Too many logins from this address are under way; try again.",
                     http::status::too_many_requests);
  const std::string user = fields["user"];
  // Only copies and self cross to the PAM pool thread, which reads the configuration but changes
  // no shared state.
  net::post(gateway_.pam, [self = this->shared_from_this(), request, user,
                           password = fields["password"]]() mutable {
    const LoginCheck check = CheckPassword(self->gateway_.config.pamService, user, password, self->client_);
    Operator op;
    // The account is looked up only after PAM has accepted the password; an empty refusal means
    // the login succeeds.
    std::string refusal = check.accepted ? LookUpOperator(user, op) : check.reason;
    if (refusal.empty()) refusal = AccountRefusal(op, self->gateway_.config.minUid);
    // The connection is handed back whole: it is never destroyed on this thread.
    Gateway& gateway = self->gateway_;
    // The result goes back to the io thread, where the throttle, the logins and the socket are
    // used.
    net::post(gateway.io, [self = std::move(self), request, user, refusal, op]() {
      self->FinishLogin(request, user, refusal, op);
    });
  });
}

template <class Stream>
void HttpConnection<Stream>::FinishLogin(const Request& request, const std::string& user,
                                         const std::string& refusal, const Operator& op) {
  if (refusal.empty()) {
    gateway_.throttle.Succeeded(address_, user);
    gateway_.throttle.End(address_);
    // A new token for the operator goes into the cookie, and the 303 answer sends the browser back
    // to "/".
    const std::string token = gateway_.logins.Add(op);
    LogAccess("login of " + user + " from " + client_);
    Response response = MakeResponse(request, http::status::see_other, "text/plain", "", kTls);
    response.set(http::field::set_cookie, SessionCookie(token));
    response.set(http::field::location, "/");
    return Send(std::move(response));
  }
  // End is called only after the delay, so the attempt still counts as under way while the answer
  // waits. The browser sees the same message for every cause, while the log records the real one.
  const auto delay = gateway_.throttle.Failed(address_, user);
  LogAccess("failed login of " + user + " from " + client_ + ": " + refusal);
  timer_.expires_after(delay);
  timer_.async_wait([self = this->shared_from_this(), request](beast::error_code) {
    self->gateway_.throttle.End(self->address_);
    self->ServePage(request, "Wrong user name or password.", http::status::unauthorized);
  });
}

template <class Stream>
void HttpConnection<Stream>::Logout(const Request& request) {
  const std::string token = CookieValue(std::string(request[http::field::cookie]), kSessionCookie);
  // Remove gives the user's name, or "" when the token is unknown; sessions are ended only for a
  // known login, but the cookie is always cleared.
  const std::string user = token.empty() ? "" : gateway_.logins.Remove(token);
  if (!user.empty()) {
    LogAccess("logout of " + user + " from " + client_);
    gateway_.EndSessions(token);
  }
  Response response = MakeResponse(request, http::status::see_other, "text/plain", "", kTls);
  response.set(http::field::set_cookie, SessionCookie(""));
  response.set(http::field::location, "/");
  Send(std::move(response));
}

}  // namespace

void StartHttp(Gateway& gateway, PlainStream stream, ConnectionSlot slot, std::string client) {
  // The connection is owned by the shared_ptrs its pending handlers hold, so it lives as long as
  // some operation on it is outstanding.
  std::make_shared<HttpConnection<PlainStream>>(gateway, std::move(stream), std::move(slot),
                                                std::move(client))->Start();
}

void StartHttp(Gateway& gateway, TlsStream stream, ConnectionSlot slot, std::string client) {
  std::make_shared<HttpConnection<TlsStream>>(gateway, std::move(stream), std::move(slot),
                                              std::move(client))->Start();
}
