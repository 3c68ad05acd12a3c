/*
 * Draws a form block and its field values on the screen, and stores typed values into fields.
 * DrawBlock writes the session's screen title centred on row 1, then each field's label, then each
 * field's value through DisplayField. DisplayField shows a value in one of three ways: as a choice
 * list's description, wrapped over rows of lineWidth, or as it is. StoreFieldValue keeps a value
 * cut or padded to the field's length. All of it reads and changes the shared formDefinition.
 */
#include "forms/field_display.h"

#include <algorithm>
#include <cmath>

#include "platform/host.h"
#include "screen/screen.h"
#include "session/form_definition.h"
#include "session/session.h"

namespace {

// Cuts or blank-pads text to exactly width characters.
std::string Fit(const std::string& text, int width) {
  // A negative width counts as 0, giving an empty string rather than a huge size.
  std::string fitted = text.substr(0, static_cast<std::size_t>(std::max(width, 0)));
  fitted.resize(static_cast<std::size_t>(std::max(width, 0)), ' ');
  return fitted;
}

// The description of the item of a choice list ("|" code "," description
// ...) whose code equals value exactly; found is false when none does.
std::string ChoiceDescription(const std::string& list, const std::string& value, bool& found) {
  found = false;
  // Text before the first "|" is ignored. An item with no comma is all code, with an empty
  // description.
  std::size_t start = list.find('|');
  while (start != std::string::npos) {
    const std::size_t next = list.find('|', start + 1);
    const std::string item = list.substr(start + 1, next == std::string::npos
                                                        ? std::string::npos
                                                        : next - start - 1);
    const std::size_t comma = item.find(',');
    const std::string code = item.substr(0, comma);
    if (code == value) {
      found = true;
      return comma == std::string::npos ? std::string() : item.substr(comma + 1);
    }
    start = next;
  }
  return std::string();
}

}  // namespace

void DrawBlock(int block) {
  FormBlock* formBlock = formDefinition.FindBlock(block);
  if (formBlock == nullptr) return;

  // Column 41 - L / 2 with a half going to the even neighbour.
  SetColor("rh");
  // An 11-character title gives 35.5, which lands on column 36.
  const double start = 41.0 - static_cast<double>(session.screenTitle.size()) / 2.0;
  console().MoveCursor(1, static_cast<int>(std::nearbyint(start)));
  console().Write(session.screenTitle);

  SetColor("n");
  for (int f = 1; f <= formBlock->fieldCount; ++f) {
    const FormField& field = *formDefinition.FindField(block, f);
    LocateInWindow(field.row, field.column);
    console().Write(field.label);
  }
  // Labels are drawn in colour "n" and values in colour "h".
  SetColor("h");
  for (int f = 1; f <= formBlock->fieldCount; ++f) DisplayField(block, f);
}

void DisplayField(int block, int field) {
  const FormField* f = formDefinition.FindField(block, field);
  if (f == nullptr) return;
  // A value starts right after its label.
  const int column = f->column + static_cast<int>(f->label.size());
  LocateInWindow(f->row, column);
  // A hidden field still moves the cursor to its value's place, but nothing is written.
  if (f->flags & kFieldHidden) return;

  if (!f->choiceList.empty()) {
    bool found = false;
    const std::string description = ChoiceDescription(f->choiceList, f->value, found);
    // A value that matches no code writes nothing, so whatever was on the screen there stays.
    if (found) console().Write(Fit(description, f->length + f->extraWidth));
    return;
  }
  if (f->lineWidth > 0) {
    const std::size_t width = static_cast<std::size_t>(f->lineWidth);
    // A 25-character value with lineWidth 10 goes on three rows, holding 10, 10 and 5 characters.
    // An empty value writes no row.
    for (std::size_t piece = 0; piece * width < f->value.size(); ++piece) {
      LocateInWindow(f->row + static_cast<int>(piece), column);
      console().Write(f->value.substr(piece * width, width));
    }
    return;
  }
  console().Write(f->value);
}

void StoreFieldValue(int block, int field, const std::string& text) {
  FormField* f = formDefinition.FindField(block, field);
  // An unknown field is ignored. For example, "AB" in a field of length 4 becomes "AB  ".
  if (f != nullptr) f->value = Fit(text, f->length);
}
