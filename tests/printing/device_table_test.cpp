// The device table and print settings of Orvo.ini.
#include "printing/device_table.h"

#include <gtest/gtest.h>

#include "support/test_host.h"

namespace {

// RouteDevice looks a name up in [Dispositius] only, so LPT1 under [Usuari] is not used. It
// ignores case and surrounding spaces. An entry of PDF, Pantalla or text picks that destination;
// any other entry names a queue, and a following word "text" sets textToQueue.
TEST(DeviceTable, DevicesAreRoutedByTheTableElseByTheirOwnName) {
  TempDir dir;
  WriteFileBytes(dir.File("Orvo.ini"),
                 "[Usuari]\r\nLPT1=oficina\r\n"
                 "[Dispositius]\r\nLPT1=PDF\r\nlpt2=oficina\r\nPRN=Pantalla\r\n"
                 "TIQUETS= caixa  text \r\nCOM1=text\r\nBUIT=\r\n");
  // An unlisted name, or one with an empty entry, is routed by the name itself, so keywords used
  // as names still route.
  const struct {
    const char* device;
    Destination destination;
    const char* queue;
    bool text;
  } rows[] = {
      {"LPT1", Destination::kPdf, "", false},
      {" LPT2 ", Destination::kQueue, "oficina", false},  // names without regard to case
      {"prn", Destination::kScreen, "", false},
      {"TIQUETS", Destination::kQueue, "caixa", true},
      {"COM1", Destination::kTextFile, "", false},
      {"BUIT", Destination::kUnlisted, "BUIT", false},  // an empty entry names nothing
      {"pdf", Destination::kPdf, "", false},            // the keywords as names
      {"PANTALLA", Destination::kScreen, "", false},
      {"laser 2", Destination::kUnlisted, "laser 2", false},
      {"", Destination::kUnlisted, "", false},
  };
  for (const auto& row : rows) {
    const DeviceRoute route = RouteDevice(dir.suiteDir(), row.device);
    EXPECT_EQ(route.destination, row.destination) << row.device;
    EXPECT_EQ(route.queue, row.queue) << row.device;
    EXPECT_EQ(route.textToQueue, row.text) << row.device;
  }
}

// ReadPrintSettings reads [Impressio]. Paper of Letter or carta gives Letter, and anything else
// A4.
TEST(DeviceTable, PrintSettingsHaveSoundDefaults) {
  TempDir dir;
  // TempsMaxim must be a whole number from 1 to 86400 seconds; 0, -5, 86401 and "12 minutes" all
  // fall back to 600.
  const struct {
    const char* section;
    PaperSize paper;
    int seconds;
  } rows[] = {
      {"", PaperSize::kA4, 600},
      {"Paper=Letter\r\nTempsMaxim=45\r\n", PaperSize::kLetter, 45},
      {"Paper=carta\r\nTempsMaxim=0\r\n", PaperSize::kLetter, 600},  // no limit is no choice
      {"Paper=A5\r\nTempsMaxim=-5\r\n", PaperSize::kA4, 600},
      {"TempsMaxim=86400\r\n", PaperSize::kA4, 86400},
      {"TempsMaxim=86401\r\n", PaperSize::kA4, 600},
      {"TempsMaxim=12 minutes\r\n", PaperSize::kA4, 600},
  };
  for (const auto& row : rows) {
    WriteFileBytes(dir.File("Orvo.ini"), std::string("[Impressio]\r\n") + row.section);
    const PrintSettings settings = ReadPrintSettings(dir.suiteDir());
    EXPECT_EQ(settings.paper, row.paper) << row.section;
    EXPECT_EQ(settings.timeLimitSeconds, row.seconds) << row.section;
  }
}

}  // namespace
