// expcodes-web: serves the expcodes program to operators' browsers (see
// gateway_server.h).  Its only argument names the configuration file.
#include <cstdio>
#include <cstring>
#include <string>

#include "gateway_config.h"
#include "gateway_log.h"
#include "gateway_server.h"

namespace {

constexpr const char* kDefaultConfig = "/etc/expcodes/web.conf";
// The exit status for an unknown or incomplete argument, kept apart from 1, which means the
// configuration could not be used.
constexpr int kRefusedArgument = 2;

constexpr const char* kHelp =
    "Usage: expcodes-web [--config FILE] | --check-config FILE | --help | --version\n"
    "\n"
    "Serves the expcodes program to browsers: a login against the host's\n"
    "accounts (PAM), then one session of the program per browser tab, run as\n"
    "the operator who logged in.  Reads its configuration from FILE (default\n"
    "/etc/expcodes/web.conf); --check-config reads it, says what is wrong and\n"
    "ends.  Stops in order on SIGTERM.  See expcodes-web(8).\n";

}  // namespace

int main(int argc, char** argv) {
  std::string path = kDefaultConfig;
  bool checkOnly = false;
  // Arguments are read in order, so a later --config or --check-config replaces an earlier path,
  // and a later --config turns check-only off again. A --config or --check-config with nothing
  // after it falls through to the unknown-argument error.
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--help") {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (argument == "--version") {
      std::printf("expcodes-web %s\n", EXPCODES_VERSION);
      return 0;
    }
    if ((argument == "--config" || argument == "--check-config") && i + 1 < argc) {
      checkOnly = argument == "--check-config";
      path = argv[++i];
      continue;
    }
    std::fprintf(stderr, "expcodes-web: unknown argument %s\n%s", argument.c_str(), kHelp);
    return kRefusedArgument;
  }
  GatewayConfig config;
  // The configuration is read before the log is opened, so its errors go to standard error only.
  if (std::string error = LoadGatewayConfig(path, config); !error.empty()) {
    std::fprintf(stderr, "expcodes-web: %s\n", error.c_str());
    return 1;
  }
  if (checkOnly) {
    std::printf("expcodes-web: %s is good\n", path.c_str());
    return 0;
  }
  // The log opens only once the configuration is known to be good, and RunGateway's status becomes
  // the process's exit status.
  OpenGatewayLog();
  return RunGateway(config);
}
