/*
 * Reads a terminfo entry into TerminalCapabilities and uses them to draw the 80x25 screen model as
 * escape strings. Load and Known make the named entry curses' current terminal for a moment and
 * then restore the earlier one. TerminalRenderer keeps a copy of the cells it last sent and the
 * terminal state it believes in: cursor position, rendition, whether the alternate set is on, and
 * cursor shape. Render writes only the cells that differ, and it moves or switches modes only when
 * that belief says it must. Invalidate, ClearForText and Reset drop the belief, so the next Render
 * clears and redraws everything.
 */
#include "platform/terminal_renderer.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

#include "platform/codepage.h"

namespace {

// The terminal's (ANSI) colour numbers of the PC colours 0-7: black, blue,
// green, cyan, red, magenta, brown, grey.
constexpr std::array<int, 8> kAnsiColour = {0, 4, 2, 6, 1, 5, 3, 7};

// A string capability of the entry loaded, or empty.
std::string StringCapability(const char* name) {
  const char* value = tigetstr(const_cast<char*>(name));
  // tigetstr gives a null pointer for a capability the entry lacks and (char*)-1 for a name that
  // is not a string capability. Both become empty.
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
  return value;
}

std::string WithParameter(const std::string& capability, int value) {
  if (capability.empty()) return {};
  const char* text = tiparm(capability.c_str(), value);
  return text == nullptr ? std::string() : std::string(text);
}

// The colour strings: setaf/setab take the terminal's own colour numbers, the
// older setf/setb the PC's.
void LoadColours(TerminalCapabilities& caps) {
  const std::string setaf = StringCapability("setaf");
  const std::string setab = StringCapability("setab");
  const std::string setf = StringCapability("setf");
  const std::string setb = StringCapability("setb");
  const bool ansi = !setaf.empty() && !setab.empty();
  const int count = tigetnum(const_cast<char*>("colors"));
  // Any count of 16 or more is used as 16 colours, for example 256 gives 16; 8 to 15 gives 8, and
  // fewer gives none.
  caps.colours = count >= 16 ? 16 : count >= 8 ? 8 : 0;
  // Without a complete setaf/setab pair or setf/setb pair, no colour can be set, so none is used.
  if (!ansi && (setf.empty() || setb.empty())) caps.colours = 0;
  for (int colour = 0; colour < caps.colours; ++colour) {
    // For setaf/setab the PC number is mapped, keeping the bright bit: PC 12 gives kAnsiColour[4]
    // = 1, plus 8, which is 9. The setf/setb pair takes PC numbers as they are.
    const int terminalColour = ansi ? kAnsiColour[colour & 7] + (colour & 8) : colour;
    caps.foreground[colour] = WithParameter(ansi ? setaf : setf, terminalColour);
    caps.background[colour] = WithParameter(ansi ? setab : setb, terminalColour);
  }
}

}  // namespace

bool TerminalCapabilities::Known(const std::string& type) {
  // setupterm replaces cur_term. The earlier terminal is put back on failure; on success
  // set_curterm hands back the entry just loaded, which del_curterm frees.
  TERMINAL* const previous = cur_term;
  int error = 0;
  if (setupterm(type.c_str(), STDOUT_FILENO, &error) != OK) {
    set_curterm(previous);
    return false;
  }
  del_curterm(set_curterm(previous));
  return true;
}

bool TerminalCapabilities::Load(const std::string& type, TerminalCapabilities& caps) {
  TERMINAL* const previous = cur_term;
  int error = 0;
  if (setupterm(type.c_str(), STDOUT_FILENO, &error) != OK) {
    set_curterm(previous);
    return false;
  }
  TerminalCapabilities loaded;
  LoadColours(loaded);
  loaded.moveTo = StringCapability("cup");
  loaded.attributesOff = StringCapability("sgr0");
  loaded.bold = StringCapability("bold");
  loaded.reverse = StringCapability("rev");
  loaded.cursorHidden = StringCapability("civis");
  loaded.cursorNormal = StringCapability("cnorm");
  loaded.cursorVisible = StringCapability("cvvis");
  loaded.cursorShape = StringCapability("Ss");
  loaded.cursorShapeReset = StringCapability("Se");
  loaded.enterScreen = StringCapability("smcup");
  loaded.leaveScreen = StringCapability("rmcup");
  loaded.clearScreen = StringCapability("clear");
  loaded.alert = StringCapability("bel");
  loaded.acsc = StringCapability("acsc");
  loaded.enterAcs = StringCapability("smacs");
  loaded.exitAcs = StringCapability("rmacs");
  loaded.enableAcs = StringCapability("enacs");
  // With either switch string missing the alternate set cannot be entered or left, so an empty
  // acsc keeps the encoder from using it.
  if (loaded.enterAcs.empty() || loaded.exitAcs.empty()) loaded.acsc.clear();
  loaded.mouse = !StringCapability("kmous").empty();
  loaded.autoMargins = tigetflag(const_cast<char*>("am")) > 0;
  loaded.newlineGlitch = tigetflag(const_cast<char*>("xenl")) > 0;
  for (const std::string& name : TerminfoKeyNames()) {
    std::string value = StringCapability(name.c_str());
    if (!value.empty()) loaded.keys.emplace_back(name, std::move(value));
  }
  del_curterm(set_curterm(previous));
  // The entry is freed before this check. caps is left as it was unless cursor addressing exists.
  if (loaded.moveTo.empty()) return false;  // a screen cannot be shown on it
  caps = std::move(loaded);
  return true;
}

TerminalRenderer::Rendition TerminalRenderer::RenditionOf(unsigned char attr) const {
  // The low nibble is the foreground and the high one the background: 0x1E gives 14 on 1. With 8
  // colours that becomes 6 on 1 in bold.
  const int foreground = attr & 15;
  const int background = attr >> 4;
  Rendition rendition;
  if (caps_.colours == 16) {
    rendition.foreground = foreground;
    rendition.background = background;
  } else if (caps_.colours == 8) {
    rendition.foreground = foreground & 7;
    rendition.background = background & 7;
    rendition.bold = foreground >= 8 && !caps_.bold.empty();
  } else {
    // Without colours a bright foreground is shown as bold and any background but black as
    // reverse.
    rendition.bold = foreground >= 8 && !caps_.bold.empty();
    rendition.reverse = background != 0 && !caps_.reverse.empty();
  }
  return rendition;
}

void TerminalRenderer::SetRendition(const Rendition& wanted, std::string& out) {
  if (renditionKnown_ && wanted == rendition_) return;
  // Bold and reverse are only switched off all at once, with the colours.
  const bool off = !renditionKnown_ || (rendition_.bold && !wanted.bold) ||
                   (rendition_.reverse && !wanted.reverse) ||
                   (wanted.foreground < 0 && rendition_.foreground >= 0) ||
                   (wanted.background < 0 && rendition_.background >= 0);
  if (off) {
    out += caps_.attributesOff;
    rendition_ = Rendition{};
  }
  if (wanted.bold && !rendition_.bold) out += caps_.bold;
  if (wanted.reverse && !rendition_.reverse) out += caps_.reverse;
  if (wanted.foreground >= 0 && wanted.foreground != rendition_.foreground)
    out += caps_.foreground[wanted.foreground];
  if (wanted.background >= 0 && wanted.background != rendition_.background)
    out += caps_.background[wanted.background];
  rendition_ = wanted;
  renditionKnown_ = true;
}

void TerminalRenderer::MoveTo(int row, int column, std::string& out) {
  // A tracked position of -1 never matches, so after Invalidate or a wrap a cup string is always
  // sent.
  if (row == row_ && column == column_) return;
  const char* move = tiparm(caps_.moveTo.c_str(), row, column);
  if (move != nullptr) out += move;
  row_ = row;
  column_ = column;
}

// Hidden, or a half block (shown as an underline, the nearest shape the
// terminal has) in insert mode and a full block in overwrite mode.
void TerminalRenderer::ShowCursor(const Console& screen, std::string& out) {
  const CursorShape shape = screen.cursorShape();
  // The console counts rows and columns from 1 and cup from 0. A hidden cursor is not moved.
  if (shape != CursorShape::kHidden) MoveTo(screen.CursorRow() - 1, screen.CursorColumn() - 1, out);
  // The shape strings are sent only when the shape changes. Invalidate resets the shape, so the
  // next call sends it again.
  if (shownShape_ == shape) return;
  shownShape_ = shape;
  if (shape == CursorShape::kHidden) {
    out += caps_.cursorHidden;
    return;
  }
  const bool block = shape == CursorShape::kOverwrite;
  out += block && !caps_.cursorVisible.empty() ? caps_.cursorVisible : caps_.cursorNormal;
  // The parameter is the DECSCUSR style: 2 is a steady block and 4 a steady underline. An entry
  // without Ss sends nothing here.
  out += WithParameter(caps_.cursorShape, block ? 2 : 4);
}

void TerminalRenderer::SetGlyphs(GlyphEncoder glyphs) {
  glyphs_ = std::move(glyphs);
  Invalidate();
}

// One cell's glyph at (row, column), 0-based.  The alternate character set
// is left before anything else is written, and before the rendition
// changes (resetting the rendition may reset it too).
void TerminalRenderer::WriteGlyph(int row, int column, unsigned char attr, unsigned char ch,
                                  std::string& out) {
  const GlyphEncoder::Glyph glyph = glyphs_.Encode(ch);
  const Rendition rendition = RenditionOf(attr);
  // The alternate set is left before the rendition changes or while it is unknown, because sgr0
  // may switch it off without the renderer knowing.
  if (alternate_ && (!glyph.alternate || !renditionKnown_ || !(rendition == rendition_))) {
    out += caps_.exitAcs;
    alternate_ = false;
  }
  MoveTo(row, column, out);
  SetRendition(rendition, out);
  if (glyph.alternate && !alternate_) {
    out += caps_.enterAcs;
    alternate_ = true;
  }
  out += glyph.bytes;
}

std::string TerminalRenderer::Render(const Console& screen, int height, int width) {
  std::string out;
  // An empty copy means the first Render after Invalidate. Clearing the screen leaves the cursor
  // at the top left; without a clear string the position is unknown.
  if (shown_.empty()) {
    if (glyphs_.charset() != TerminalCharset::kUtf8) out += caps_.enableAcs;
    out += caps_.attributesOff;
    rendition_ = Rendition{};
    renditionKnown_ = true;
    out += caps_.clearScreen;
    row_ = column_ = caps_.clearScreen.empty() ? -1 : 0;
    // Every screen cell then differs from the copy, so the whole screen is written.
    shown_.assign(Console::kRows * Console::kColumns, Cell{0, 0xFF});  // no cell looks like it
  }
  for (int row = 0; row < Console::kRows; ++row) {
    for (int column = 0; column < Console::kColumns; ++column) {
      const Cell cell = screen.ReadCell(row + 1, column + 1);
      Cell& shown = shown_[row * Console::kColumns + column];
      if (shown == cell) continue;
      shown = cell;
      // Writing the terminal's last cell would scroll it.
      if (row == height - 1 && column == width - 1 && caps_.autoMargins && !caps_.newlineGlitch)
        continue;
      WriteGlyph(row, column, cell.attr, cell.ch, out);
      // Writing the last column of the terminal's width leaves the cursor position unknown, so the
      // next cell is written only after an explicit move.
      if (++column_ >= width) row_ = column_ = -1;  // where it wraps to is the terminal's own
    }
  }
  // The alternate set is left at the end so that the cursor strings and any later text are not
  // drawn in line-drawing characters.
  if (alternate_) {
    out += caps_.exitAcs;
    alternate_ = false;
  }
  ShowCursor(screen, out);
  return out;
}

void TerminalRenderer::Invalidate() {
  shown_.clear();
  renditionKnown_ = false;
  row_ = column_ = -1;
  shownShape_.reset();
}

// This drops the copy, so the screen is fully redrawn once the notice is gone. The state left by
// sgr0, civis and clear is then recorded as known.
std::string TerminalRenderer::ClearForText() {
  Invalidate();
  rendition_ = Rendition{};
  renditionKnown_ = true;
  shownShape_ = CursorShape::kHidden;
  if (!caps_.clearScreen.empty()) row_ = column_ = 0;
  return caps_.attributesOff + caps_.cursorHidden + caps_.clearScreen;
}

std::string TerminalRenderer::TextAt(int row, int column, const std::string& text) {
  std::string out;
  MoveTo(row, column, out);
  // The tracked column moves by the text's length so that a following TextAt on the same spot
  // sends no move.
  column_ += static_cast<int>(text.size());
  return out + text;
}

std::string TerminalRenderer::Reset() {
  // The strings are built before Invalidate, so the next Render still begins with a full clear and
  // redraw.
  std::string out = caps_.attributesOff + caps_.cursorNormal;
  Invalidate();
  return out;
}
