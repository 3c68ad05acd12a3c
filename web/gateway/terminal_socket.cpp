// One browser tab's session: the WebSocket of the page's terminal widget
// joined to the operator's program on its pseudo-terminal.  What the page
// sends in binary messages is typed into the program; a text message
// "resize COLUMNS ROWS" gives the terminal a new size; what the program
// writes goes to the page in binary messages.  Each side waits for the
// other (nothing is read from the program while the page has not taken the
// last output; no message is read from the page while its keys are still
// being typed), so neither a slow page nor a busy program fills memory.
//
// The session ends in order whichever side goes first: when the page goes
// (tab closed, connection lost, logout), when no key has come for the idle
// time, or when the gateway stops, the program gets SIGHUP, as from a
// terminal that closed, and SIGKILL five seconds later if it is still
// there; when the program ends, the page is told its exit status in the
// close frame.  The session counts against the limits until its program
// has ended.
#include <sys/wait.h>

#include <csignal>
#include <cstdio>
#include <optional>

#include "gateway_log.h"
#include "gateway_state.h"
#include "program_process.h"

namespace {

constexpr std::chrono::seconds kKillAfter{5};
constexpr std::chrono::seconds kTerminalLinger{2};
constexpr std::size_t kOutputChunk = 16384;
constexpr std::size_t kReadPiece = 16384;

std::string EndText(int waitStatus) {
  if (WIFSIGNALED(waitStatus)) return "ended by signal " + std::to_string(WTERMSIG(waitStatus));
  return "ended with exit status " + std::to_string(WEXITSTATUS(waitStatus));
}

std::vector<std::string> ProgramEnvironment(const GatewayConfig& config, const Operator& op,
                                            const std::string& workDir) {
  std::vector<std::string> environment = {
      "HOME=" + op.home,          "USER=" + op.user,       "LOGNAME=" + op.user,
      "PATH=/usr/local/bin:/usr/bin:/bin", "TERM=" + config.term, "LANG=" + config.locale,
      "ZEKROOT=" + config.root,   "ZEKEXE=" + config.programDir, "ZEKTMP=" + workDir};
  environment.insert(environment.end(), config.environment.begin(), config.environment.end());
  return environment;
}

template <class Stream>
class TerminalSocket : public std::enable_shared_from_this<TerminalSocket<Stream>> {
 public:
  TerminalSocket(Gateway& gateway, Stream stream, TerminalRequest what, ConnectionSlot slot)
      : gateway_(gateway),
        ws_(std::move(stream)),
        terminal_(gateway.io),
        idle_(gateway.io),
        kill_(gateway.io),
        what_(std::move(what)),
        slot_(std::move(slot)) {}

  // A session dropped without its end (it cannot be, but a fault must not
  // leave a program running or a session counted): the program is told to
  // end and is still reaped by the gateway.
  ~TerminalSocket() {
    if (finished_) return;
    Release();
    gateway_.sessionEnders.erase(this);
    if (pid_ > 0 && !exited_) SignalProgram(pid_, SIGHUP);
  }

  void Accept(Request request) {
    beast::get_lowest_layer(ws_).expires_never();
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    // The size of the page's messages is bounded as they are read (ReadPage).
    ws_.read_message_max(0);
    ws_.binary(true);
    ws_.async_accept(request, [self = this->shared_from_this()](beast::error_code error) {
      if (!error) self->Begin();
    });
  }

 private:
  std::string Who() const {
    return "session " + std::to_string(number_) + " of " + what_.op.user +
           (pid_ > 0 ? " (pid " + std::to_string(pid_) + ")" : "") + " from " + what_.client;
  }

  void Begin() {
    const auto refusal = gateway_.logins.ClaimSession(
        what_.op.user, gateway_.config.sessionsPerOperator, gateway_.config.sessions, number_);
    if (refusal != LoginRegistry::Refusal::kNone) {
      const std::string why = refusal == LoginRegistry::Refusal::kOperatorLimit
                                  ? "too many sessions of this operator (at most " +
                                        std::to_string(gateway_.config.sessionsPerOperator) + ")"
                                  : "the gateway runs as many sessions as it may";
      LogAccess("refused a session of " + what_.op.user + " from " + what_.client + ": " + why);
      SendClose(websocket::close_code::try_again_later, why);
      return;
    }
    claimed_ = true;
    if (!StartProgramOfSession()) return;
    gateway_.programs[pid_] = [self = this->shared_from_this()](int status) { self->Exited(status); };
    auto weak = this->weak_from_this();
    gateway_.sessionEnders[this] = [weak](const std::string& token) {
      if (auto self = weak.lock(); self && (token.empty() || token == self->what_.token))
        self->EndProgram(token.empty() ? "the gateway stops" : "logged out");
    };
    LogEvent(Who() + " started");
    ArmIdle();
    ReadPage();
    ReadProgram();
    // An end that came before the program was known is seen now.
    gateway_.ReapPrograms();
  }

  bool StartProgramOfSession() {
    ProgramLaunch launch;
    launch.program = gateway_.config.program;
    launch.op = what_.op;
    launch.workDir =
        OperatorWorkDir(gateway_.config.workDir, what_.op.user, what_.op.home, number_);
    launch.environment = ProgramEnvironment(gateway_.config, what_.op, launch.workDir);
    launch.seedFiles = gateway_.seedFiles;
    launch.columns = what_.columns;
    launch.rows = what_.rows;
    const StartedProgram started = StartProgram(launch);
    if (started.pid < 0) {
      LogError(Who() + " could not start: " + started.error);
      Release();
      SendClose(websocket::close_code::internal_error, "the program could not be started");
      return false;
    }
    pid_ = started.pid;
    terminal_.assign(started.terminal);
    return true;
  }

  void ArmIdle() {
    idle_.expires_after(std::chrono::seconds(gateway_.config.idleSeconds));
    idle_.async_wait([weak = this->weak_from_this()](beast::error_code error) {
      auto self = weak.lock();
      if (!error && self) self->EndProgram("idle");
    });
  }

  // Reads the page's next message whole, a piece at a time, so that one
  // over the limit is refused by its size before more of it is held.
  void ReadPage() {
    ws_.async_read_some(input_, kReadPiece,
                        [self = this->shared_from_this()](beast::error_code error, std::size_t) {
                          self->OnPagePiece(error);
                        });
  }

  void OnPagePiece(beast::error_code error) {
    if (error) {
      pageGone_ = true;
      EndProgram("the page went away");
      return;
    }
    if (input_.size() > gateway_.config.maxFrameBytes) {
      LogAccess(Who() + ": a message over " + std::to_string(gateway_.config.maxFrameBytes) +
                " bytes, session closed");
      EndProgram("a message too big");
      SendClose(websocket::close_code::too_big, "a message too big");
      return;
    }
    if (!ws_.is_message_done()) return ReadPage();
    if (!ending_) ArmIdle();
    if (ws_.got_text() || ending_) {
      if (ws_.got_text()) Resize(beast::buffers_to_string(input_.data()));
      input_.consume(input_.size());
      return ReadPage();
    }
    net::async_write(terminal_, input_.data(),
                     [self = this->shared_from_this()](beast::error_code, std::size_t) {
                       self->input_.consume(self->input_.size());
                       self->ReadPage();
                     });
  }

  void Resize(const std::string& text) {
    unsigned columns = 0, rows = 0;
    char extra = 0;
    if (std::sscanf(text.c_str(), "resize %u %u%c", &columns, &rows, &extra) != 2) return;
    if (columns < 1 || columns > 1000 || rows < 1 || rows > 1000) return;
    if (pid_ > 0 && terminal_.is_open())
      SetTerminalSize(terminal_.native_handle(), static_cast<unsigned short>(columns),
                      static_cast<unsigned short>(rows));
  }

  void ReadProgram() {
    terminal_.async_read_some(
        net::buffer(output_),
        [self = this->shared_from_this()](beast::error_code error, std::size_t bytes) {
          self->OnProgramOutput(error, bytes);
        });
  }

  void OnProgramOutput(beast::error_code error, std::size_t bytes) {
    if (error) {
      terminalClosed_ = true;
      beast::error_code ignored;
      terminal_.close(ignored);
      MaybeFinish();
      return;
    }
    if (pageGone_ || closing_) return ReadProgram();  // what the page no longer takes
    writing_ = true;
    ws_.async_write(net::buffer(output_.data(), bytes),
                    [self = this->shared_from_this()](beast::error_code error, std::size_t) {
                      self->writing_ = false;
                      if (error && !self->pageGone_) {
                        self->pageGone_ = true;
                        self->EndProgram("the page went away");
                      }
                      if (self->pendingClose_) self->SendClose(self->pendingClose_->code,
                                                               std::string(self->pendingClose_->reason));
                      self->ReadProgram();
                    });
  }

  void EndProgram(const std::string& why) {
    if (ending_ || exited_) return;
    ending_ = true;
    endReason_ = why;
    idle_.cancel();
    SignalProgram(pid_, SIGHUP);
    kill_.expires_after(kKillAfter);
    kill_.async_wait([weak = this->weak_from_this()](beast::error_code error) {
      auto self = weak.lock();
      if (!error && self && !self->exited_) {
        LogEvent(self->Who() + " did not end on SIGHUP: killed");
        SignalProgram(self->pid_, SIGKILL);
      }
    });
  }

  void Exited(int waitStatus) {
    exited_ = true;
    waitStatus_ = waitStatus;
    gateway_.programs.erase(pid_);
    kill_.cancel();
    idle_.cancel();
    if (!terminalClosed_) {
      // What the program wrote last is still read; a process it left behind
      // holding the terminal does not keep the session.
      kill_.expires_after(kTerminalLinger);
      kill_.async_wait([weak = this->weak_from_this()](beast::error_code error) {
        auto self = weak.lock();
        if (error || !self || self->terminalClosed_) return;
        SignalProgram(self->pid_, SIGKILL);
        beast::error_code ignored;
        self->terminal_.close(ignored);
      });
    }
    MaybeFinish();
  }

  void MaybeFinish() {
    if (!exited_ || !terminalClosed_ || finished_) return;
    finished_ = true;
    kill_.cancel();
    gateway_.sessionEnders.erase(this);
    LogEvent(Who() + " " + EndText(waitStatus_) + (endReason_.empty() ? "" : " (" + endReason_ + ")"));
    Release();
    if (!pageGone_) {
      const std::string why = endReason_ == "idle" ? "idle for too long; " + EndText(waitStatus_)
                                                    : EndText(waitStatus_);
      SendClose(websocket::close_code::normal, why);
    }
    if (gateway_.stopping && gateway_.sessionEnders.empty() && gateway_.onIdle) gateway_.onIdle();
  }

  void Release() {
    if (!claimed_) return;
    claimed_ = false;
    gateway_.logins.ReleaseSession(what_.op.user, number_);
  }

  // Closes the WebSocket with the reason, once the output under way has been
  // written (a close is a write, and one write goes at a time).
  void SendClose(std::uint16_t code, const std::string& why) {
    if (pageGone_ || (closing_ && !pendingClose_)) return;
    closing_ = true;
    if (writing_) {
      pendingClose_ = websocket::close_reason(static_cast<websocket::close_code>(code), why);
      return;
    }
    pendingClose_.reset();
    ws_.async_close(websocket::close_reason(static_cast<websocket::close_code>(code), why),
                    [self = this->shared_from_this()](beast::error_code) { self->pageGone_ = true; });
  }

  Gateway& gateway_;
  websocket::stream<Stream> ws_;
  net::posix::stream_descriptor terminal_;
  net::steady_timer idle_;
  net::steady_timer kill_;
  TerminalRequest what_;
  ConnectionSlot slot_;
  beast::flat_buffer input_;
  std::array<char, kOutputChunk> output_{};
  unsigned number_ = 0;
  pid_t pid_ = -1;
  bool claimed_ = false, pageGone_ = false, ending_ = false, exited_ = false;
  bool terminalClosed_ = false, finished_ = false, writing_ = false, closing_ = false;
  std::optional<websocket::close_reason> pendingClose_;
  int waitStatus_ = 0;
  std::string endReason_;
};

template <class Stream>
void Start(Gateway& gateway, Stream stream, Request request, TerminalRequest what,
           ConnectionSlot slot) {
  auto socket = std::make_shared<TerminalSocket<Stream>>(gateway, std::move(stream),
                                                         std::move(what), std::move(slot));
  socket->Accept(std::move(request));
}

}  // namespace

void StartTerminal(Gateway& gateway, PlainStream stream, Request request, TerminalRequest what,
                   ConnectionSlot slot) {
  Start(gateway, std::move(stream), std::move(request), std::move(what), std::move(slot));
}

void StartTerminal(Gateway& gateway, TlsStream stream, Request request, TerminalRequest what,
                   ConnectionSlot slot) {
  Start(gateway, std::move(stream), std::move(request), std::move(what), std::move(slot));
}
