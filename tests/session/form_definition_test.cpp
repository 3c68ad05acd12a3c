/*
 * Tests for loading a form definition. Each test writes bytes as FORMS/EXPCODES.ZPN under a
 * scratch installation root, loads them through the fixture's Load, and compares the global
 * formDefinition, flattened to text by Describe, with an expected model. The header line gives the
 * block count and the room for fields. Each block line gives exit keys, field count, next block
 * and window, and is followed by that block's field rows. A browse count and the browse rows come
 * last. The cases cover layouts that must give one model, defaults for short files, rejected files
 * that must leave no model, a cut at every byte, and translation at load.
 */
#include "session/form_definition.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <sstream>

#include "session/program.h"
#include "session/session.h"
#include "support/program_state.h"
#include "support/test_host.h"

namespace {

// The model as text, one line per block, field and browse definition.
std::string Describe(const FormDefinition& form) {
  std::ostringstream out;
  // Blocks and browses share this printer, which writes the window as top,left,bottom,right.
  auto window = [&out](const FormWindow& w) {
    out << " win=" << w.top << "," << w.left << "," << w.bottom << "," << w.right;
  };
  out << "N=" << form.blockCount << " M=" << form.maxFields << " P=" << form.browseCount << "\n";
  for (const FormBlock& b : form.blocks) {
    out << "B keys=[" << b.exitKeys << "] K=" << b.fieldCount << " next=" << b.nextBlock;
    window(b.window);
    out << "\n";
    for (const FormField& f : b.fields) {
      // The value sits between brackets so that the blank filling stays visible: a field of length
      // 2 shows as "[  ]".
      out << " F " << f.row << "," << f.column << " [" << f.label << "] len=" << f.length
          << " lw=" << f.lineWidth << " ext=" << f.extraWidth << " fl=" << f.flags
          << " rule=" << f.ruleCode << " br=" << f.browseList << " ch=[" << f.choiceList
          << "] val=[" << f.value << "]\n";
    }
  }
  for (const BrowseDefinition& r : form.browses) {
    out << "R file=" << r.recordFile << " key=" << r.keyNumber;
    window(r.window);
    out << " filter=" << r.filterBlock << " head=[" << r.heading << "] next=" << r.nextBrowse
        << "\n";
  }
  return out.str();
}

class FormDefinitionTest : public ::testing::Test {
 protected:
  // programName EXPCODES selects the file name EXPCODES.ZPN, and rootDir takes the suite form of
  // the scratch directory, which FormDefinitionFile extends with "FORMS\EXPCODES.ZPN".
  FormDefinitionTest() {
    ::mkdir(dir.File("FORMS").c_str(), 0755);
    session.rootDir = dir.suiteDir();
    session.language = "CAT";
    programName = "EXPCODES";
  }
  // Each call overwrites the one form file and reloads it, so every load replaces the model left
  // by the previous one.
  FormLoadStatus Load(const std::string& bytes) {
    WriteFileBytes(dir.File("FORMS/EXPCODES.ZPN"), bytes);
    return LoadFormDefinition();
  }

  ScopedProgramState programState_;
  ScopedHost hostServices;
  TempDir dir;
};

// Two blocks, the second a continuation with a window, and one look-up list.
const std::string kForm =
    "2,3\r\n"
    "\"d,1b,3c00\",1,2,0,0,0,0\r\n"
    "2,3,\"Imprimir, doncs? \",1,0,5,0,0,0,\"|S,S\xA1|N,No\"\r\n"
    "\"d,1b\",2,0,8,12,15,69\r\n"
    "1,2,Codi ,2,0,0,9,7,1,\r\n"
    "2,2,Nota: ,40,20,0,0,0,0,\r\n"
    "1\r\n"
    "501,0,5,20,20,61,2,\"Codi Descripci\xA2\",0\r\n";

// This is the model kForm must load to. Block 1 chains to block 2, whose next of 0 ends the chain.
// Only field Codi opens look-up list 1. Each value is blanks of the field's length, and M stays 3
// although the blocks hold 1 and 2 fields.
const std::string kModel =
    "N=2 M=3 P=1\n"
    "B keys=[d,1b,3c00] K=1 next=2 win=0,0,0,0\n"
    " F 2,3 [Imprimir, doncs? ] len=1 lw=0 ext=5 fl=0 rule=0 br=0 ch=[|S,S\xA1|N,No] val=[ ]\n"
    "B keys=[d,1b] K=2 next=0 win=8,12,15,69\n"
    " F 1,2 [Codi ] len=2 lw=0 ext=0 fl=9 rule=7 br=1 ch=[] val=[  ]\n"
    " F 2,2 [Nota: ] len=40 lw=20 ext=0 fl=0 rule=0 br=0 ch=[] val=[" +
    std::string(40, ' ') + "]\n" +
    "R file=501 key=0 win=5,20,20,61 filter=2 head=[Codi Descripci\xA2] next=0\n";

// Every occurrence is replaced. The search resumes after the inserted text, so a replacement that
// contains `from` is not rescanned: Replace("a", "a", "aa") gives "aa" and stops.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

TEST_F(FormDefinitionTest, LayoutsOfTheSameForm) {
  struct Case {
    const char* name;
    std::string file;
  };
  // Each case rewrites kForm in another textual layout. Apostrophe comments where an item starts
  // are skipped, and so is a comment after an item's values. LF-only endings, a missing final line
  // end, values spread over lines or packed onto one, spaces before numbers and junk after the
  // last browse row must all give kModel.
  const Case cases[] = {
      {"as written", kForm},
      {"comments where items start",
       "' form\r\n   ' indented\r\n" +
           Replace(Replace(kForm, "\"d,1b\",2", "' block 2\r\n\"d,1b\",2"), "1\r\n501",
                   "' lists\r\n1\r\n' list 1\r\n501")},
      {"a comment after the end of an item's line", Replace(kForm, "2,3\r\n", "2,3,' x\r\n")},
      {"lines ending in LF", Replace(kForm, "\r\n", "\n")},
      {"no line end at the end", kForm.substr(0, kForm.size() - 2)},
      {"a row spread over lines", Replace(kForm, "1,2,Codi ,2,0,0,9,7,1,\r\n",
                                          "1\r\n2\r\nCodi \r\n2,0\r\n0,9\r\n7\r\n1\r\n\r\n")},
      {"rows sharing a line",
       Replace(kForm, "15,69\r\n1,2,Codi ,2,0,0,9,7,1,\r\n", "15,69,1,2,Codi ,2,0,0,9,7,1,,")},
      {"spaces before values", Replace(kForm, "2,0,0,9,7,1,", "2,  0, 0,   9,7 , 1 ,")},
      {"text after the last row is not read", kForm + "junk,\"\r\n"},
  };
  for (const Case& c : cases) {
    // The case name is streamed into the failure message so that a failing layout can be
    // identified.
    EXPECT_EQ(Load(c.file), FormLoadStatus::kLoaded) << c.name;
    EXPECT_EQ(Describe(formDefinition), kModel) << c.name;
  }
}

TEST_F(FormDefinitionTest, ValuesWhereTheFileSaysLittle) {
  struct Case {
    const char* name;
    std::string file;
    std::string model;
  };
  // This is how a block the file never reached reads: no keys, no fields, a zero window and no
  // next block.
  const std::string noBlock = "B keys=[] K=0 next=0 win=0,0,0,0\n";
  // Where the file says little, defaults fill in. An empty line gives empty exit keys. An
  // apostrophe line is data where a field row is expected, with "' " reading as row 0, and so is
  // an apostrophe after a tab. Blocks, fields or values cut off by the end of the file default to
  // empty. Nothing after a browse count of 0 is read, and Ctrl+Z ends the input.
  const Case cases[] = {
      {"empty line before a block entry is its exit keys",
       "1,1\r\n\r\n1,0,0,0,0,0\r\n1,1,A,1,0,0,0,0,0,\r\n0\r\n",
       "N=1 M=1 P=0\nB keys=[] K=1 next=0 win=0,0,0,0\n"
       " F 1,1 [A] len=1 lw=0 ext=0 fl=0 rule=0 br=0 ch=[] val=[ ]\n"},
      {"a comment between field rows is data",
       "1,2\r\nx,2,0,0,0,0,0\r\n1,1,A,0,0,0,0,0,0,\r\n' ,3,B,0,0,0,0,0,0,\r\n0\r\n",
       "N=1 M=2 P=0\nB keys=[x] K=2 next=0 win=0,0,0,0\n"
       " F 1,1 [A] len=0 lw=0 ext=0 fl=0 rule=0 br=0 ch=[] val=[]\n"
       " F 0,3 [B] len=0 lw=0 ext=0 fl=0 rule=0 br=0 ch=[] val=[]\n"},
      {"a tab before the apostrophe makes data", "1,0\r\n\t'x,0,0,1,2,3,4\r\n",
       "N=1 M=0 P=0\nB keys=['x] K=0 next=0 win=1,2,3,4\n"},
      {"the file ends before its blocks", "2,1\r\nd,0,2,0,0,0,0\r\n",
       "N=2 M=1 P=0\nB keys=[d] K=0 next=2 win=0,0,0,0\n" + noBlock},
      {"the file ends while comments are skipped", "1,1\r\n' nothing more\r\n",
       "N=1 M=1 P=0\n" + noBlock},
      {"the file ends inside a field row", "1,1\r\nd,1,0,0,0,0,0\r\n3,4,\"Lab",
       "N=1 M=1 P=0\nB keys=[d] K=1 next=0 win=0,0,0,0\n"
       " F 3,4 [Lab] len=0 lw=0 ext=0 fl=0 rule=0 br=0 ch=[] val=[]\n"},
      {"nothing after a browse count of 0 is read", "1,0\r\nd,0,0,0,0,0,0\r\n0\r\n\r\n9,9\r\n",
       "N=1 M=0 P=0\nB keys=[d] K=0 next=0 win=0,0,0,0\n"},
      {"Ctrl+Z ends the file", "1,0\r\nd,0,0,0,0,0,0\r\n\x1A" "1\r\n",
       "N=1 M=0 P=0\nB keys=[d] K=0 next=0 win=0,0,0,0\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Load(c.file), FormLoadStatus::kLoaded) << c.name;
    EXPECT_EQ(Describe(formDefinition), c.model) << c.name;
  }
}

TEST_F(FormDefinitionTest, UnusableFilesAreReportedAndLeaveNoModel) {
  struct Case {
    const char* name;
    std::string file;
    FormLoadStatus status;
  };
  const std::string block = "d,0,0,0,0,0,0\r\n";
  // An empty line before the header counts as an empty file. Negative counts or widths, more
  // fields than the header's room, and a next block, filter block or list number above its count
  // are rejected as invalid.
  const Case cases[] = {
      {"empty file", "", FormLoadStatus::kEmpty},
      {"only comments", "' a\r\n' b\r\n", FormLoadStatus::kEmpty},
      {"empty line before the header", "\r\n1,1\r\n" + block, FormLoadStatus::kEmpty},
      {"no blocks", "0,5\r\n", FormLoadStatus::kEmpty},
      {"negative block count", "-1,5\r\n", FormLoadStatus::kInvalid},
      {"negative room for fields", "1,-1\r\n" + block, FormLoadStatus::kInvalid},
      {"more fields than room", "1,1\r\nd,2,0,0,0,0,0\r\n", FormLoadStatus::kInvalid},
      {"negative field count", "1,1\r\nd,-1,0,0,0,0,0\r\n", FormLoadStatus::kInvalid},
      {"negative browse count", "1,0\r\n" + block + "-2\r\n", FormLoadStatus::kInvalid},
      {"next block beyond the blocks", "1,0\r\nd,0,2,0,0,0,0\r\n0\r\n", FormLoadStatus::kInvalid},
      {"negative next block", "1,0\r\nd,0,-1,0,0,0,0\r\n0\r\n", FormLoadStatus::kInvalid},
      {"look-up list beyond the lists", "1,1\r\nd,1,0,0,0,0,0\r\n1,1,A,1,0,0,0,0,1,\r\n0\r\n",
       FormLoadStatus::kInvalid},
      {"negative length", "1,1\r\nd,1,0,0,0,0,0\r\n1,1,A,-1,0,0,0,0,0,\r\n",
       FormLoadStatus::kInvalid},
      {"negative line width", "1,1\r\nd,1,0,0,0,0,0\r\n1,1,A,1,-1,0,0,0,0,\r\n",
       FormLoadStatus::kInvalid},
      {"negative extra width", "1,1\r\nd,1,0,0,0,0,0\r\n1,1,A,1,0,-1,0,0,0,\r\n",
       FormLoadStatus::kInvalid},
      {"filter block beyond the blocks", "1,0\r\n" + block + "1\r\n501,0,1,1,9,9,2,H,0\r\n",
       FormLoadStatus::kInvalid},
      {"nested list beyond the lists", "1,0\r\n" + block + "1\r\n501,0,1,1,9,9,0,H,2\r\n",
       FormLoadStatus::kInvalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Loading kForm first gives a full model, so the check below shows that a failed load clears
    // it rather than keeping the old one.
    ASSERT_EQ(Load(kForm), FormLoadStatus::kLoaded);
    EXPECT_EQ(Load(c.file), c.status);
    EXPECT_TRUE(formDefinition.blocks.empty() && formDefinition.browses.empty());
    // FindField on the cleared model finds nothing.
    EXPECT_EQ(formDefinition.FindField(1, 1), nullptr);
  }
  ::unlink(dir.File("FORMS/EXPCODES.ZPN").c_str());
  // With the file removed, the load reports the file as missing.
  EXPECT_EQ(LoadFormDefinition(), FormLoadStatus::kMissing);
  // The path is built from the root, FORMS and the program name with backslash separators,
  // whatever the host's own separator.
  EXPECT_EQ(FormDefinitionFile(), dir.suiteDir() + "FORMS\\EXPCODES.ZPN");
}

// Whatever the cut, the model is consistent or empty: every block holds its
// fields, every value is as long as its field, and references name something.
TEST_F(FormDefinitionTest, FileCutAnywhereLoadsConsistently) {
  // The form with CR LF and with LF endings is cut at every length from 0 to the whole, so every
  // point where a row, value or line end can break is reached.
  for (const std::string& whole : {kForm, Replace(kForm, "\r\n", "\n")}) {
    for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
      const FormLoadStatus status = Load(whole.substr(0, cut));
      const FormDefinition& form = formDefinition;
      // A load that is not reported as loaded must leave no blocks at all.
      if (status != FormLoadStatus::kLoaded) {
        EXPECT_TRUE(form.blocks.empty()) << cut;
        continue;
      }
      // Each vector must hold as many entries as its count claims, so FindBlock and FindField can
      // index by count.
      ASSERT_EQ(form.blocks.size(), static_cast<std::size_t>(form.blockCount)) << cut;
      for (const FormBlock& b : form.blocks) {
        ASSERT_EQ(b.fields.size(), static_cast<std::size_t>(b.fieldCount)) << cut;
        // A next block or list number of 0 names nothing. Any other value must lie within the
        // loaded counts.
        EXPECT_LE(b.nextBlock, form.blockCount) << cut;
        for (const FormField& f : b.fields) {
          EXPECT_EQ(f.value.size(), static_cast<std::size_t>(f.length)) << cut;
          EXPECT_LE(f.browseList, form.browseCount) << cut;
        }
      }
    }
  }
}

TEST_F(FormDefinitionTest, HugeCountsInAShortFile) {
  // The header and block claim 32767 blocks and fields, but the file ends inside the first row.
  // The load still builds them all as defaults, and field 1 takes the length 3 it was given.
  ASSERT_EQ(Load("32767,32767\r\nd,32767,0,0,0,0,0\r\n1,1,A,3"), FormLoadStatus::kLoaded);
  EXPECT_EQ(formDefinition.blocks.size(), 32767u);
  EXPECT_EQ(formDefinition.FindBlock(1)->fields.size(), 32767u);
  // Field 1 is 3 blanks from its length of 3, while the last field, never read, has length 0 and
  // an empty value.
  EXPECT_EQ(formDefinition.FindField(1, 1)->value, "   ");
  EXPECT_EQ(formDefinition.FindField(1, 32767)->value, "");
  // Lookups are 1-based: 0 and one past the count return null, and so does any browse when the
  // file gives none.
  EXPECT_EQ(formDefinition.FindField(1, 32768), nullptr);
  EXPECT_EQ(formDefinition.FindBlock(32768), nullptr);
  EXPECT_EQ(formDefinition.FindBlock(0), nullptr);
  EXPECT_EQ(formDefinition.FindBrowse(1), nullptr);
}

TEST_F(FormDefinitionTest, TranslatesLabelsChoicesAndHeadingsAtLoad) {
  ::mkdir(dir.File("LOCALE").c_str(), 0755);
  // Each LOCALE line holds the source text, two more columns and the text used for SPA here.
  // Quoted and unquoted sources are both matched.
  WriteFileBytes(dir.File("LOCALE/EXPCODES.LNG"),
                 "\"Imprimir, doncs? \",gl,oc,\"Imprimir, pues? \"\r\n"
                 "\"|S,S\xA1|N,No\",gl,oc,\"|S,S\xA1|N,No (es)\"\r\n"
                 "Codi Descripci\xA2,gl,oc,C\xA2" "digo Descripci\xA2n\r\n");
  session.language = "SPA";
  // Translation happens during the load, so the model already holds the Spanish texts.
  ASSERT_EQ(Load(kForm), FormLoadStatus::kLoaded);
  EXPECT_EQ(formDefinition.FindField(1, 1)->label, "Imprimir, pues? ");
  EXPECT_EQ(formDefinition.FindField(1, 1)->choiceList, "|S,S\xA1|N,No (es)");
  EXPECT_EQ(formDefinition.FindField(2, 1)->label, "Codi ");  // no entry: stays in Catalan
  EXPECT_EQ(formDefinition.FindBrowse(1)->heading, "C\xA2" "digo Descripci\xA2n");
}

// The sample form asks only whether to print: no field opens a look-up
// list, whose lines this table would never build.  The end-to-end tests'
// form adds a look-up field over the expense concepts file.
TEST_F(FormDefinitionTest, SampleFormAndTheLookUpFormOfTheTests) {
  // EXPCODES_SOURCE_DIR is a macro naming the source tree, so the test reads the real sample and
  // fixture forms.
  const std::string source = EXPCODES_SOURCE_DIR;
  ASSERT_EQ(Load(ReadFileBytes(source + "/sample/FORMS/EXPCODES.ZPN")), FormLoadStatus::kLoaded);
  const FormBlock* block = formDefinition.FindBlock(1);
  ASSERT_NE(block, nullptr);
  ASSERT_EQ(block->fieldCount, 1);
  const FormField& print = block->fields[0];
  EXPECT_EQ(print.value, " ");  // the one-character print request
  EXPECT_EQ(print.choiceList.substr(0, 3), "|S,");
  EXPECT_EQ(print.browseList, 0);
  EXPECT_EQ(formDefinition.browseCount, 0);

  // The fixture form's second field of block 1 opens a look-up list, and that list must read
  // record file 501.
  ASSERT_EQ(Load(ReadFileBytes(source + "/tests/e2e/fixtures/lookup-form.ZPN")),
            FormLoadStatus::kLoaded);
  const FormField* lookUp = formDefinition.FindField(1, 2);
  ASSERT_NE(lookUp, nullptr);
  const BrowseDefinition* list = formDefinition.FindBrowse(lookUp->browseList);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->recordFile, 501);
}

}  // namespace
