/*
 * Checks FormatNumber, which lays a value into a mask: Z gives a digit or a blank for a leading
 * zero, 9 always gives a digit, * fills unused places, a comma and a period print as the thousands
 * and decimal separators held in numberSeparators, and a sign place takes the sign. A value too
 * wide drops its grouping, is cut on the right, or fills the mask with '!'. A cleared separator
 * pair is read once from the installation's Orvo.ini.
 */
#include "printing/number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "support/program_state.h"
#include "support/test_host.h"

namespace {

struct Case {
  const char* mask;
  double value;
  const char* expected;
};

class NumberFormatTest : public ::testing::Test {
 protected:
  // The first character of the pair is the decimal separator and the second the thousands
  // separator, so "Z,ZZ9.99" with 1234.567 gives "1.234'57".
  void SetUp() override { numberSeparators = {'\'', '.'}; }

  void Check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      EXPECT_EQ(FormatNumber(c.mask, c.value), c.expected) << c.mask << " " << c.value;
    }
  }

  ScopedProgramState programState_;
};

TEST_F(NumberFormatTest, MasksWithTheDefaultSeparators) {
  // Ties round to even (8.5 gives 8, 9.5 gives 10, 0.125 gives 0'12, 0.375 gives 0'38), a minus
  // that rounds away stays ("  -'00"), a value rounding to zero still shows one digit, and the
  // minus takes the place left of the first significant digit even over a forced zero ("0-42").
  Check({
      {"Z,ZZ9.99", 1234.567, "1.234'57"},
      {"Z,ZZ9.99", 123.45, "  123'45"},
      {"Z,ZZ9.99", 5, "    5'00"},
      {"Z,ZZ9.99", 0, "    0'00"},
      {"Z,ZZ9.99", -5, "   -5'00"},
      {"Z,ZZ9.99", -123.45, " -123'45"},
      {"ZZZ9", 42, "  42"},
      {"ZZZ9", 0, "   0"},
      {"ZZZ9", -42, " -42"},
      {"ZZZZ", 0, "    "},
      {"ZZZZ", 0.3, "   0"},
      {"ZZZ9", 8.5, "   8"},
      {"ZZZ9", 9.5, "  10"},
      {"ZZ9.99", 0.125, "  0'12"},
      {"ZZ9.99", 0.375, "  0'38"},
      {"ZZ9.99", -0.004, "  -'00"},
      {"ZZ9.99-", -3.5, "  3'50-"},
      {"ZZ9.99-", 3.5, "  3'50 "},
      {"+ZZZ9", 42, "+  42"},
      {"+ZZZ9", -42, "-  42"},
      {"ZZZ.ZZ", 0.5, "   '5 "},
      {"ZZZ.ZZ", 0, "      "},
      {"ZZ9.zz", 1, "  1   "},
      {"***,**9.99", 1234.5, "**1.234'50"},
      {"**,**9", 12, "****12"},
      {"***9.99", 0.5, "***0'50"},
      {"9999", 42, "0042"},
      {"9999", -42, "0-42"},
      {"9,999", 5, "0.005"},
      {"Z,ZZZ,ZZZ,ZZZ,ZZZ,ZZ9", 1234567, "            1.234.567"},
      {"Z,ZZZ,ZZZ,ZZZ,ZZZ,ZZ9", -1234567, "           -1.234.567"},
      {"Nr ZZ9 ok", 7, "Nr   7 ok"},  // other characters are copied
      {"", 5, ""},
  });
}

TEST_F(NumberFormatTest, NumbersThatDoNotFit) {
  // When the grouped form is too wide, the digits are written without thousands separators in the
  // mask's width and cut on the right; when even the whole digits and sign cannot fit, every place
  // becomes '!', as for infinity and NaN.
  Check({
      {"Z,ZZ9.99", -1234.5, "-1234'50"},  // the minus has no room
      {"Z,ZZ9.99", 12345.67, "12345'67"},
      {"Z,ZZ9.99", 1234567.89, "1234567'"},  // plain form cut
      {"Z,ZZ9.99", 123456789, "!!!!!!!!"},
      {"ZZZ9", 12345, "!!!!"},
      {"ZZZ9", 1e300, "!!!!"},
      {"ZZZ9", -1234, "!!!!"},  // four digits and a sign in four positions
      {"ZZZZZZ9", -123456, "-123456"},
      {"99", 100, "!!"},
      {"ZZ9.99", std::numeric_limits<double>::infinity(), "!!!!!!"},
      {"ZZ9.99", std::nan(""), "!!!!!!"},
  });
}

// A new pair takes effect on the very next call, and a blank is allowed as the thousands
// separator.
TEST_F(NumberFormatTest, ConfiguredSeparators) {
  numberSeparators = {',', '.'};
  Check({{"Z,ZZ9.99", 1234.567, "1.234,57"}});
  numberSeparators = {'.', ' '};
  Check({{"Z,ZZZ,ZZ9.99", 1234567.891, "1 234 567.89"}, {"Z,ZZ9.99", 12.5, "   12.50"}});
}

}  // namespace

// Only the first character of DecCaracter and MilCaracter under [Usuari] is taken, and a blank or
// absent value keeps that separator's default: the second case gives a period for both.
TEST(NumberSeparatorsTest, ReadOnceFromTheInstallation) {
  ScopedProgramState programState;
  ScopedHost host;
  TempDir root;
  host.environment.values["ZEKROOT"] = root.suiteDir();
  struct Case {
    const char* settings;
    const char* expected;
  } cases[] = {
      {"[Usuari]\r\nDecCaracter=,\r\nMilCaracter=.\r\n", "1.234,57"},
      {"[Usuari]\r\nDecCaracter=.x\r\nMilCaracter= \r\n", "1.234.57"},  // blank: default
      {"[Usuari]\r\nMilCaracter=_\r\n", "1_234'57"},
      {"", "1.234'57"},
  };
  for (const Case& c : cases) {
    // A cleared pair makes the next FormatNumber read Orvo.ini again.
    numberSeparators = {};
    WriteFileBytes(root.File("Orvo.ini"), c.settings);
    EXPECT_EQ(FormatNumber("Z,ZZ9.99", 1234.567), c.expected) << c.settings;
    // Kept for the run: a later change of the file is not seen.
    WriteFileBytes(root.File("Orvo.ini"), "[Usuari]\r\nDecCaracter=#\r\nMilCaracter=#\r\n");
    EXPECT_EQ(FormatNumber("Z,ZZ9.99", 1234.567), c.expected) << c.settings;
  }
}
