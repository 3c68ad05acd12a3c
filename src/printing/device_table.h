// Where listings go: the installation's print settings and its device table,
// both in "Orvo.ini" of the root directory, read by the program (to know
// whether the spool needs the terminal, and how long it may take) and by the
// spool (to render and send the listing).
//
//   [Impressio]
//   Paper=A4          the PDF's page size: A4 (the default) or Letter
//   TempsMaxim=600    seconds a print may take before it is stopped
//   [Dispositius]
//   LPT1=PDF          a device name of the terminals = where it prints:
//   LPT2=oficina        PDF       vuzovara.pdf in the work directory
//   PRN=PANTALLA        PANTALLA  the screen, through a pager
//   TIQUETS=caixa TEXT  TEXT      vuzovara.txt in the work directory
//                       QUEUE     the CUPS queue QUEUE, as PDF; QUEUE TEXT
//                                 sends it the text pages instead
//
// A device the table does not name is taken as its own destination: "PDF",
// "PANTALLA" and "TEXT" as above, any other name as a CUPS queue when the
// print system lists one of that name, else the text file.  Names and
// keywords compare without regard to case.  Nothing is kept between calls.
#ifndef PRINTING_DEVICE_TABLE_H_
#define PRINTING_DEVICE_TABLE_H_

#include <string>

enum class PaperSize { kA4, kLetter };

struct PrintSettings {
  PaperSize paper = PaperSize::kA4;
  int timeLimitSeconds = 600;  // always above 0: no print is waited for without end
};

// The print settings of the installation at rootDir (a suite directory
// text ending in "\" or empty); missing or unusable values give the
// defaults.
PrintSettings ReadPrintSettings(const std::string& rootDir);

enum class Destination {
  kQueue,     // the CUPS queue named
  kPdf,       // vuzovara.pdf
  kScreen,    // the pager
  kTextFile,  // vuzovara.txt
  kUnlisted,  // not in the table: a queue of the device's name if there is one, else the text file
};

struct DeviceRoute {
  Destination destination = Destination::kUnlisted;
  std::string queue;         // kQueue and kUnlisted: the queue's name (code page 850)
  bool textToQueue = false;  // kQueue: send the text pages, not the PDF
};

// Where the device (as the print file names it) prints at the installation
// at rootDir.
DeviceRoute RouteDevice(const std::string& rootDir, const std::string& device);

#endif  // PRINTING_DEVICE_TABLE_H_
