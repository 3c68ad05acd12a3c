/*
 * Runs the editing of one form block: it opens the block's window when it has one, draws the
 * block, and edits its editable fields one at a time with EditField until a key leaves the block.
 * EditOneField hands the ending key to F1 help, to the F4 look-up list or to the field hooks, and
 * Dispatch then turns it into the next field or the end of the run. Enter, Down or F2 on the last
 * editable field, or F2 on any field, passes into the continuation block through a nested
 * EditBlock, whose ending key decides whether this block is left too. After the fields are left,
 * AfterBlock may send the run back to the first field.
 */
#include "forms/block_editor.h"

#include <cstdlib>
#include <string>

#include "editing/field_editor.h"
#include "editing/keyboard.h"
#include "forms/browse_list.h"
#include "forms/field_display.h"
#include "forms/form_hooks.h"
#include "platform/host.h"
#include "screen/help.h"
#include "screen/screen.h"
#include "screen/window_stack.h"
#include "session/form_definition.h"
#include "session/session.h"

namespace {

bool Editable(const FormField& field) { return (field.flags & kFieldReadOnly) == 0; }

// With no editable field this gives fieldCount + 1 and LastEditable gives 0, so first_ > last_
// tells Run there is nothing to edit.
int FirstEditable(const FormBlock& block) {
  for (int f = 1; f <= block.fieldCount; ++f)
    if (Editable(block.fields[f - 1])) return f;
  return block.fieldCount + 1;
}

int LastEditable(const FormBlock& block) {
  for (int f = block.fieldCount; f >= 1; --f)
    if (Editable(block.fields[f - 1])) return f;
  return 0;
}

// The editable field after (step 1) or before (step -1) field from; past the
// block's fields when there is none.  Fields that are never entered are
// stepped over, so that moving by keys cannot land on one.
int StepEditable(const FormBlock& block, int from, int step) {
  int f = from + step;
  while (f >= 1 && f <= block.fieldCount && !Editable(block.fields[f - 1])) f += step;
  return f;
}

std::string WithoutTrailingBlanks(const std::string& text) {
  const std::size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

// One run of a block.
class BlockRun {
 public:
  // nested is true for a continuation block entered from another block's field; key_ is the
  // caller's key, which carries the ending key out of the run.
  BlockRun(int block, bool nested, int& key)
      : blockNumber_(block), nested_(nested), key_(key), block_(*formDefinition.FindBlock(block)) {}

  void Run();

 private:
  void EditOneField();
  // F4 in a field: its look-up list, and on a choice the move past it.
  int BrowseFromField(const FormField& field);
  // The field ended by any other key: redrawn, then checked unless Esc.
  int AcceptEnded(const FormField& field, const std::string& text, int valueColumn, bool hidden);
  // Acts on the key that ended a field; returns false when the block is left.
  bool Dispatch();
  bool Continue();
  void SelectClickedField();
  FormField& Field(int f) { return block_.fields[f - 1]; }

  const int blockNumber_;
  const bool nested_;
  int& key_;
  FormBlock& block_;
  // first_ and last_ bound the editable fields, and current_ is the one being edited.
  int first_ = 0;
  int last_ = 0;
  int current_ = 0;
};

void BlockRun::Run() {
  const bool hasWindow = block_.window.top != 0;
  if (hasWindow) {
    SetColor("+n");
    OpenWindow(block_.window.top, block_.window.left, block_.window.bottom, block_.window.right);
    DrawFrame(2);
    SetColor("-");
  }
  DrawBlock(blockNumber_);
  first_ = FirstEditable(block_);
  last_ = LastEditable(block_);
  if (first_ <= last_) {
    // AfterBlock answers for the key that left the block; a nonzero answer starts the fields again
    // from the first.
    do {
      current_ = first_;
      while (current_ >= first_ && current_ <= last_) {
        EditOneField();
        if (!Dispatch()) break;
      }
    } while (formHooks().AfterBlock(blockNumber_, key_) != 0);
  } else {
    formHooks().AfterBlock(blockNumber_, key_);  // nothing to edit: the block is left at once
  }
  if (hasWindow) CloseWindow();
}

void BlockRun::EditOneField() {
  FormField& field = Field(current_);
  // "+" keeps the caller's key set in the save slot, and "e" and "a" leave only the block's exit
  // keys and F1, so EditField also returns on F1 for the help below; the closing "-" brings the
  // caller's set back.
  SetEditKeys("+ea", block_.exitKeys + "," + KeyList({kKeyF1}));
  const bool hidden = (field.flags & kFieldHidden) != 0;
  // A hidden or starts-blank field is offered as blanks of the field's length instead of its
  // stored value.
  std::string text = (field.flags & (kFieldStartsBlank | kFieldHidden))
                         ? std::string(static_cast<std::size_t>(field.length), ' ')
                         : field.value;
  if (hidden) SetEditKeys("h", "");
  const int valueColumn = field.column + static_cast<int>(field.label.size());
  // The description area of extraWidth characters after the value is blanked before editing.
  if (field.extraWidth != 0) {
    LocateInWindow(field.row, valueColumn + field.length);
    console().Write(std::string(static_cast<std::size_t>(field.extraWidth), ' '));
  }

  for (;;) {
    // Set on every pass, so that no list left by the help screen or the look-up list run in
    // between stays in force.
    SetChoiceList(field.choiceList);
    // With the cursor-at-end flag the cursor goes just past the last non-blank: "ab   " gives 3.
    int cursor = (field.flags & kFieldCursorAtEnd)
                     ? static_cast<int>(WithoutTrailingBlanks(text).size()) + 1
                     : 1;
    int row = field.row;
    int column = valueColumn;
    int width = field.lineWidth;
    EditField(row, column, width, text, cursor, key_);
    int result = 0;
    // Help clears key_ and leaves result 0, so the loop ends and Dispatch's case 0 edits the same
    // field again from its stored value.
    if (key_ == kKeyF1) {
      const std::string topic = WithoutTrailingBlanks(session.menuName);
      if (!topic.empty()) ShowHelp(topic);
      key_ = 0;
    } else if (key_ == kKeyF4) {
      result = BrowseFromField(field);
    } else {
      result = AcceptEnded(field, text, valueColumn, hidden);
    }
    // Read again because the hooks called above may have changed which fields are editable.
    last_ = LastEditable(block_);
    // A nonzero result refuses the field: a beep, and the same typed text is edited again.
    if (result == 0) break;
    console().Beep();
  }
  // Values are shown again before the caller's key set comes back from the save slot.
  if (hidden) SetEditKeys("v", "");
  SetEditKeys("-", "");
}

int BlockRun::BrowseFromField(const FormField& field) {
  key_ = 0;
  int result = 0;
  // Without a look-up list nothing opens; key_ stays 0, so the field is edited again.
  if (field.browseList > 0) {
    RunBrowse(field.browseList, result);
    if (result == 0) {
      formHooks().AfterBrowse(field.browseList, blockNumber_, current_);
      // A zero result counts as a choice: the move goes on with Down, or with Enter on the block's
      // final field when no continuation follows, because Down there would leave the cursor on the
      // field while Enter ends the block.
      key_ = (current_ == block_.fieldCount && block_.nextBlock == 0) ? kKeyEnter : kKeyDown;
    }
  }
  return result;
}

int BlockRun::AcceptEnded(const FormField& field, const std::string& text, int valueColumn, bool hidden) {
  if (field.extraWidth != 0) {
    // The text again and the description area cleared after it; a
    // hidden field's text stays masked, only the area is cleared.
    const std::string blanks(static_cast<std::size_t>(field.extraWidth), ' ');
    if (hidden) {
      LocateInWindow(field.row, valueColumn + static_cast<int>(text.size()));
      console().Write(blanks);
    } else {
      LocateInWindow(field.row, valueColumn);
      console().Write(text + blanks);
    }
  }
  // Esc redraws the stored value and skips AcceptField, so nothing typed is kept.
  if (key_ == kKeyEsc) {
    DisplayField(blockNumber_, current_);
    return 0;
  }
  // A nonzero answer from the hook refuses the text.
  return formHooks().AcceptField(blockNumber_, text, current_, key_);
}

bool BlockRun::Dispatch() {
  switch (key_) {
    case kKeyPgUp:
      current_ = first_;
      return true;
    case kKeyPgDn:
      current_ = last_;
      return true;
    // End and Ctrl+B leave the block at once, their key passed on to AfterBlock and the caller.
    case kKeyEnd:
    case kKeyCtrlB:
      return false;
    // Esc first goes back to the first editable field and leaves the block only when pressed
    // there.
    case kKeyEsc:
      if (current_ > first_) {
        current_ = first_;
        return true;
      }
      return false;
    case kKeyEnter:
    case kKeyDown:
    case kKeyF2:
      return Continue();
    case kKeyUp:
      if (current_ > first_) {
        current_ = StepEditable(block_, current_, -1);
      } else if (nested_) {
        key_ = kKeyEsc;
        return false;
      }
      return true;
    case 0:
      return true;
    // A negative key is a click outside the field; any other key, such as the block's exit keys,
    // leaves the block.
    default:
      if (key_ < 0) {
        SelectClickedField();
        return true;
      }
      return false;
  }
}

// Enter, Down or F2: into the continuation block, or on to the next field.
bool BlockRun::Continue() {
  // On the last editable field, or with F2 on any field, the continuation block is edited instead
  // of moving on.
  if ((current_ == last_ || key_ == kKeyF2) && block_.nextBlock > 0) {
    EditBlock(-block_.nextBlock, key_);
    // Keys that leave or move past the continuation block end this block too; Esc and the rest
    // come back here and the current field is edited again.
    switch (key_) {
      case kKeyPgUp:
      case kKeyPgDn:
      case kKeyEnd:
      case kKeyCtrlB:
      case kKeyEnter:
      case kKeyDown:
      case kKeyUp:
        return false;
      default:
        return true;
    }
  }
  // Down stops at the last field, while Enter steps past it and so ends the block; F2 without a
  // continuation stays.
  if (key_ == kKeyDown) {
    if (current_ < last_) current_ = StepEditable(block_, current_, 1);
  } else if (key_ == kKeyEnter) {
    current_ = StepEditable(block_, current_, 1);
    return current_ <= last_;
  }
  return true;
}

void BlockRun::SelectClickedField() {
  // The key holds -(column * 100 + row): a click at column 12, row 5 arrives as -1205.
  const int column = (-key_) / 100;
  const int row = (-key_) % 100;
  const int top = block_.window.top;
  // Without a window top is 0 and no left offset is added.
  const int left = block_.window.top != 0 ? block_.window.left : 0;
  for (int f = 1; f <= block_.fieldCount; ++f) {
    const FormField& field = Field(f);
    if (!Editable(field)) continue;
    // Example: row 3, column 2, a 6-character label, length 10 on one line, no extra width, in a
    // window with top 4 and left 10, covers row 7, columns 12 to 27. A click on no editable field
    // leaves current_ as it was.
    const int lines = field.lineWidth != 0 ? field.length / field.lineWidth : 1;
    const int width = field.lineWidth != 0 ? field.lineWidth : field.length;
    const int firstRow = top + field.row;
    const int firstColumn = left + field.column;
    const int lastColumn =
        firstColumn + static_cast<int>(field.label.size()) + width + field.extraWidth - 1;
    if (row >= firstRow && row <= firstRow + lines - 1 && column >= firstColumn &&
        column <= lastColumn) {
      current_ = f;
      return;
    }
  }
}

}  // namespace

void EditBlock(int block, int& key) {
  // An unknown block is skipped, leaving key as the caller set it; a negative number runs the
  // block as a continuation block.
  if (formDefinition.FindBlock(std::abs(block)) == nullptr) return;
  BlockRun(std::abs(block), block < 0, key).Run();
}
