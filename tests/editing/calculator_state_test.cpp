#include "editing/calculator_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <sstream>
#include <vector>

#include "platform/key_codes.h"

namespace {

// Keys as typed: each byte one key ("\r" Enter, "\b" Backspace, "\x1b" Esc).
struct Typed {
  CalculatorState state;
  CalculatorOutcome outcome = CalculatorOutcome::kGoOn;

  explicit Typed(const std::string& keys) {
    for (char key : keys) outcome = PressCalculatorKey(state, static_cast<unsigned char>(key));
  }

  // The newest tape lines, oldest first, as "value op".
  std::vector<std::string> Tape(std::size_t count) const {
    std::vector<std::string> lines;
    for (std::size_t k = kTapeLines - count; k < kTapeLines; ++k) {
      std::ostringstream text;
      text << std::setprecision(15) << state.tape[k].value << ' ' << state.tape[k].op;
      lines.push_back(text.str());
    }
    return lines;
  }
};

TEST(CalculatorKeys, ScriptsGiveTheirEntryTotalTapeAndText) {
  struct Case {
    const char* keys;
    double entry;
    double total;
    std::vector<std::string> tape;  // the newest lines
    const char* accepted;           // what F types
  };
  const Case cases[] = {
      {"100+50-30\r", 120, 120, {"100 +", "50 -", "30 =", "120  "}, "12000"},
      {"200+10%", 20, 200, {"200 +", "10 %"}, "2000"},
      {"200+10%=", 220, 220, {"10 %", "20 =", "220  "}, "22000"},
      {"50%", 0.5, 0, {"50 %"}, "50"},
      {"1/8=R", 0.12, 0.12, {"8 =", "0.125  ", "0.12 R"}, "12"},
      {"3/8=R", 0.38, 0.38, {"0.375  ", "0.38 R"}, "38"},
      {"2.3456R", 2.35, 2.35, {"2.35 R"}, "235"},
      {"12.34", 12.34, 0, {}, "1234"},
      {"7", 7, 0, {}, "700"},
      {"12.5T=", -12.5, -12.5, {"-12.5 =", "-12.5  "}, "1250"},
      {"1.234", 1.234, 0, {}, "123.4"},
      // C while typing abandons the entry and shows the last total again.
      {"100+50C", 100, 100, {"100 +"}, "10000"},
      // An operator again without a number applies it to the value shown.
      {"100++", 200, 200, {"100 +", "100 +"}, "20000"},
      {"2*3=", 6, 6, {"2 *", "3 =", "6  "}, "600"},
      {"10/4=", 2.5, 2.5, {"2.5  "}, "250"},
      // The entry is tidied to what was meant, not what binary floating
      // point makes of it.
      {"1.1+2.2=", 3.3, 3.3, {"3.3  "}, "330"},
      {"1/3=", 0.333333333333333, 1.0 / 3, {"0.333333333333333  "}, "33.3333333333333"},
      // Enter with nothing typed does nothing.
      {"5+\r", 5, 5, {"5 +"}, "500"},
      {"..5", 0.5, 0, {}, "50"},
      {"12.\b", 12, 0, {}, "1200"},
      {"12.\b\b", 1, 0, {}, "100"},
      {"12.34\b", 12.3, 0, {}, "1230"},
      // Letters count in either case.
      {"2.3456r", 2.35, 2.35, {"2.35 R"}, "235"},
      {"3t", -3, 0, {}, "300"},
  };
  for (const Case& c : cases) {
    const Typed run(c.keys);
    EXPECT_DOUBLE_EQ(run.state.entry, c.entry) << c.keys;
    EXPECT_DOUBLE_EQ(run.state.total, c.total) << c.keys;
    EXPECT_EQ(run.Tape(std::size(c.tape)), c.tape) << c.keys;
    EXPECT_EQ(AcceptedText(run.state), c.accepted) << c.keys;
  }
}

TEST(CalculatorKeys, FixedFaultsOfTheAddingMachine) {
  struct Case {
    const char* name;
    const char* keys;
    double entry;
    const char* accepted;
  };
  const Case cases[] = {
      // Clearing everything also forgets the pending operator: a "-" left
      // pending made 5 + 3 = give -2.
      {"clear forgets the pending operator", "10-C5+3=", 8, "800"},
      // Digits typed after T go on the negative number: -53, not -47.
      {"digits after a change of sign", "5T3", -53, "5300"},
      {"decimals after a change of sign", "1.5T2", -1.52, "152"},
      // 0.29 * 100 is 28.999... in binary: Backspace keeps 0.29.
      {"backspace keeps the typed decimals", "0.290\b", 0.29, "29"},
      // Negative amounts round to the nearest cent too.
      {"R on a negative amount", "0-12.346=R", -12.35, "1235"},
      {"R on a negative half cent", "0-0.125=R", -0.12, "12"},
      // A negative result keeps 15 significant digits, as a positive one.
      {"negative result tidied", "0-100=/3=", -33.3333333333333, "3333.33333333333"},
  };
  for (const Case& c : cases) {
    const Typed run(c.keys);
    EXPECT_DOUBLE_EQ(run.state.entry, c.entry) << c.name;
    EXPECT_EQ(AcceptedText(run.state), c.accepted) << c.name;
  }
}

TEST(CalculatorKeys, ClearTwiceClearsThenHidesTheTapeWhichStaysInMemory) {
  Typed run("100+50=");
  EXPECT_EQ(run.state.firstTapeRow, kNoTapeRow - 3);
  PressCalculatorKey(run.state, 'C');
  EXPECT_EQ(run.state.entry, 0);
  EXPECT_EQ(run.state.total, 0);
  EXPECT_TRUE(run.state.cleared);
  EXPECT_EQ(run.state.firstTapeRow, kNoTapeRow - 3);  // still shown
  PressCalculatorKey(run.state, 'C');
  EXPECT_EQ(run.state.firstTapeRow, kNoTapeRow);
  EXPECT_EQ(run.Tape(1), std::vector<std::string>{"150  "});
  // The next line shows alone.
  PressCalculatorKey(run.state, '7');
  PressCalculatorKey(run.state, '+');
  EXPECT_EQ(run.state.firstTapeRow, kNoTapeRow - 1);
}

TEST(CalculatorKeys, BackspaceToZeroEndsTyping) {
  Typed run("5\b");
  EXPECT_EQ(run.state.entry, 0);
  EXPECT_FALSE(run.state.typing);
  // So the next digit starts a new number, and F gives the total.
  EXPECT_EQ(AcceptedText(run.state), "0");
}

TEST(CalculatorKeys, TapeKeepsTheLast22LinesAndShowsAtMost22) {
  std::string keys;
  for (int i = 1; i <= 30; ++i) keys += std::to_string(i) + "+";
  const Typed run(keys);
  EXPECT_EQ(run.state.firstTapeRow, 1);
  EXPECT_EQ(run.state.tape.front().value, 9);
  EXPECT_EQ(run.state.tape.back().value, 30);
  EXPECT_DOUBLE_EQ(run.state.total, 465);
}

TEST(CalculatorKeys, StripSlidesAndWrapsAtBothEdges) {
  CalculatorState state;
  const struct {
    int key;
    int left;
  } steps[] = {{kKeyLeft, 55},    {kKeyRight, 1},     {kKeyRight, 2},
               {kKeyCtrlLeft, 1}, {kKeyCtrlLeft, 55}, {kKeyCtrlRight, 1}};
  for (const auto& step : steps) {
    SCOPED_TRACE(testing::Message() << "key 0x" << std::hex << step.key);
    EXPECT_EQ(PressCalculatorKey(state, step.key), CalculatorOutcome::kGoOn);
    EXPECT_EQ(state.windowLeft, step.left);
  }
}

TEST(CalculatorKeys, FAltFAndEscEndTheCalculatorOtherKeysAreIgnored) {
  CalculatorState state;
  EXPECT_EQ(PressCalculatorKey(state, 'f'), CalculatorOutcome::kAccept);
  EXPECT_EQ(PressCalculatorKey(state, kKeyAltF), CalculatorOutcome::kAccept);
  EXPECT_EQ(state.lastKey, std::string("\0!", 2));
  EXPECT_EQ(PressCalculatorKey(state, kKeyEsc), CalculatorOutcome::kLeave);
  PressCalculatorKey(state, '4');
  const CalculatorState before = state;
  for (int key : {int{'x'}, int{kKeyAltX}, int{kKeyF1}, int{kKeyUp}, 2629 /* a click */}) {
    EXPECT_EQ(PressCalculatorKey(state, key), CalculatorOutcome::kGoOn);
    CalculatorState expected = before;
    expected.lastKey = state.lastKey;
    EXPECT_EQ(state, expected) << key;
  }
}

TEST(CalculatorKeys, DivisionByZeroTypesNothing) {
  const Typed run("1/0=");
  EXPECT_TRUE(std::isinf(run.state.total));
  EXPECT_EQ(AcceptedText(run.state), "");
}

TEST(CalculatorKeys, HundredthsText) {
  const struct {
    double value;
    int decimals;
    const char* text;
  } cases[] = {
      {12.5, 1, "1250"}, {0.05, 2, "5"},     {1.234, 3, "123.4"},
      {0, 0, "0"},       {-12.5, 1, "1250"}, {1.15, 2, "115"},
      {0.001, 3, ".1"},  {0.0001, 4, ".01"}, {1e20, 0, "10000000000000000000000"},
      {NAN, 0, ""},      {1e308, 2, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HundredthsText(c.value, c.decimals), c.text) << c.value << " " << c.decimals;
  }
}

TEST(CalculatorKeys, AmountMaskGivesFewerIntegerPositionsToMoreDecimals) {
  EXPECT_EQ(AmountMask(false, 0), "-Z,ZZZ,ZZZ,ZZZ,ZZZ,ZZ9");
  EXPECT_EQ(AmountMask(true, 0), "-,ZZZ,ZZZ,ZZZ,ZZZ,ZZ9.");
  EXPECT_EQ(AmountMask(true, 2), "-ZZ,ZZZ,ZZZ,ZZZ,ZZ9.99");
  EXPECT_EQ(AmountMask(true, 25), "-" + std::string(21, '9'));
}

TEST(CalculatorKeys, DecimalsTypedBeyondTheLimitAreIgnored) {
  const Typed run("0." + std::string(kMaxDecimals + 10, '0') + "\b");
  EXPECT_EQ(run.state.decimals, kMaxDecimals - 1);
  EXPECT_EQ(run.state.entry, 0);
}

}  // namespace
