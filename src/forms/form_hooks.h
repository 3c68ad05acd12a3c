// The hooks through which the form block editor and the look-up list hand
// control to a table's own code: accepting an edited value, leaving a block,
// preparing a list, building a list line, reacting to a choice made in a
// list.  The engine is the same for every table; it calls the hooks in use
// through FormHooks, and the hooks are where a table's own rules live.
//
// Program-wide state owned here: the hooks in use, this system's own
// (ExpenseConceptsHooks) unless SetFormHooks installed others.  Only the
// program's entry and tests install hooks.
#ifndef FORMS_FORM_HOOKS_H_
#define FORMS_FORM_HOOKS_H_

#include <string>

class FormHooks {
 public:
  virtual ~FormHooks() = default;

  // Called after an edit ended with any key but F1, F4 and Esc.  0 accepts
  // the text; nonzero makes the editor beep and edit the field again.
  virtual int AcceptField(int block, const std::string& text, int field, int key) = 0;

  // Called each time a block is left; nonzero edits the block again from its
  // first editable field.
  virtual int AfterBlock(int block, int key) = 0;

  // Called before a look-up list opens (after its filter block).  startKey
  // and upperBound receive the list's range: the list starts at the first
  // record whose key is at least startKey and ends past upperBound (empty:
  // no bound).  Nonzero cancels the list, and the answer is its result.
  virtual int BeforeBrowse(int browse, std::string& startKey, std::string& upperBound) = 0;

  // The list line for the record in the record area of the browse's file;
  // an empty text leaves the record out of the list.
  virtual std::string BrowseLine(int browse) = 0;

  // Called after a line was chosen: in a field's list with its block and
  // field, in a list opened from another list with block and field 0.
  virtual void AfterBrowse(int browse, int block, int field) = 0;
};

// The expense concepts table's hooks, which do the minimum: a value is
// stored as typed (and shown) and always accepted, a block is always left,
// a list starts at the first record of its key's order with no upper bound,
// no list line is ever built, and a choice changes nothing.
class ExpenseConceptsHooks : public FormHooks {
 public:
  int AcceptField(int block, const std::string& text, int field, int key) override;
  int AfterBlock(int block, int key) override;
  int BeforeBrowse(int browse, std::string& startKey, std::string& upperBound) override;
  std::string BrowseLine(int browse) override;
  void AfterBrowse(int browse, int block, int field) override;
};

// The hooks in use.
FormHooks& formHooks();

// Installs hooks that outlive their use; nullptr puts this system's own
// back.
void SetFormHooks(FormHooks* hooks);

#endif  // FORMS_FORM_HOOKS_H_
