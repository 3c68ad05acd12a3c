#include "platform/clipboard.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/codepage.h"
#include "platform/processes.h"

namespace {

// No clipboard tool may hold the program up longer than this.
constexpr int kToolTimeoutMs = 2000;

bool InPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = end > start ? dirs.substr(start, end - start) : ".";
    if (::access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

bool HaveEnv(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// A clipboard tool of this session: how to set and how to read it.
struct Tool {
  const char* setProgram;
  std::vector<const char*> setArgs;
  const char* getProgram;
  std::vector<const char*> getArgs;
};

std::vector<Tool> SessionTools() {
  std::vector<Tool> tools;
  if (HaveEnv("WAYLAND_DISPLAY") && InPath("wl-copy"))
    tools.push_back({"wl-copy", {}, "wl-paste", {"--no-newline"}});
  if (HaveEnv("DISPLAY")) {
    if (InPath("xclip"))
      tools.push_back(
          {"xclip", {"-selection", "clipboard", "-i"}, "xclip", {"-selection", "clipboard", "-o"}});
    else if (InPath("xsel"))
      tools.push_back({"xsel", {"--clipboard", "--input"}, "xsel", {"--clipboard", "--output"}});
  }
  if (HaveEnv("TMUX") && InPath("tmux"))
    tools.push_back({"tmux", {"load-buffer", "-"}, "tmux", {"save-buffer", "-"}});
  return tools;
}

// Runs a clipboard tool, no shell, giving it input on its standard input;
// collects its standard output when output is given.  The result is the
// tool's success; a tool still running after the time limit is killed.
bool RunTool(const char* program, const std::vector<const char*>& args, const std::string& input,
             std::string* output) {
  ProgramRun run;
  run.words.push_back(program);
  for (const char* arg : args) run.words.push_back(arg);
  run.input = ProgramRun::Stream::kPipe;
  run.inputText = input;
  // A tool that stays behind to serve the selection must not hold the
  // program's terminal or pipes.
  run.output = output ? ProgramRun::Stream::kPipe : ProgramRun::Stream::kDiscard;
  run.outputText = output;
  run.errors = ProgramRun::Stream::kDiscard;
  run.timeoutMs = kToolTimeoutMs;
  return RunProgram(run).succeeded();
}

std::string Base64(const std::string& bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    unsigned value = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) value |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) value |= static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[(value >> 18) & 63];
    out += kDigits[(value >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(value >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[value & 63] : '=';
  }
  return out;
}

}  // namespace

void SystemClipboard::Set(const std::string& text) {
  lastSet_ = text;
  const std::string utf8 = Cp850ToUtf8(text);
  for (const Tool& tool : SessionTools()) RunTool(tool.setProgram, tool.setArgs, utf8, nullptr);
  // OSC 52 asks the terminal itself to take the text (terminals that do not
  // know it ignore it).
  if (::isatty(STDOUT_FILENO)) {
    const std::string osc = "\x1b]52;c;" + Base64(utf8) + "\a";
    [[maybe_unused]] ssize_t ignored = ::write(STDOUT_FILENO, osc.data(), osc.size());
  }
}

std::string SystemClipboard::Get() {
  for (const Tool& tool : SessionTools()) {
    std::string text;
    if (RunTool(tool.getProgram, tool.getArgs, std::string(), &text)) return Utf8ToCp850(text);
  }
  return lastSet_;
}
