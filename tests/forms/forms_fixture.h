// A form in memory on the in-memory host, for the form engine's tests.
#ifndef TESTS_FORMS_FORMS_FIXTURE_H_
#define TESTS_FORMS_FORMS_FIXTURE_H_

#include <gtest/gtest.h>

#include <string>

#include "editing/field_editor.h"
#include "editing/keyboard.h"
#include "forms/form_hooks.h"
#include "screen/screen.h"
#include "session/form_definition.h"
#include "session/session.h"
#include "support/program_state.h"
#include "support/test_host.h"

// Every key the form's blocks end a field with.
inline const std::string kBlockExitKeys =
    KeyList({kKeyEnter, kKeyEsc, kKeyUp, kKeyDown, kKeyPgUp, kKeyPgDn, kKeyCtrlB, kKeyF4, kKeyF2});

class FormsTest : public ::testing::Test {
 protected:
  // Points the session's work and root directories at the temporary directory and sets a fixed
  // title and a five-pair colour palette. Each test therefore starts from the same session.
  FormsTest() {
    session.workDir = dir.suiteDir();
    session.rootDir = dir.suiteDir();
    session.screenTitle = " TITOL ";
    session.colorPalette = {ColorPair{15, 0}, ColorPair{7, 0}, ColorPair{0, 7}, ColorPair{0, 7},
                            ColorPair{0, 7}};
  }

  // Adds a block; returns its number.
  int AddBlock(int nextBlock = 0, FormWindow window = {}) {
    FormBlock block;
    block.exitKeys = kBlockExitKeys;
    block.nextBlock = static_cast<std::int16_t>(nextBlock);
    block.window = window;
    // Blocks are numbered from 1. The number returned is the count after the push, and AddField
    // and FindField take it as b.
    formDefinition.blocks.push_back(block);
    formDefinition.blockCount = static_cast<std::int16_t>(formDefinition.blocks.size());
    return formDefinition.blockCount;
  }

  // Adds a field to block b; returns its number.
  int AddField(int b, int row, int column, const std::string& label, int length, int flags = 0,
               const std::string& choiceList = "", int lineWidth = 0, int extraWidth = 0,
               int browseList = 0) {
    FormField field;
    field.row = static_cast<std::int16_t>(row);
    field.column = static_cast<std::int16_t>(column);
    field.label = label;
    field.length = static_cast<std::int16_t>(length);
    field.lineWidth = static_cast<std::int16_t>(lineWidth);
    field.extraWidth = static_cast<std::int16_t>(extraWidth);
    field.flags = static_cast<std::int16_t>(flags);
    field.browseList = static_cast<std::int16_t>(browseList);
    field.choiceList = choiceList;
    // A new field's value starts as length blanks, the fixed width a stored value keeps.
    field.value.assign(static_cast<std::size_t>(length), ' ');
    // b must be a number AddBlock returned, since it indexes the blocks from 1.
    FormBlock& block = formDefinition.blocks[static_cast<std::size_t>(b - 1)];
    block.fields.push_back(field);
    block.fieldCount = static_cast<std::int16_t>(block.fields.size());
    // maxFields keeps the largest field count of any block.
    if (formDefinition.maxFields < block.fieldCount) formDefinition.maxFields = block.fieldCount;
    return block.fieldCount;
  }

  // FindField's result is dereferenced, so block b must hold field f.
  std::string Value(int b, int f) { return formDefinition.FindField(b, f)->value; }

  // Temporary directory that serves as the session's work and root directory.
  TempDir dir;
  ScopedProgramState programState_;
  // In-memory host whose console the tests draw on and read back.
  ScopedHost host;
};

#endif  // TESTS_FORMS_FORMS_FIXTURE_H_
