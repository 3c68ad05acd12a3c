// The program's hooks: how the layers below reach the program without
// knowing it.  The orderly end, what a termination signal does, how a
// failure is told, what the screen shows while a lock or the spool is waited
// for, the notice for a terminal too small, and the pop-ups that Alt+X and
// Alt+C open from any key wait.  They are installed in one place,
// InstallProgramHooks, once, before the start-up sequence: a new hook or
// pop-up goes there.
#ifndef STARTUP_PROGRAM_HOOKS_H_
#define STARTUP_PROGRAM_HOOKS_H_

class TerminalConsole;

// Installs every hook of the program; terminal is the console the orderly
// end gives back.
void InstallProgramHooks(TerminalConsole& terminal);

#endif  // STARTUP_PROGRAM_HOOKS_H_
