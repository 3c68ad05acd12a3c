// The program's entry: the command line, the host services, the start-up
// sequence, the run sequence and the orderly end.
#include "startup/program_main.h"

#include <cstdio>
#include <exception>
#include <string>

#include "platform/codepage.h"
#include "platform/diagnostics.h"
#include "platform/environment.h"
#include "platform/host.h"
#include "platform/paths.h"
#include "platform/terminal_host.h"
#include "session/failure_report.h"
#include "session/program.h"
#include "session/session.h"
#include "session/translation.h"
#include "startup/program_hooks.h"
#include "startup/program_run.h"

namespace {

constexpr const char* kHelp =
    "Usage: expcodes [--help | --version]\n"
    "\n"
    "Shows the operator the form of the expense concepts table and, when the\n"
    "operator asks for it, prints the table (\"TAULA DE CONCEPTES DE DESPESA\")\n"
    "through the suite's print spool program VUZOVARA.  The program is started\n"
    "from the suite's menu, takes no arguments and runs in a terminal of at\n"
    "least 80 columns and 25 rows.\n"
    "\n"
    "Environment:\n"
    "  ZEKROOT   the installation's root directory: Orvo.ini, FORMS\\EXPCODES.ZPN,\n"
    "            LOCALE\\EXPCODES.LNG, DADES\\TDespesa.dat, ddf\\TDespesa.xdf, AJUDA\\\n"
    "  ZEKEXE    the program directory, where the spool program VUZOVARA is\n"
    "  ZEKTMP    the work directory: Sessio.ini, OrvoTerm.ini and the work files\n"
    "            (WinPush.tmp, Browse.tmp, vuzovara.tmp); unset, the terminal\n"
    "            directory that Sessio.ini in the current directory names, and\n"
    "            with neither the program does not start\n"
    "  TERM      the terminal type; also the terminal directory (calculator\n"
    "            tape ZEKCALC.TMP) when Sessio.ini names none and TERM names an\n"
    "            existing directory\n"
    "  HTTP_USER_AGENT, HTTP_ACCEPT, WINDIR, SYSTEMROOT\n"
    "            the session's run mode, set by the suite; leave them unset in a\n"
    "            terminal.  With WINDIR or SYSTEMROOT set (and neither HTTP_\n"
    "            variable), F1 starts the suite's Windows help launcher\n"
    "            (%COMSPEC% /C HLPRUN AJUDA\\<topic>.HTM) instead of showing the\n"
    "            help text; the HTTP_ variables mark a web session, in which\n"
    "            the program behaves as in a terminal\n"
    "  COMSPEC   the command shell that starts that help launcher\n"
    "  EXPCODES_ESC_DELAY\n"
    "            milliseconds of quiet after Esc that tell the Esc key from the\n"
    "            start of another key's sequence (0 to 2000, default 25)\n"
    "  EXPCODES_LOCK_WAIT\n"
    "            seconds that a wait for another workstation's lock lasts at most\n"
    "            (1 to 3600, default 60); Esc gives such a wait up sooner\n"
    "\n"
    "Files written: \"NomMenu\" in Sessio.ini and the print file vuzovara.tmp,\n"
    "both only when the listing is printed; the work files; the calculator's\n"
    "tape ZEKCALC.TMP in the terminal directory (the work directory when there\n"
    "is none) once Alt+X has been used.\n";

// Something the program did not expect: the operator is told, and the
// program ends in order.
[[noreturn]] void EndUnexpectedly(const char* what) {
  try {
    ReportFailure(Translate("ERROR INESPERAT DEL PROGRAMA: ") + Utf8ToCp850(what));
  } catch (...) {
    // Telling failed as well: the end comes all the same.
  }
  EndProgram(1);
}

// The program cannot start: told on standard error and in the system log.
int CannotStart(const std::string& problem) {
  WriteDiagnostic("expcodes", Utf8ToCp850(problem));
  LogToSystem("expcodes", Utf8ToCp850(problem));
  return 1;
}

// The command line holds something: --help or --version, which are
// answered, or anything else, which is refused (status 2).
int CommandLine(int argc, char** argv) {
  const std::string argument = argv[1];
  if (argc == 2 && argument == "--help") {
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (argc == 2 && argument == "--version") {
    std::printf("expcodes %s\n", EXPCODES_VERSION);
    return 0;
  }
  std::fprintf(stderr,
               "expcodes: unknown argument \"%s\": the program takes no arguments "
               "(see expcodes --help)\n",
               argument.c_str());
  return 2;
}

// The start-up sequence: the session established, the installation's root
// the current directory, the module named and the work directory claimed.
void StartUp() {
  console().SetCursorShape(CursorShape::kHidden);
  EstablishSession();
  RequireWorkDirectory();
  if (!session.rootDir.empty()) {
    // Not checked: a directory that cannot be entered leaves the current one.
    ChangeCurrentDirectory(HostPath(session.rootDir));
  }
  programName = "EXPCODES";
  ClaimWorkDirectory();
}

}  // namespace

int ProgramMain(int argc, char** argv) {
  if (argc > 1) return CommandLine(argc, argv);
  // Told before the terminal is taken, so that it stays on the screen.
  const std::string problem = InstallationProblem(HostEnvironment().Get("ZEKROOT"));
  if (!problem.empty()) return CannotStart(problem + " (see expcodes --help)");
  if (!StandardStreamsAreTerminal())
    return CannotStart("standard input and output must be a terminal");

  TerminalHost realHost;
  InstallProgramHooks(realHost.terminal);
  // Nothing the program runs into leaves it without a word and the terminal
  // in raw mode.
  int exitStatus = 0;
  try {
    StartUp();
    exitStatus = RunSequence();
  } catch (const std::exception& failure) {
    EndUnexpectedly(failure.what());
  } catch (...) {
    EndUnexpectedly("?");
  }
  EndProgram(exitStatus);
}
