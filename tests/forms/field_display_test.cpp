/*
 * Tests how the screen title and form fields are drawn, and how an accepted field is stored. Each
 * test builds blocks and fields through the fixture and sets their values. It then draws them on
 * the in-memory console and compares the console's rows. Cases run in loops under SCOPED_TRACE, so
 * a failure names its case.
 */
#include "forms/field_display.h"

#include <vector>

#include "forms/form_hooks.h"
#include "forms_fixture.h"
#include "screen/window_stack.h"

namespace {

using FieldDisplayTest = FormsTest;

// The title's first column on row 1: 41 - L / 2 with a half going to the
// even neighbour.
TEST_F(FieldDisplayTest, TitleIsCentredWithHalvesToEven) {
  struct Case {
    const char* title;
    int column;
  };
  const std::vector<Case> cases = {
      {" 12345678 ", 36}, {"ABCDE", 38}, {"ABCDEFG", 38}, {"ABC", 40}, {"A", 40}, {"AB", 40},
  };
  // DrawBlock(1) needs a block 1 to exist, and one block serves every case.
  AddBlock();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // Clearing keeps text drawn by the previous case from being read as part of this one.
    host.console.Clear();
    session.screenTitle = c.title;
    DrawBlock(1);
    // Columns count from 1, so "ABC" at column 40 (41 - 1.5 = 39.5, which goes to the even 40)
    // follows 39 blanks.
    const std::string expected = std::string(static_cast<std::size_t>(c.column - 1), ' ') + c.title;
    EXPECT_EQ(host.console.RowText(1).substr(0, expected.size()), expected);
  }
}

// The value drawn after the label over a row of '#': what the field leaves
// of the row shows what it printed.
TEST_F(FieldDisplayTest, ValuesAtTheirPlace) {
  struct Case {
    const char* name;
    int length;
    int flags;
    std::string choiceList;
    int extraWidth;
    std::string value;
    std::string shown;  // columns 5 to 20 of row 3
  };
  // Each entry is "|code,description". A value equal to a code shows that description in length +
  // extraWidth columns, so "S" gets 1 + 5 = 6 columns and shows "Si, im".
  const std::string list = "|S,Si, imprimeix-la|N,No|AB,Dues lletres";
  const std::vector<Case> cases = {
      {"plain value", 3, 0, "", 0, "xyz", "xyz#############"},
      {"hidden", 6, kFieldHidden, "", 0, "SECRET", "################"},
      {"choice: description cut to length + extra", 1, 0, list, 5, "S", "Si, im##########"},
      {"choice: short description padded", 1, 0, list, 5, "N", "No    ##########"},
      {"choice: code of two", 2, 0, list, 12, "AB", "Dues lletres  ##"},
      {"choice: no code matches", 1, 0, list, 5, "X", "################"},
      {"choice: codes compare blanks too", 2, 0, list, 5, "S ", "################"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh definition keeps each case's field as block 1, field 1.
    formDefinition = FormDefinition{};
    AddField(AddBlock(), 3, 1, "Lab:", c.length, c.flags, c.choiceList, 0, c.extraWidth);
    formDefinition.FindField(1, 1)->value = c.value;
    host.console.MoveCursor(3, 1);
    // The row of '#' shows exactly which columns DisplayField overwrote and which it left alone.
    host.console.Write(std::string(80, '#'));
    DisplayField(1, 1);
    EXPECT_EQ(host.console.RowText(3).substr(4, 16), c.shown);
  }
}

// A value longer than lineWidth shows in pieces on successive rows.
TEST_F(FieldDisplayTest, MultiLineValue) {
  const int b = AddBlock(0, FormWindow{5, 10, 12, 70});
  AddField(b, 1, 2, "Nota: ", 45, 0, "", 20);
  // 45 characters at lineWidth 20 split into pieces of 20, 20 and 5.
  StoreFieldValue(b, 1, std::string(20, 'a') + std::string(20, 'b') + "ccccc");
  OpenWindow(5, 10, 12, 70);
  DisplayField(b, 1);
  // Each row is checked one column past its piece, and that column must be blank. The last row is
  // blank for all 16 columns after "ccccc".
  EXPECT_EQ(host.console.RowText(6).substr(17, 21), std::string(20, 'a') + " ");
  EXPECT_EQ(host.console.RowText(7).substr(17, 21), std::string(20, 'b') + " ");
  EXPECT_EQ(host.console.RowText(8).substr(17, 21), "ccccc" + std::string(16, ' '));
  CloseWindow();
}

TEST_F(FieldDisplayTest, AcceptingStoresAFixedLengthValueAndShowsIt) {
  const int b = AddBlock();
  AddField(b, 3, 1, "Codi: ", 4);
  struct Case {
    std::string text;
    std::string value;
  };
  // The text is padded with blanks or cut to the field's length of 4, so an empty text stores four
  // blanks.
  for (const Case& c : {Case{"AB", "AB  "}, Case{"ABCDEF", "ABCD"}, Case{"", "    "}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(formHooks().AcceptField(b, c.text, 1, kKeyEnter), 0);
    EXPECT_EQ(Value(b, 1), c.value);
    // The label "Codi: " fills columns 1 to 6, so the value shows from column 7.
    EXPECT_EQ(host.console.RowText(3).substr(6, 4), c.value);
  }
}

}  // namespace
