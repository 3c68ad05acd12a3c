/*
 * Checks the print file writer: OpenPrintFile starts vuzovara.tmp in session.workDir with a DEVICE
 * line, the page, control, text and justify calls each add one CRLF command line, and
 * ClosePrintFile returns zero or the error met since the open. printState follows the column and
 * the lines on the page as text is added. An open that fails is reported again at the close, and a
 * failed write leaves the previous print file as it was.
 */
#include "printing/print_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "platform/work_file.h"
#include "session/session.h"
#include "support/program_state.h"
#include "support/test_host.h"

namespace {

class PrintFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session.workDir = work_.suiteDir();
  }
  std::string Written() const { return ReadFileBytes(work_.File("vuzovara.tmp")); }

  ScopedProgramState programState_;
  ScopedHost host_;
  TempDir work_;
};

// PrintText writes the column, the text and the line advance; the column moves past the text (1
// plus 3 gives 4), an advance resets it to 0, and each advanced line counts on the page, so an
// advance of 2 takes the count from 1 to 3.
TEST_F(PrintFileTest, WritesCommandsAndKeepsThePosition) {
  ASSERT_EQ(OpenPrintFile("LPT1"), 0);
  NewPrintPage(66);
  PrintControl("@e");
  PrintText(1, "ABC", 0);
  EXPECT_EQ(printState.printColumn, 4);
  PrintText(5, "D\tE\x7F\xFF\x01", 1);  // unprintable characters become spaces
  EXPECT_EQ(printState.printColumn, 0);
  EXPECT_EQ(printState.linesOnPage, 1);
  PrintText(0, "x", 0);  // column 0 continues where the line is
  PrintText(0, "yz", 0);
  EXPECT_EQ(printState.printColumn, 3);
  // A negative column is written as given, and this high byte passes unchanged, unlike the 0xFF on
  // the earlier line.
  PrintText(-3, "\x85", 2);
  EXPECT_EQ(printState.linesOnPage, 3);
  EXPECT_EQ(ClosePrintFile(), 0);
  EXPECT_EQ(Written(),
            "DEVICELPT1\r\n"
            "PAGE 66 \r\n"
            "*@e\r\n"
            " 1 ,ABC, 0 \r\n"
            " 5 ,D E   , 1 \r\n"
            " 0 ,x, 0 \r\n"
            " 0 ,yz, 0 \r\n"
            "-3 ,\x85, 2 \r\n");
}

// With a page of two lines, the third PrintText first writes another PAGE line and starts the
// count again; the advance of 0 leaves it at 0.
TEST_F(PrintFileTest, FullPageStartsANewOne) {
  ASSERT_EQ(OpenPrintFile(""), 0);
  NewPrintPage(2);
  PrintText(1, "a", 1);
  PrintText(1, "b", 1);
  EXPECT_EQ(printState.linesOnPage, 2);
  PrintText(1, "c", 0);
  EXPECT_EQ(printState.linesOnPage, 0);
  EXPECT_EQ(ClosePrintFile(), 0);
  EXPECT_EQ(Written(), "DEVICE\r\nPAGE 2 \r\n 1 ,a, 1 \r\n 1 ,b, 1 \r\nPAGE 2 \r\n 1 ,c, 0 \r\n");
}

TEST_F(PrintFileTest, OpeningEmptiesAnOldFile) {
  WriteFileBytes(work_.File("vuzovara.tmp"), std::string(100000, 'x'));
  ASSERT_EQ(OpenPrintFile("PRN"), 0);
  EXPECT_EQ(ClosePrintFile(), 0);
  EXPECT_EQ(Written(), "DEVICEPRN\r\n");
}

// Only the first non-blank letter counts, in either case: C, D or R, A or B, and anything else
// gives E. N takes the digits after it without their sign (0 when none) and the text up to a
// second backslash, or the rest when none closes it.
TEST_F(PrintFileTest, JustifyModesAreWrittenInNormalForm) {
  struct Case {
    const char* mode;
    const char* normal;
  } cases[] = {
      {"C", "C"},
      {"  c", "C"},
      {"D", "D"},
      {"right", "D"},
      {"R", "D"},
      {"a", "A"},
      {"B", "A"},
      {"x", "E"},
      {"", "E"},
      {"   ", "E"},
      {"e", "E"},
      {"N5 \\ab\\", "N 5 \\ab\\"},
      {"n-12\\x\\y\\", "N 12 \\x\\"},
      {"N", "N 0 "},
      {" N 7 \\Ab c\\ ", "N 7 \\Ab c\\"},
      {"Nx\\open", "N 0 \\open"},
  };
  ASSERT_EQ(OpenPrintFile(""), 0);
  std::string expected = "DEVICE\r\n";
  for (const Case& c : cases) {
    std::string mode = c.mode;
    // SetPrintJustify rewrites its argument into the normal form, which is also what goes after
    // JUS.
    SetPrintJustify(mode);
    EXPECT_EQ(mode, c.normal) << "mode \"" << c.mode << "\"";
    expected += std::string("JUS") + c.normal + "\r\n";
  }
  EXPECT_EQ(ClosePrintFile(), 0);
  EXPECT_EQ(Written(), expected);
}

// A page of 32767 lines never breaks in 5000 lines; comparing with == keeps a failure from
// printing some 480 KB of text.
TEST_F(PrintFileTest, LongListingIsWrittenWhole) {
  ASSERT_EQ(OpenPrintFile(""), 0);
  NewPrintPage(32767);
  std::string expected = "DEVICE\r\nPAGE 32767 \r\n";
  for (int i = 0; i < 5000; ++i) {
    const std::string text = std::to_string(i) + std::string(90, 'z');
    PrintText(1, text, 1);
    expected += " 1 ," + text + ", 1 \r\n";
  }
  EXPECT_EQ(ClosePrintFile(), 0);
  EXPECT_TRUE(Written() == expected);
}

// The missing directory is not created, and the calls between open and close still return without
// writing.
TEST_F(PrintFileTest, FileThatCannotBeCreatedIsReportedAtOpenAndClose) {
  session.workDir = work_.suiteDir() + "missing\\";
  EXPECT_NE(OpenPrintFile("LPT1"), 0);
  NewPrintPage(66);
  PrintText(1, "ABC", 1);
  EXPECT_NE(ClosePrintFile(), 0);
  EXPECT_FALSE(FileExists(work_.File("missing")));
}

// A planted link is refused; a failure at any call of the writer, once or
// from then on, is reported at the close and leaves the old print file whole
// and no temporary beside it.
TEST_F(PrintFileTest, AFailingWriteLeavesTheOldPrintFile) {
  const std::string path = work_.File("vuzovara.tmp");
  // A symbolic link at the print file's name is refused at the open and reported again at the
  // close.
  std::filesystem::create_symlink("/dev/full", path);
  EXPECT_EQ(OpenPrintFile("LPT1"), kRefusedSymbolicLink);
  EXPECT_EQ(ClosePrintFile(), kRefusedSymbolicLink);
  std::filesystem::remove(path);

  auto print = [] {
    OpenPrintFile("LPT1");
    NewPrintPage(66);
    for (int i = 0; i < 2000; ++i) PrintText(1, std::string(80, 'x'), 1);  // several pieces
    return ClosePrintFile();
  };
  WriteFileBytes(path, "old listing");
  // A clean run counts the file calls in the work directory, so each of them can then be made to
  // fail in turn.
  host_.files.Watch(work_.path());
  ASSERT_EQ(print(), 0);
  const std::string complete = ReadFileBytes(path);
  const long calls = host_.files.calls();
  for (int error : {ENOSPC, EIO}) {
    for (bool persistent : {false, true}) {
      for (long n = 1; n <= calls; ++n) {
        const std::string what = "call " + std::to_string(n) + " of " + std::to_string(calls);
        WriteFileBytes(path, "old listing");
        host_.files.FailAt(n, error, persistent);
        const int status = print();
        // Healed before the checks so that reading the files back does not fail too.
        host_.files.Heal();
        EXPECT_EQ(status, error) << what;
        EXPECT_EQ(ReadFileBytes(path), "old listing") << what;
        RemoveTemporaries();
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(work_.path()),
                                std::filesystem::directory_iterator{}),
                  1)
            << what;
      }
    }
  }
}

}  // namespace
