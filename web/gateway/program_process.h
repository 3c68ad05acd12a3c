// The program of one session: started on a pseudo-terminal of its own as
// the operator who logged in, ended with the signal a closed terminal
// gives.
//
// StartProgram forks; the new process becomes the leader of a session of
// its own with the pseudo-terminal as its controlling terminal, takes the
// operator's groups, group and user (in that order; any refusal ends it
// before anything runs), makes the operator's work directory when missing
// (0700, as the operator) and seeds it with the files given that it lacks,
// and then runs the one program configured, with no shell and the
// environment given alone.  What goes wrong in the new process is written
// to the terminal, where the operator reads it, and ends it with status
// 126 (before the program) or 127 (the program could not run).
//
// The new process calls only async-signal-safe functions (the gateway has
// threads): every text it needs is made before the fork.
#ifndef WEB_GATEWAY_PROGRAM_PROCESS_H_
#define WEB_GATEWAY_PROGRAM_PROCESS_H_

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "access_control.h"

struct ProgramLaunch {
  std::string program;                   // absolute path
  std::vector<std::string> environment;  // NAME=VALUE, the whole environment
  Operator op;
  std::string workDir;  // made when missing, with every missing parent
  std::vector<std::pair<std::string, std::string>> seedFiles;  // name in workDir, content
  unsigned short columns = 80;
  unsigned short rows = 25;
};

struct StartedProgram {
  pid_t pid = -1;
  int terminal = -1;  // the pseudo-terminal's master side, non-blocking, close-on-exec
  std::string error;  // when it could not start (pid is -1)
};

StartedProgram StartProgram(const ProgramLaunch& launch);

// Sends the signal to the program's whole process group (what it started
// too); a group already gone is no error.
void SignalProgram(pid_t pid, int signal);

// Gives the terminal a new size (the program gets SIGWINCH).
void SetTerminalSize(int terminal, unsigned short columns, unsigned short rows);

// The regular files of the template directory that a work directory is
// seeded with ("Sessio.ini", "OrvoTerm.ini"), as name and content; those
// missing or not regular files are left out.
std::vector<std::pair<std::string, std::string>> ReadWorkTemplate(const std::string& dir);

#endif  // WEB_GATEWAY_PROGRAM_PROCESS_H_
