// The spool's outside programs: the CUPS client programs (lpstat, lp) and
// the pager that shows a listing on the screen.  Each is run without a
// shell, held to a time limit where no operator is at its keys, and what it
// said when it failed comes back as a text for the operator (code page
// 850).  Nothing is kept between calls.
#ifndef SPOOL_PRINT_SYSTEM_H_
#define SPOOL_PRINT_SYSTEM_H_

#include <string>

enum class QueueState {
  kListed,         // CUPS lists a printer or class of that name
  kNotListed,      // CUPS answers and has none of that name
  kNoPrintSystem,  // the CUPS client programs are not installed
  kNotAnswering,   // lpstat failed: no scheduler to talk to, or it refused
};

// Whether CUPS has the queue (names as CUPS compares them, without regard
// to case); detail says what lpstat said when it failed.
QueueState FindQueue(const std::string& queue, std::string& detail);

// Sends the data to the queue with "lp -d QUEUE -t TITLE" (names in UTF-8).
// True with the job's name in detail ("oficina-12", or empty when lp did
// not say); false when lp could not be run or refused the job, with why.
bool SendToQueue(const std::string& queue, const std::string& title, const std::string& data,
                 std::string& detail);

// Shows the UTF-8 text through the pager (pagerWords: the program and its
// options, UTF-8; a blank one means "less -S") on the terminal the spool was
// given.  False when it could not be run or ended in failure, with why in
// detail.
bool ShowInPager(const std::string& pagerWords, const std::string& text, std::string& detail);

#endif  // SPOOL_PRINT_SYSTEM_H_
