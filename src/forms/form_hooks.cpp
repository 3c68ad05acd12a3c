/*
 * Keeps the hooks in use as a pointer that starts at this file's own ExpenseConceptsHooks object,
 * and implements those hooks as near no-ops.
 */
#include "forms/form_hooks.h"

#include "forms/field_display.h"

namespace {

ExpenseConceptsHooks expenseConceptsHooks;
FormHooks* hooksInUse = &expenseConceptsHooks;

}  // namespace

FormHooks& formHooks() { return *hooksInUse; }

void SetFormHooks(FormHooks* hooks) {
  // The hooks given are not owned here. Since nullptr restores the built-in object, formHooks
  // always has an object to return.
  hooksInUse = hooks != nullptr ? hooks : &expenseConceptsHooks;
}

int ExpenseConceptsHooks::AcceptField(int block, const std::string& text, int field, int /*key*/) {
  // The value is fitted to the field's length before it is redrawn.
  StoreFieldValue(block, field, text);
  DisplayField(block, field);
  return 0;
}

int ExpenseConceptsHooks::AfterBlock(int /*block*/, int /*key*/) { return 0; }

int ExpenseConceptsHooks::BeforeBrowse(int /*browse*/, std::string& startKey,
                                       std::string& upperBound) {
  startKey.clear();
  upperBound.clear();
  return 0;
}

// An empty line leaves each record out, so a list under these hooks never shows a line.
std::string ExpenseConceptsHooks::BrowseLine(int /*browse*/) { return std::string(); }

void ExpenseConceptsHooks::AfterBrowse(int /*browse*/, int /*block*/, int /*field*/) {}
