// The program's entry: the command line, the host services, the start-up
// sequence, the run sequence and the orderly end.
#ifndef STARTUP_PROGRAM_MAIN_H_
#define STARTUP_PROGRAM_MAIN_H_

// Runs the program with main's arguments; returns the exit status when it
// does not end the process itself.  The form hooks in use are those
// installed before (this system's own unless SetFormHooks was called).
int ProgramMain(int argc, char** argv);

#endif  // STARTUP_PROGRAM_MAIN_H_
