#include "printing/listing.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "platform/termination.h"
#include "printing/number_format.h"
#include "printing/print_file.h"
#include "screen/text_utils.h"
#include "session/ini_file.h"
#include "session/session.h"
#include "session/translation.h"
#include "storage/reading_stopped.h"
#include "storage/record_layer.h"

std::string companyName;

namespace {

constexpr std::int16_t kPageLength = 66;
constexpr int kLastLineBeforeHeading = 60;  // more lines complete: a new page
constexpr int kLastColumnOnLine = 65;       // a description past it ends the line
constexpr int kGapAfterConcept = 4;
constexpr std::int16_t kPageNumberColumn = 85;
constexpr int kTitleWidth = 96;
constexpr int kRuleLength = 95;
constexpr std::size_t kCodeLength = 2;
constexpr std::size_t kDescriptionLength = 25;
constexpr std::size_t kConceptLength = kCodeLength + kDescriptionLength;

std::int16_t NextColumn() { return static_cast<std::int16_t>(printState.printColumn + 1); }

// A code and its description (or the captions over them) after the previous
// one on the line; the third of a line ends it.
void PrintPair(std::string_view code, std::string_view description) {
  PrintText(NextColumn(), code, 0);
  PrintText(NextColumn(), description, printState.printColumn > kLastColumnOnLine ? 1 : 0);
  if (printState.printColumn > 0) printState.printColumn += kGapAfterConcept;
}

void PrintPageHeading(int pageNumber) {
  NewPrintPage(kPageLength);
  PrintControl("@e");
  PrintText(1, companyName, 0);
  std::string justify = "D";
  SetPrintJustify(justify);
  PrintText(kPageNumberColumn, Translate("P\xB7GINA ") + FormatNumber("ZZZ9", pageNumber), 2);
  const std::string title = Translate("TAULA DE CONCEPTES DE DESPESA");
  PrintText(CenterOffset(title, kTitleWidth), title, 2);
  // The caption stands over a 25-character description whatever the length
  // of its translation.
  std::string caption = Translate("DESCRIPCI\xE0");
  caption.resize(std::max(caption.size(), kDescriptionLength), ' ');
  for (int column = 0; column < 3; ++column) PrintPair("C.", caption);
  PrintText(1, std::string(kRuleLength, '-'), 1);
}

// One record of the concepts file, its fields printed as they stand.  The
// record area is the file's record length; an area cut shorter prints its
// fields padded with blanks.
void PrintConcept(std::string_view record) {
  if (record.size() < kConceptLength) {
    std::string padded(record);
    padded.resize(kConceptLength, ' ');
    PrintConcept(padded);
    return;
  }
  PrintPair(record.substr(0, kCodeLength), record.substr(kCodeLength, kDescriptionLength));
}

}  // namespace

void LoadCompanyName() {
  companyName = ReadIniValue(session.rootDir + "Orvo.ini", "Usuari", "Empresa").substr(0, 35);
}

int ListExpenseConcepts(const std::string& record) {
  int pageNumber = 0;
  int status = ReadByKey(kConceptsFile, 0, "", 1);
  while (status == 0) {
    if (pageNumber == 0 || printState.linesOnPage > kLastLineBeforeHeading) {
      PrintPageHeading(++pageNumber);
    }
    PrintConcept(record);
    // A long listing is long work: a termination signal ends it here.
    EndIfTerminated();
    status = StepRecords(kConceptsFile, 1);
  }
  // An empty table is listed as its heading page: the operator asked for the
  // listing, and a page that shows the table has no concepts says so, dated
  // and named like any other listing, where a print file without a page
  // would give the spool nothing to print and the operator no word.
  if (pageNumber == 0 && ReachedTheEnd(status)) PrintPageHeading(++pageNumber);
  return status;
}
