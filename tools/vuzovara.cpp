// vuzovara: the reference spool program for this host.  Reads the print file
// "vuzovara.tmp" from the session's work directory (ZEKTMP, else the current
// directory), lays its commands out on pages (spool/print_pages.h) and sends
// them where the installation's device table routes the print file's
// device (printing/device_table.h): a CUPS queue (as PDF, or as text), the
// PDF file "vuzovara.pdf", the screen through a pager, or the text file
// "vuzovara.txt", which is also where a listing goes when its destination
// fails.  Where the listing went is said on standard output, what went
// wrong on standard error, in the session's language (LOCALE\VUZOVARA.LNG);
// the exit status is 0 when the listing reached its destination whole.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/environment.h"
#include "platform/host.h"
#include "platform/paths.h"
#include "platform/termination.h"
#include "platform/work_file.h"
#include "printing/device_table.h"
#include "session/program.h"
#include "session/session.h"
#include "session/translation.h"
#include "spool/pdf_pages.h"
#include "spool/print_pages.h"
#include "spool/print_system.h"

namespace {

const char kUsage[] =
    "usage: vuzovara\n"
    "Prints the print file vuzovara.tmp of the work directory (ZEKTMP, else the\n"
    "current directory) where Orvo.ini's device table sends its device: a CUPS\n"
    "queue, vuzovara.pdf, the screen (PAGER, else less) or vuzovara.txt.\n";

// A message in the session's language: the Catalan text translated, then
// what it concerns and, in brackets, the detail.
std::string Message(const char* catalan, const std::string& subject,
                    const std::string& detail = "") {
  return Translate(catalan) + subject + (detail.empty() ? "" : " (" + detail + ")");
}

void Say(const std::string& text) { std::printf("%s\n", Cp850ToUtf8(text).c_str()); }
void Complain(const std::string& text) { std::fprintf(stderr, "%s\n", Cp850ToUtf8(text).c_str()); }

std::string Reason(int code) {
  const std::string reason = FileErrorReason(code);
  return reason.empty() ? Translate("ERROR DEL SISTEMA ") + std::to_string(code)
                        : Translate(reason);
}

// A work file of this user's beside the print file: written whole, 0600,
// never through a link.  Says where the listing is, or why not.
bool WriteListingFile(const char* name, const std::string& bytes) {
  const std::string path = HostPath(session.workDir + name);
  if (const FileError error = ReplaceFile(path, bytes)) {
    Complain(Message("NO ES POT ESCRIURE EL FITXER ", Utf8ToCp850(path), Reason(error.code)));
    return false;
  }
  Say(Message("EL LLISTAT \x90S AL FITXER ", Utf8ToCp850(path)));
  return true;
}

// The job's title: what the session's menu calls the program (Sessio.ini's
// Titol), else the spool's name.
std::string Title() {
  const std::size_t first = session.screenTitle.find_first_not_of(' ');
  if (first == std::string::npos) return "VUZOVARA";
  return Cp850ToUtf8(
      session.screenTitle.substr(first, session.screenTitle.find_last_not_of(' ') - first + 1));
}

bool MakePdf(const PrintJob& job, std::string& pdf) {
  std::string error;
  if (RenderPdf(job.pages, ReadPrintSettings(session.rootDir).paper, Title(), pdf, error))
    return true;
  Complain(Message("NO ES POT FER EL PDF DEL LLISTAT", "", Utf8ToCp850(error)));
  return false;
}

// The listing sent to a CUPS queue; false when it did not get there (the
// operator is told why).  A device that only happens to name no queue, with
// no table entry, is no failure: unlisted says so.
bool PrintOnQueue(const PrintJob& job, const DeviceRoute& route, bool& unlisted) {
  std::string detail;
  const std::string queue = Cp850ToUtf8(route.queue);
  const QueueState state = FindQueue(queue, detail);
  unlisted = route.destination == Destination::kUnlisted && state != QueueState::kListed;
  if (unlisted) return false;
  if (state == QueueState::kNoPrintSystem) {
    Complain(Message("NO HI HA SISTEMA D'IMPRESSIO: FALTA EL PROGRAMA ", "lp"));
    return false;
  }
  if (state == QueueState::kNotAnswering) {
    Complain(Message("EL SISTEMA D'IMPRESSIO NO RESPON", "", detail));
    return false;
  }
  if (state == QueueState::kNotListed) {
    Complain(Message("LA CUA D'IMPRESSIO NO EXISTEIX: ", route.queue));
    return false;
  }
  std::string data = TextPages(job.pages);
  if (!route.textToQueue && !MakePdf(job, data)) return false;
  if (!SendToQueue(queue, Title(), data, detail)) {
    Complain(Message("LA CUA D'IMPRESSIO HA REFUSAT EL TREBALL: ", route.queue, detail));
    return false;
  }
  Say(Message("EL LLISTAT S'HA ENVIAT A LA CUA D'IMPRESSIO ", route.queue, detail));
  return true;
}

bool ShowOnScreen(const PrintJob& job) {
  HostEnvironment environment;
  const std::string pager = environment.Get("PAGER");
  std::string detail;
  if (ShowInPager(Cp850ToUtf8(pager), TextPages(job.pages), detail)) return true;
  Complain(Message("EL PAGINADOR HA FALLAT: ", pager.empty() ? "less" : pager, detail));
  return false;
}

// Sends the listing where its device goes; when that fails, the text file
// keeps it.  Returns whether it reached where it was meant to.
bool Deliver(const PrintJob& job) {
  const DeviceRoute route = RouteDevice(session.rootDir, job.device);
  bool unlisted = false;
  bool delivered = false;
  std::string pdf;
  switch (route.destination) {
    case Destination::kPdf:
      delivered = MakePdf(job, pdf) && WriteListingFile("vuzovara.pdf", pdf);
      break;
    case Destination::kScreen:
      delivered = ShowOnScreen(job);
      break;
    case Destination::kTextFile:
      return WriteListingFile("vuzovara.txt", TextPages(job.pages));
    case Destination::kQueue:
    case Destination::kUnlisted:
      delivered = !route.queue.empty() && PrintOnQueue(job, route, unlisted);
      if (route.queue.empty()) unlisted = true;
      break;
  }
  if (delivered) return true;
  // A device that names nothing prints into the text file as a matter of
  // course; after a failure the text file keeps the listing, and the
  // failure still counts.
  return WriteListingFile("vuzovara.txt", TextPages(job.pages)) && unlisted;
}

int Spool() {
  // The print file is read as a work file of this user's: nothing planted
  // in its place is read.
  const std::string printPath = HostPath(session.workDir + "vuzovara.tmp");
  std::string bytes;
  if (const FileError error = ReadWorkFile(printPath, bytes)) {
    Complain(Message("NO ES POT LLEGIR EL FITXER D'IMPRESSIO ", Utf8ToCp850(printPath),
                     Reason(error.code)));
    return 1;
  }
  const PrintJob job = ReadPrintCommands(bytes);
  std::string bad;
  for (int number : job.badLines) bad += (bad.empty() ? "" : ", ") + std::to_string(number);
  if (!bad.empty())
    Complain(Message("LINIES DEL FITXER D'IMPRESSIO QUE NO S\xE0N ORDRES, OMESES: ", bad));
  const bool delivered = Deliver(job);
  return delivered && bad.empty() ? 0 : 1;
}

}  // namespace

// For builds under the leak checker: fontconfig keeps the font patterns that
// pango asked for in caches it frees only at FcFini, which pango gives no
// safe point to call; they live as long as the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

int main(int argc, char** argv) {
  if (argc > 1) {
    const bool help = std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0;
    std::fputs(kUsage, help ? stdout : stderr);
    return help ? 0 : 2;
  }
  std::signal(SIGPIPE, SIG_IGN);
  // Told to end, the spool ends with 128 + the signal's number and leaves no
  // half-written file behind (what it started is ended by RunProgram).
  InstallTerminationSignals();
  SetTerminationHandler([](int signal) {
    RemoveTemporaries();
    std::_Exit(128 + signal);
  });
  HostEnvironment environment;
  host().environment = &environment;
  EstablishSession();
  programName = "VUZOVARA";
  return Spool();
}
