/*
 * Starts and stops the gateway's serving. RunGateway loads the page's files and the TLS context,
 * then opens one Listener per configured address; any failure ends the start with status 1.
 * Everything then runs on the single io_context. The listeners accept connections and hand them to
 * StartHttp, each counted by a ConnectionSlot. A SIGCHLD watch reaps the programs and calls their
 * end handlers, and a termination signal closes the listeners and ends every session. After io.run
 * returns, the programs still running are killed, the PAM pool is joined, and the result is 128
 * plus the signal's number.
 */
#include "gateway_server.h"

#include <sys/wait.h>

#include <csignal>
#include <fstream>
#include <sstream>

#include "gateway_log.h"
#include "gateway_state.h"
#include "program_process.h"

namespace {

// Seconds the gateway waits, when stopping, for the sessions' programs.
constexpr std::chrono::seconds kStopWait{8};

// The page's files: URL path, file under the assets directory, type.
struct AssetFile {
  const char* path;
  const char* file;
  const char* type;
};
// The two "/page/" entries are never served under their own path: the connection code refuses them
// and serves one of them for "/", depending on the login.
constexpr AssetFile kAssetFiles[] = {
    {"/page/login.html", "login.html", "text/html; charset=utf-8"},
    {"/page/terminal.html", "terminal.html", "text/html; charset=utf-8"},
    {"/terminal.js", "terminal.js", "text/javascript; charset=utf-8"},
    {"/gateway.css", "gateway.css", "text/css; charset=utf-8"},
    {"/xterm/xterm.js", "xterm/xterm.js", "text/javascript; charset=utf-8"},
    {"/xterm/xterm.css", "xterm/xterm.css", "text/css; charset=utf-8"},
    {"/xterm/addon-fit.js", "xterm/addon-fit.js", "text/javascript; charset=utf-8"},
};

// The first file that cannot be opened ends loading with its path: the failed open leaves the
// stream's failbit set, which the check after the copy catches.
std::string LoadAssets(const std::string& dir, std::map<std::string, Asset>& assets) {
  for (const AssetFile& asset : kAssetFiles) {
    const std::string path = dir + "/" + asset.file;
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    if (!file) return path + ": cannot be read";
    assets[asset.path] = Asset{content.str(), asset.type};
  }
  return "";
}

// Returns "?" when the peer's endpoint cannot be had; otherwise "address:port" with IPv6 left
// unbracketed, so the last colon always precedes the port, which HttpConnection uses to split off
// the address.
std::string ClientAddress(const tcp::socket& socket) {
  beast::error_code error;
  const auto remote = socket.remote_endpoint(error);
  return error ? "?" : remote.address().to_string() + ":" + std::to_string(remote.port());
}

// One per listen address, kept alive both by the listeners vector and by the self pointer its
// pending accept handler holds.
class Listener : public std::enable_shared_from_this<Listener> {
 public:
  Listener(Gateway& gateway, net::ssl::context* tls) : gateway_(gateway), tls_(tls), acceptor_(gateway.io) {}

  std::string Open(const ListenAddress& where) {
    beast::error_code error;
    // Each step runs only when the ones before it succeeded, and the first error is returned
    // together with the address and port.
    const tcp::endpoint endpoint(net::ip::make_address(where.address, error), where.port);
    if (!error) acceptor_.open(endpoint.protocol(), error);
    if (!error) acceptor_.set_option(net::socket_base::reuse_address(true), error);
    if (!error) acceptor_.bind(endpoint, error);
    if (!error) acceptor_.listen(net::socket_base::max_listen_connections, error);
    if (error) return where.address + ":" + std::to_string(where.port) + ": " + error.message();
    // The bound endpoint gives the port the system actually chose when port 0 was configured, so
    // the log shows the usable one.
    const auto bound = acceptor_.local_endpoint();
    const std::string host = bound.address().is_v6() ? "[" + bound.address().to_string() + "]"
                                                     : bound.address().to_string();
    LogEvent("listening on " + std::string(tls_ != nullptr ? "https" : "http") + "://" + host + ":" +
             std::to_string(bound.port()) + "/");
    return "";
  }

  // Re-arms after every completion, errors included, so one failed accept does not stop the
  // listener; only operation_aborted, which Close causes, ends the loop.
  void Accept() {
    acceptor_.async_accept(gateway_.io,
                           [self = shared_from_this()](beast::error_code error, tcp::socket socket) {
                             if (error == net::error::operation_aborted) return;
                             if (!error) self->Take(std::move(socket));
                             self->Accept();
                           });
  }

  void Close() {
    beast::error_code ignored;
    acceptor_.close(ignored);
  }

 private:
  void Take(tcp::socket socket) {
    // While stopping, or at the bound, the socket is closed unread: with connections = 512 and 512
    // open, the 513th is refused until one of them ends.
    if (gateway_.stopping || gateway_.connections >= gateway_.config.connections) {
      beast::error_code ignored;
      socket.close(ignored);  // over the bound: refused at once, nothing read
      return;
    }
    const std::string client = ClientAddress(socket);
    // The count rises here, and the slot moves into the connection, so the count falls when that
    // connection is destroyed.
    ConnectionSlot slot(gateway_);
    if (tls_ != nullptr)
      StartHttp(gateway_, TlsStream(beast::tcp_stream(std::move(socket)), *tls_), std::move(slot), client);
    else
      StartHttp(gateway_, PlainStream(std::move(socket)), std::move(slot), client);
  }

  Gateway& gateway_;
  net::ssl::context* tls_;
  tcp::acceptor acceptor_;
};

std::string MakeTlsContext(const GatewayConfig& config, net::ssl::context& tls) {
  beast::error_code error;
  // SSLv2, SSLv3, TLS 1.0 and TLS 1.1 are turned off. The chain is loaded before the key, and each
  // error names the file that failed.
  tls.set_options(net::ssl::context::default_workarounds | net::ssl::context::no_sslv2 |
                      net::ssl::context::no_sslv3 | net::ssl::context::no_tlsv1 |
                      net::ssl::context::no_tlsv1_1,
                  error);
  if (!error) tls.use_certificate_chain_file(config.certificate, error);
  if (error) return config.certificate + ": " + error.message();
  tls.use_private_key_file(config.key, net::ssl::context::pem, error);
  if (error) return config.key + ": " + error.message();
  return "";
}

// Watches for the ends of programs (SIGCHLD) until the gateway stops.
void WatchChildren(Gateway& gateway, net::signal_set& children) {
  // One SIGCHLD may stand for several ended children, so ReapPrograms polls them all. The handler
  // re-arms itself, and an error, such as cancellation, ends the chain.
  children.async_wait([&gateway, &children](beast::error_code error, int) {
    if (error) return;
    gateway.ReapPrograms();
    WatchChildren(gateway, children);
  });
}

}  // namespace

Gateway::Gateway(const GatewayConfig& config)
    : config(config),
      logins(std::chrono::seconds(config.loginSeconds), [] { return GatewayClock::now(); }),
      throttle(std::chrono::milliseconds(config.loginFailureDelayMs), [] { return GatewayClock::now(); }) {}

void Gateway::ReapPrograms() {
  std::vector<std::pair<ProgramEnd, int>> ended;
  // Each known pid is polled with WNOHANG. Ended entries are moved out and erased first, and their
  // handlers run only after the loop, so a handler may change programs without upsetting the
  // iteration.
  for (auto entry = programs.begin(); entry != programs.end();) {
    int status = 0;
    if (::waitpid(entry->first, &status, WNOHANG) == entry->first) {
      ended.emplace_back(std::move(entry->second), status);
      entry = programs.erase(entry);
    } else {
      ++entry;
    }
  }
  for (auto& [onEnd, status] : ended) onEnd(status);
}

void Gateway::EndSessions(const std::string& token) {
  // The enders are copied before any is called, so sessionEnders may change while they run.
  std::vector<std::function<void(const std::string&)>> enders;
  for (const auto& [key, ender] : sessionEnders) enders.push_back(ender);
  for (const auto& ender : enders) ender(token);
}

int RunGateway(const GatewayConfig& config) {
  ::signal(SIGPIPE, SIG_IGN);
  Gateway gateway(config);
  net::io_context& io = gateway.io;
  if (std::string error = LoadAssets(config.assets, gateway.assets); !error.empty()) {
    LogError("cannot start: " + error);
    return 1;
  }
  gateway.seedFiles = ReadWorkTemplate(config.workTemplate);
  // The context exists even without TLS, but the listeners are given it only when config.tls()
  // holds.
  net::ssl::context tls(net::ssl::context::tls_server);
  if (config.tls()) {
    if (std::string error = MakeTlsContext(config, tls); !error.empty()) {
      LogError("cannot start: " + error);
      return 1;
    }
  }
  // Not fatal: only the gateway's own user can log in, as AccountRefusal enforces.
  if (::geteuid() != 0) LogEvent("not running as root: only this user's own account can log in");
  std::vector<std::shared_ptr<Listener>> listeners;
  // Every address is opened before any accept starts, so a bind failure on a later address returns
  // 1 before any connection has been taken.
  for (const ListenAddress& where : config.listen) {
    auto listener = std::make_shared<Listener>(gateway, config.tls() ? &tls : nullptr);
    if (std::string error = listener->Open(where); !error.empty()) {
      LogError("cannot start: " + error);
      return 1;
    }
    listeners.push_back(listener);
  }
  for (auto& listener : listeners) listener->Accept();

  net::signal_set children(io, SIGCHLD);
  WatchChildren(gateway, children);
  net::signal_set termination(io, SIGTERM, SIGINT, SIGHUP);
  net::steady_timer stopTimer(io);
  int stopSignal = 0;
  // The wait is not re-armed, so later signals do not run this handler again.
  termination.async_wait([&](beast::error_code error, int signal) {
    if (error) return;
    stopSignal = signal;
    LogEvent("stopping on signal " + std::to_string(signal));
    gateway.stopping = true;
    for (auto& listener : listeners) listener->Close();
    // From here on, the last session to end stops io through onIdle. With no sessions the loop
    // stops at once; otherwise every session is told to end, and the timer sets a deadline of
    // kStopWait.
    gateway.onIdle = [&io] { io.stop(); };
    if (gateway.sessionEnders.empty()) return io.stop();
    gateway.EndSessions("");
    stopTimer.expires_after(kStopWait);
    stopTimer.async_wait([&io](beast::error_code) { io.stop(); });
  });
  // The handlers above capture locals by reference, and those locals outlive this call, which
  // returns once io.stop has been called.
  io.run();
  // Programs still running now get what a closed terminal gives them.
  for (const auto& [pid, onEnd] : gateway.programs) SignalProgram(pid, SIGKILL);
  gateway.programs.clear();
  // Waits for PAM checks still under way on the pool.
  gateway.pam.join();
  // SIGTERM (15) gives 143; should io stop without a signal, stopSignal is 0 and 128 is returned.
  return 128 + stopSignal;
}
