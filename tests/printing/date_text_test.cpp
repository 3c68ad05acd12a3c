/*
 * Tests DateText, which writes a packed date in one of several styles for the session's language,
 * with the elements string choosing which of day, month and year appear. The fixture sets the
 * separator and order in dateTextSettings before each test, and Check sets session.language for
 * each case before comparing. Style -1 is year-month-day with hyphens, style 0 is numbers, style 1
 * uses a short month name, and styles 2 and 3 use words. The last test clears the settings so that
 * DateText reads them from Orvo.ini, and then shows they are kept for the run.
 */
#include "printing/date_text.h"

#include <gtest/gtest.h>

#include "session/session.h"
#include "support/program_state.h"
#include "support/test_host.h"

namespace {

// Dates are built by PackDigits from year, month and day digits; UnpackDigits turns them back for
// failure messages.
const std::string kMarch5 = PackDigits("20240305");
const std::string kApril5 = PackDigits("20240405");

class DateTextTest : public ::testing::Test {
 protected:
  // Because the settings are already set, the fixture's tests do not depend on any Orvo.ini,
  // unlike the last test, which clears them.
  void SetUp() override { dateTextSettings = {'/', "DMA"}; }

  ScopedProgramState programState_;

  struct Case {
    const char* language;
    std::string date;
    int style;
    const char* elements;
    std::string expected;
  };
  // The language comes from the session, not from DateText's arguments, so each case sets it
  // first.
  void Check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      session.language = c.language;
      EXPECT_EQ(DateText(c.date, c.style, c.elements), c.expected)
          << c.language << " " << UnpackDigits(c.date) << " style " << c.style << " \""
          << c.elements << "\"";
    }
  }
};

TEST_F(DateTextTest, EveryStyleInEveryLanguage) {
  // Styles 0 and 1 pad to the full width of the requested elements: in style 0, "dma" is day 2,
  // month 2 and year 4 plus two separators, so 10 characters ("5/3/2024" gets two spaces), and
  // "ma" is 7. Style 1 gives 11, because the month takes 3. Style -1 ignores the elements.
  Check({
      {"CAT", kMarch5, -1, "dma", "2024-03-05"},
      {"SPA", kMarch5, -1, "", "2024-03-05"},
      {"CAT", kMarch5, 0, "dma", "5/3/2024  "},
      {"OCI", kMarch5, 0, "dma", "5/3/2024  "},
      {"CAT", kMarch5, 1, "dma", "5/mar/2024 "},
      {"CAT", kMarch5, 2, "dma", "5 de mar\x87 del 2024"},
      {"CAT", kMarch5, 2, "m", "mar\x87"},
      {"CAT", kMarch5, 2, "dm", "5 de mar\x87"},
      {"CAT", kMarch5, 2, "MAD", "5 de mar\x87 del 2024"},  // the letters' own order is not used
      {"SPA", kMarch5, 2, "dma", "5 de marzo de 2024"},
      {"GLG", kMarch5, 2, "dma", "5 de mar\x87o do 2024"},
      {"OCI", kMarch5, 2, "dma", "5 de mar\x87 deth 2024"},
      {"CAT", kApril5, 2, "dma", "5 d'abril del 2024"},
      {"OCI", kApril5, 2, "dma", "5 d'abriu deth 2024"},
      {"SPA", kApril5, 2, "dma", "5 de abril de 2024"},
      {"GLG", kApril5, 2, "dma", "5 de abril do 2024"},
      {"XYZ", kApril5, 2, "dma", "5 d'abril del 2024"},  // any other language is Catalan
      {"SPA", kApril5, 1, "dma", "5/abr/2024 "},
      {"OCI", PackDigits("20240115"), 2, "dma", "15 de g\x8Ar deth 2024"},
      {"CAT", PackDigits("20241231"), 0, "dma", "31/12/2024"},
      {"CAT", PackDigits("20241231"), 1, "dma", "31/des/2024"},
      {"SPA", PackDigits("20240915"), 2, "m", "septiembre"},
      {"CAT", kMarch5, 3, "dma", "5 de mar\x87 del 2024"},
      {"CAT", kMarch5, 0, "ma", "3/2024 "},
      {"CAT", kMarch5, 0, "", ""},
  });
}

TEST_F(DateTextTest, TheZeroDate) {
  const std::string zero = PackDigits("00000000");
  // An all-zero date gives blanks of the style's width (10 for style 0, 11 for style 1), nothing
  // for style 2, and zeros for style -1.
  Check({
      {"CAT", zero, -1, "dma", "0000-00-00"},
      {"CAT", zero, 0, "dma", "          "},
      {"CAT", zero, 1, "dma", "           "},
      {"CAT", zero, 2, "dma", ""},
      {"CAT", PackDigits("20240005"), 0, "dma", "5/0/2024  "},  // only both zero is no date
  });
}

TEST_F(DateTextTest, TheInstallationsOrderAndSeparator) {
  // The order also rearranges the worded style, so year first puts 2024 before the month and the
  // day last.
  dateTextSettings = {'/', "AMD"};
  Check({
      {"CAT", kMarch5, 0, "dma", "2024/3/5  "},
      {"CAT", kMarch5, 2, "dma", "2024 de mar\x87 del 5"},
  });
  // With only "d" asked, the width is the day's 2.
  dateTextSettings = {'-', "MDA"};
  Check({
      {"CAT", kMarch5, 0, "dma", "3-5-2024  "},
      {"CAT", kMarch5, 0, "d", "5 "},
  });
}

// A month outside 1 to 12 is written as its number even in the named styles; an empty date is
// blank like the zero date.
TEST_F(DateTextTest, MonthsOutOfRangeAreWrittenAsNumbers) {
  Check({
      {"CAT", PackDigits("20241305"), 2, "dma", "5 de 13 del 2024"},
      {"CAT", PackDigits("20249905"), 1, "dma", "5/99/2024  "},
      {"CAT", "    ", 2, "dma", "32 de 32 del 3232"},
      {"CAT", "", 0, "dma", "          "},
  });
}

}  // namespace

// DatCaracter and DatOrdre come from [Usuari] in Orvo.ini under ZEKROOT. Only the separator's
// first character is used, and order letters beyond three are ignored. Lowercase order letters are
// accepted, and blank values or an empty file give '/' and DMA.
TEST(DateTextSettingsTest, ReadOnceFromTheInstallation) {
  ScopedProgramState programState;
  ScopedHost host;
  TempDir root;
  host.environment.values["ZEKROOT"] = root.suiteDir();
  session.language = "CAT";
  const std::string march5 = PackDigits("20240305");
  struct Case {
    const char* settings;
    const char* expected;
  } cases[] = {
      {"[Usuari]\r\nDatCaracter=-\r\nDatOrdre=AMD\r\n", "2024-3-5  "},
      {"[Usuari]\r\nDatCaracter=.x\r\nDatOrdre=MDAX\r\n", "3.5.2024  "},
      {"[Usuari]\r\nDatCaracter= \r\nDatOrdre= \r\n", "5/3/2024  "},  // blank: defaults
      {"[Usuari]\r\nDatOrdre=amd\r\n", "2024/3/5  "},
      {"[Usuari]\r\nDatOrdre=DM\r\n", "5/3       "},
      {"", "5/3/2024  "},
  };
  for (const Case& c : cases) {
    // Clearing the settings forces a fresh read for each case.
    dateTextSettings = {};
    WriteFileBytes(root.File("Orvo.ini"), c.settings);
    EXPECT_EQ(DateText(march5, 0, "dma"), c.expected) << c.settings;
    // Kept for the run: a later change of the file is not seen.
    WriteFileBytes(root.File("Orvo.ini"), "[Usuari]\r\nDatCaracter=#\r\nDatOrdre=ADM\r\n");
    EXPECT_EQ(DateText(march5, 0, "dma"), c.expected) << c.settings;
  }
}
