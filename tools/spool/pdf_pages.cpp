/*
 * Renders pages of fixed-width text lines, held in code page 850, into a PDF kept in memory.
 * PdfGeometryFor measures the monospace font once at a large size on a recording surface. It then
 * picks the one font size at which the widest line fits across the sheet and the longest page fits
 * down it, inside 10 mm margins. RenderPdf streams the PDF surface into the caller's string
 * through Append and draws each page's lines at that pitch with one reused unhinted layout. On
 * failure it returns cairo's status text.
 */
#include "spool/pdf_pages.h"

#include <cairo-pdf.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <memory>

#include "platform/codepage.h"

namespace {

// Sheet sizes in points (1/72 inch).
constexpr double kA4Width = 595.2756, kA4Height = 841.8898;
constexpr double kLetterWidth = 612, kLetterHeight = 792;
constexpr double kMargin = 28.3465;  // 10 mm
// The font, and what fontconfig falls back to without it.
constexpr const char* kFontFamily = "DejaVu Sans Mono,Monospace";
// The size at which the font's column width and line height are measured.
constexpr double kMeasureSize = 100;

// Turns a C free function into a unique_ptr deleter, so each cairo or Pango handle is released
// once when its owner leaves scope.
template <typename T, void (*Free)(T*)>
struct Freer {
  void operator()(T* p) const { Free(p); }
};
using Surface = std::unique_ptr<cairo_surface_t, Freer<cairo_surface_t, cairo_surface_destroy>>;
using Cairo = std::unique_ptr<cairo_t, Freer<cairo_t, cairo_destroy>>;
using FontDescription =
    std::unique_ptr<PangoFontDescription, Freer<PangoFontDescription, pango_font_description_free>>;

// A Pango layout is a GObject, so it is released by dropping its reference.
void Unref(PangoLayout* layout) { g_object_unref(layout); }
using Layout = std::unique_ptr<PangoLayout, Freer<PangoLayout, Unref>>;

FontDescription Font(double size) {
  FontDescription font(pango_font_description_from_string(kFontFamily));
  // Absolute size is in device units, which are points on a PDF surface, scaled by PANGO_SCALE.
  pango_font_description_set_absolute_size(font.get(), size * PANGO_SCALE);
  return font;
}

// A layout that places glyphs where the font's metrics put them, unhinted
// and unrounded, so that columns stay exact across a line.
Layout NewLayout(cairo_t* cr, double size) {
  Layout layout(pango_cairo_create_layout(cr));
  PangoContext* context = pango_layout_get_context(layout.get());
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
  pango_context_set_round_glyph_positions(context, FALSE);
  // Tells the layout that its context changed, so the font options set above apply to it.
  pango_layout_context_changed(layout.get());
  const FontDescription font = Font(size);
  pango_layout_set_font_description(layout.get(), font.get());
  return layout;
}

// The font's column width and line height per point of size.
void MeasureFont(double& advance, double& height) {
  Surface surface(cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr));
  Cairo cr(cairo_create(surface.get()));
  Layout layout = NewLayout(cr.get(), kMeasureSize);
  constexpr int kColumns = 10;
  pango_layout_set_text(layout.get(), std::string(kColumns, '0').c_str(), -1);
  PangoRectangle logical;
  pango_layout_get_extents(layout.get(), nullptr, &logical);
  // Ten columns average the advance. Example: if the ten zeros measure 602 units at size 100,
  // advance is 0.602 per point of font size.
  advance = logical.width / double(PANGO_SCALE) / kColumns / kMeasureSize;
  height = logical.height / double(PANGO_SCALE) / kMeasureSize;
}

// The cairo write callback: the closure is RenderPdf's string, which grows by every chunk, and
// success is always reported.
cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

void DrawPage(cairo_t* cr, PangoLayout* layout, const Page& page, const PdfGeometry& geometry) {
  for (std::size_t row = 0; row < page.lines.size(); ++row) {
    const std::string& line = page.lines[row];
    // Trailing blanks are dropped and blank lines skipped, but row still counts, so later lines
    // keep their vertical place.
    const std::size_t end = line.find_last_not_of(' ');
    if (end == std::string::npos) continue;
    const std::string text = Cp850ToUtf8(std::string_view(line).substr(0, end + 1), false);
    pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
    cairo_move_to(cr, geometry.margin, geometry.margin + static_cast<double>(row) * geometry.pitch);
    pango_cairo_show_layout(cr, layout);
  }
}

}  // namespace

PdfGeometry PdfGeometryFor(const std::vector<Page>& pages, PaperSize paper) {
  PdfGeometry geometry;
  const bool letter = paper == PaperSize::kLetter;
  geometry.width = letter ? kLetterWidth : kA4Width;
  geometry.height = letter ? kLetterHeight : kA4Height;
  geometry.margin = kMargin;
  double advance = 0, height = 0;
  MeasureFont(advance, height);
  // Example: A4 gives 538.58 points across; a 132-column widest line at an advance of 0.6 gives
  // 538.58 / 79.2, about 6.8 points.
  const double across = (geometry.width - 2 * kMargin) / (WidestLine(pages) * advance);
  const double down = (geometry.height - 2 * kMargin) / (LongestPage(pages) * height);
  // The smaller size makes both directions fit; there is no lower limit, so very long lines give
  // very small type.
  geometry.fontSize = std::min(across, down);
  geometry.advance = geometry.fontSize * advance;
  geometry.pitch = geometry.fontSize * height;
  return geometry;
}

bool RenderPdf(const std::vector<Page>& pages, PaperSize paper, const std::string& title,
               std::string& pdf, std::string& error) {
  const PdfGeometry geometry = PdfGeometryFor(pages, paper);
  // Cleared because Append only appends.
  pdf.clear();
  Surface surface(
      cairo_pdf_surface_create_for_stream(Append, &pdf, geometry.width, geometry.height));
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, title.c_str());
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "VUZOVARA");
  {
    Cairo cr(cairo_create(surface.get()));
    Layout layout = NewLayout(cr.get(), geometry.fontSize);
    for (const Page& page : pages) {
      DrawPage(cr.get(), layout.get(), page, geometry);
      cairo_show_page(cr.get());
    }
    // With no pages, one blank page is emitted, so the PDF always has a page.
    if (pages.empty()) cairo_show_page(cr.get());
  }
  cairo_surface_finish(surface.get());
  // Errors raised while drawing surface here as well, after the finish.
  const cairo_status_t status = cairo_surface_status(surface.get());
  if (status == CAIRO_STATUS_SUCCESS) return true;
  error = cairo_status_to_string(status);
  return false;
}
