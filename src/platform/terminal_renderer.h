// The bytes that show the console's screen model on a terminal.
//
// TerminalCapabilities holds what the renderer needs of a terminal type, read
// once from its terminfo entry (with the entry's keys, which the keyboard
// decoder reads).  TerminalRenderer remembers what the terminal
// shows (cells, cursor, rendition) and turns the model into the fewest bytes
// it can: only the cells that changed, a cursor move only where the next cell
// is not where the cursor already stands, the rendition only when it changes,
// and nothing to reset it afterwards.  It writes nothing itself; the console
// writes what it returns.
//
// Characters: in UTF-8, or where the locale's character set lacks one, as
// its stand-in (platform/terminal_glyphs.h), frames in the terminal's
// alternate character set.
//
// Colours: the PC colour order is mapped to the terminal's.  A terminal with
// 16 colours or more shows the bright colours 8..15 as its own colours 8..15,
// for foreground and background; one with 8 shows a bright foreground as bold
// and a bright background as its dark form; one without colour shows a
// background other than black as reverse video and a bright foreground as
// bold.  Colours are set directly, so no colour pairs are used up.
#ifndef PLATFORM_TERMINAL_RENDERER_H_
#define PLATFORM_TERMINAL_RENDERER_H_

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/terminal_glyphs.h"
#include "platform/terminal_keys.h"

struct TerminalCapabilities {
  int colours = 0;                         // the PC colours the terminal can show: 0, 8 or 16
  std::array<std::string, 16> foreground;  // per PC colour
  std::array<std::string, 16> background;
  std::string moveTo;  // parameterised: row, column (0-based)
  std::string attributesOff;
  std::string bold;
  std::string reverse;
  std::string cursorHidden;
  std::string cursorNormal;
  std::string cursorVisible;
  std::string cursorShape;  // parameterised: the DECSCUSR shape
  std::string cursorShapeReset;
  std::string enterScreen;  // the alternate screen
  std::string leaveScreen;
  std::string clearScreen;
  std::string alert;           // the bell
  std::string acsc;            // the alternate character set's line drawing
  std::string enterAcs;        // into the alternate character set
  std::string exitAcs;
  std::string enableAcs;       // makes the alternate character set usable
  bool mouse = false;          // reports the mouse
  bool autoMargins = false;    // writing the last column wraps
  bool newlineGlitch = false;  // ... only when the next character comes
  TerminfoKeys keys;           // the key capabilities, for the keyboard decoder

  // Reads the terminfo entry of the terminal type (the TERMINFO variable and
  // the system's database are searched as usual).  False when the type is
  // unknown; caps is then left as it was.
  static bool Load(const std::string& type, TerminalCapabilities& caps);
  // Whether the system has a terminfo entry for the type at all (one that
  // Load refuses may lack only cursor addressing, as "dumb" does).
  static bool Known(const std::string& type);
};

class TerminalRenderer {
 public:
  explicit TerminalRenderer(const TerminalCapabilities& caps) : caps_(caps) {}

  // How characters are shown (the locale's character set, the glyphs the
  // terminal lacks); UTF-8 with every glyph until set.  Repaints everything.
  void SetGlyphs(GlyphEncoder glyphs);
  // A code page 850 text as the terminal shows it.
  std::string Text(std::string_view cp850) const { return glyphs_.Text(cp850); }

  // The bytes that make the terminal show the screen model and its cursor.
  // height and width: the terminal's size, at least the model's.
  std::string Render(const Console& screen, int height, int width);

  // Forgets what the terminal shows: the next Render clears the terminal and
  // writes every cell.
  void Invalidate();

  // The bytes that clear the terminal in its own colours, for a screen that
  // is not the model's (the notice of a terminal too small).
  std::string ClearForText();
  // The bytes that write text at (row, column), 0-based, in the terminal's
  // own colours.
  std::string TextAt(int row, int column, const std::string& text);

  // The rendition back to the terminal's own and the cursor shown, for
  // giving the terminal back.
  std::string Reset();

 private:
  struct Rendition {
    int foreground = -1;  // PC colour written, -1 the terminal's own
    int background = -1;
    bool bold = false;
    bool reverse = false;
    bool operator==(const Rendition&) const = default;
  };

  Rendition RenditionOf(unsigned char attr) const;
  void SetRendition(const Rendition& wanted, std::string& out);
  void MoveTo(int row, int column, std::string& out);
  void ShowCursor(const Console& screen, std::string& out);
  void WriteGlyph(int row, int column, unsigned char attr, unsigned char ch, std::string& out);

  TerminalCapabilities caps_;
  GlyphEncoder glyphs_;
  bool alternate_ = false;  // the terminal is in its alternate character set
  std::vector<Cell> shown_;  // empty: unknown, repaint everything
  Rendition rendition_;
  bool renditionKnown_ = false;
  int row_ = -1;  // where the terminal's cursor is (0-based); -1 unknown
  int column_ = -1;
  std::optional<CursorShape> shownShape_;  // what the cursor shows; empty: unknown
};

#endif  // PLATFORM_TERMINAL_RENDERER_H_
