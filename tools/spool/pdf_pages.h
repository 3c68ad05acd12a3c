// The PDF rendition of the spool's pages: one sheet a page, the lines at
// their columns in a fixed-pitch font (DejaVu Sans Mono through fontconfig,
// its glyphs embedded as a subset), the text searchable.  The font size is
// the largest at which the widest line (at least the 96 columns that texts
// are aligned in) fits between the side margins and the longest page's
// lines fit between the top and bottom ones; every line of a page is put on
// a fixed pitch, as a line printer would, so a page fills its sheet.
// Nothing is kept between calls; cairo and pango are used only here.
#ifndef SPOOL_PDF_PAGES_H_
#define SPOOL_PDF_PAGES_H_

#include <string>
#include <vector>

#include "printing/device_table.h"
#include "spool/print_pages.h"

// The sheet and where the lines go on it, in points.
struct PdfGeometry {
  double width = 0, height = 0;  // the sheet
  double margin = 0;             // on every side
  double fontSize = 0;
  double pitch = 0;    // from one line to the next
  double advance = 0;  // from one column to the next
};

// The geometry for pages on paper of that size.
PdfGeometry PdfGeometryFor(const std::vector<Page>& pages, PaperSize paper);

// Renders the pages (at least one sheet: an empty one when there are none)
// into pdf, with title as the document's title (UTF-8).  False when the
// PDF could not be made, with cairo's reason in error.
bool RenderPdf(const std::vector<Page>& pages, PaperSize paper, const std::string& title,
               std::string& pdf, std::string& error);

#endif  // SPOOL_PDF_PAGES_H_
