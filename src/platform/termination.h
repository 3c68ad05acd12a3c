// Termination signals: SIGINT, SIGTERM and SIGHUP (the operator's terminal
// closed) ask the program to end.  The signal handler only notes the signal
// and wakes whatever waits; the program ends in order at its next safe point,
// where EndIfTerminated runs the termination handler that the program set (its
// orderly end, with exit status 128 + the signal's number).
//
// Safe points: every poll and wait of the console, every pause of the host
// clock, the wait for a started program, and the long loops that call
// EndIfTerminated themselves (the listing).  Once a termination signal has
// arrived every later wait returns at once.  Should the program reach no
// safe point within a few seconds, the last resort runs from the signal
// handler: the terminal is given back and the process ends with 128 + the
// signal's number.
//
// The state here is process-wide and changes only through these operations.
#ifndef PLATFORM_TERMINATION_H_
#define PLATFORM_TERMINATION_H_

#include <functional>
#include <string>

// Installs the handlers of the termination signals (once; later calls do
// nothing).
void InstallTerminationSignals();

// The first termination signal received, or 0.
int TerminationSignal();

// Asks for the end as if the signal had arrived (the terminal went away).
void RequestTermination(int signal);

// A descriptor that becomes readable, and stays so, once a termination
// signal has arrived: waits poll it beside what they wait for.
int TerminationWakeDescriptor();

// What ends the program; it receives the signal's number and should not
// return.  Without one, the process exits with 128 + the signal's number.
void SetTerminationHandler(std::function<void(int signal)> handler);

// A safe point: when a termination signal has arrived, runs the handler
// (once; a safe point met while the handler runs returns).
void EndIfTerminated();

// Sleeps for up to milliseconds, waking at once for a termination signal;
// then a safe point.
void PauseOrEnd(int milliseconds);

// The same sleep without the safe point, for a wait inside a call that must
// return before the program can end in order.
void SleepUnlessTerminated(int milliseconds);

// Waits up to milliseconds for the descriptor fd to become readable, and
// returns whether it has; a termination signal ends the wait at once (it is
// no safe point: the caller gives up what it waits for and reaches one).
bool WaitReadableOrTerminated(int fd, int milliseconds);

// What the last resort runs before the process ends from the signal handler:
// async-signal-safe calls only (the terminal's emergency restore).
void SetLastResort(void (*restore)());

// A file the last resort removes before the process ends (the session's
// claim of its work directory), so that no end leaves it behind; empty for
// none.
void SetLastResortRemoval(const std::string& path);

// Forgets a termination asked for (for tests).
void ResetTermination();

#endif  // PLATFORM_TERMINATION_H_
