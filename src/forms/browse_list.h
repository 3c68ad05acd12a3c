// The look-up list that F4 opens from a field (and from a list, nested): the
// records of one record file in the order of one of its keys, between the
// start key and the upper bound that the BeforeBrowse hook gives, as lines
// built by the BrowseLine hook, in a framed window under a heading.  The
// operator moves with the arrow and page keys, scrolls sideways by 8
// columns, and chooses a line with Enter.
//
// Lines are produced only as far as the operator scrolls and kept in the
// line cache Browse.tmp (forms/browse_cache.h), so that scrolling back and
// redrawing never go back to the record file.  While lines are produced the
// keyboard is looked at after every record, so that Esc stops a long search.
// The list reads its file without locks (lock mode "D"); the file's lock
// mode is the same after the list as before it.  Everything about a list
// comes from its BrowseDefinition in the form; a list whose record file is
// 0 shows the entries of the Browse.tmp it finds.
#ifndef FORMS_BROWSE_LIST_H_
#define FORMS_BROWSE_LIST_H_

// Runs the look-up list of browse definition browse.  result:
//   0  a line was chosen; for a list over a record file, its record has been
//      read into the file's record area;
//   -1 the list ended without a choice (Esc or any other key, Enter on a
//      list with no line, Esc in the filter block, a window that cannot be
//      shown);
//   otherwise the nonzero answer of BeforeBrowse, or the status of reading
//      the chosen record.
void RunBrowse(int browse, int& result);

#endif  // FORMS_BROWSE_LIST_H_
