"""The program's screens as tmux shows them: the text and colour numbers of
every cell, which the pictures taken in each emulator are checked against,
and the reference rendering of them that each emulator is given to draw."""
import re
import shutil
import subprocess
import time
import unicodedata
from dataclasses import dataclass
from pathlib import Path

import screen_check

SCREENS = ["form", "calendar", "calculator", "lookup"]
# The keys (as tmux names them) that bring each screen from the form, and
# those that close it again.
TMUX_KEYS = {"form": [], "calendar": ["M-c"], "calculator": ["M-x"], "lookup": ["Enter", "F4"]}
TMUX_CLOSE = {"calendar": ["Escape"], "calculator": ["Escape"], "lookup": ["Escape"]}

# The colours of the sample installation's terminal (OrvoTerm.ini, Col1):
# each style's PC foreground and background.
SAMPLE_STYLES = [(14, 1), (7, 1), (1, 7), (0, 3), (15, 0)]


def install(source, binary, dest):
    """A scratch installation of the sample with the tests' form, which has
    a look-up field; returns its environment."""
    out = subprocess.run([str(source / "scripts" / "make-installation.sh"), str(binary), str(dest)],
                         check=True, capture_output=True, text=True).stdout
    shutil.copyfile(source / "tests" / "e2e" / "fixtures" / "lookup-form.ZPN",
                    dest / "FORMS" / "EXPCODES.ZPN")
    return dict(re.findall(r"(\w+)='([^']*)'", out))


@dataclass
class Screen:
    cells: list  # [row][column] = (character, foreground, background)
    cursor: tuple  # (row, column), 0-based, or None when hidden

    def text(self):
        return "\n".join("".join(cell[0] for cell in row) for row in self.cells)

    def table_faults(self):
        """Colour numbers that are not those of the colour table for the
        sample's styles."""
        allowed = {(screen_check.PC_TO_TERMINAL[fg], screen_check.PC_TO_TERMINAL[bg])
                   for fg, bg in SAMPLE_STYLES}
        used = {(fg, bg) for row in self.cells for _, fg, bg in row}
        return [f"colours {fg} on {bg} are no style's" for fg, bg in sorted(used - allowed)]


def parse_capture(text):
    """tmux's capture-pane -e -p -N output: the cells with their colour
    numbers (-1 the terminal's own)."""
    cells = []
    fg, bg = -1, -1  # the colours go on from one line to the next
    for line in text.split("\n")[:screen_check.ROWS]:
        row = []
        for part in re.split(r"(\x1b\[[0-9;]*m)", line):
            if part.startswith("\x1b["):
                fg, bg = _apply_sgr(part[2:-1], fg, bg)
                continue
            row.extend((char, fg, bg) for char in part)
        row = row[:screen_check.COLUMNS]
        row += [(" ", fg, bg)] * (screen_check.COLUMNS - len(row))
        cells.append(row)
    return cells


def _apply_sgr(params, fg, bg):
    codes = [int(p) if p else 0 for p in params.split(";")]
    i = 0
    while i < len(codes):
        code = codes[i]
        if code == 0:
            fg, bg = -1, -1
        elif 30 <= code <= 37:
            fg = code - 30
        elif 90 <= code <= 97:
            fg = code - 90 + 8
        elif 40 <= code <= 47:
            bg = code - 40
        elif 100 <= code <= 107:
            bg = code - 100 + 8
        elif code == 39:
            fg = -1
        elif code == 49:
            bg = -1
        elif code in (38, 48) and i + 2 < len(codes) and codes[i + 1] == 5:
            fg, bg = (codes[i + 2], bg) if code == 38 else (fg, codes[i + 2])
            i += 2
        i += 1
    return fg, bg


def _sgr(fg, bg, colours):
    parts = ["0"]
    if colours < 16:
        if fg >= 8:
            parts.append("1")
            fg -= 8
        bg = bg - 8 if bg >= 8 else bg
    if fg >= 0:
        parts.append(str(30 + fg if fg < 8 else 90 + fg - 8))
    if bg >= 0:
        parts.append(str(40 + bg if bg < 8 else 100 + bg - 8))
    return f"\x1b[{';'.join(parts)}m"


# The VT100's line drawing, which xterm shows in any locale: frames, single
# and double lines alike, and the shaded blocks.
LINE_DRAWING = dict(zip("─═│║┌╔┐╗└╚┘╝├╠┤╣┬╦┴╩┼╬░▒▓", "qqxxllkkmmjjttuuwwvvnnaaa"))
# The stated plain-ASCII stand-ins of what has no letter to lose its accent.
ASCII_STAND_INS = {"€": "E", "◄": "<", "►": ">", "▲": "^", "▼": "v", "·": ".", "█": "#",
                   "■": "#"}


def ascii_glyph(char):
    """A character as a terminal in the C locale is given it: itself, a line
    drawing character (with True), or its stand-in."""
    if " " <= char <= "~":
        return char, False
    if char in LINE_DRAWING:
        return LINE_DRAWING[char], True
    if char in ASCII_STAND_INS:
        return ASCII_STAND_INS[char], False
    base = unicodedata.normalize("NFD", char)[0]
    return (base, False) if " " <= base <= "~" else ("?", False)


def reference_text(screen, glyphs, colours, ascii_only=False):
    """The bytes that draw the screen's cells on a terminal: in a UTF-8
    locale with the program's stated fallbacks for glyphs that terminal
    cannot show, or in the C locale in plain ASCII with line drawing.  On a
    terminal type of 8 colours a bright foreground is shown as bold and a
    bright background as its dark form."""
    out = []
    for number, row in enumerate(screen.cells):
        out.append(f"\x1b[{number + 1};1H")
        shown = None
        for char, fg, bg in row:
            if (fg, bg) != shown:
                out.append(_sgr(fg, bg, colours))
                shown = (fg, bg)
            if ascii_only:
                glyph, drawing = ascii_glyph(char)
                out.append(f"\x1b(0{glyph}\x1b(B" if drawing else glyph)
            else:
                out.append(glyphs.get(char, char))
    return "".join(out).encode()


class Tmux:
    def __init__(self, work):
        self.socket = work / "tmux.sock"
        self.conf = work / "tmux.conf"
        self.conf.write_text("set -g escape-time 0\nset -g status off\n"
                             "set -g default-terminal tmux-256color\n")

    def __call__(self, *args):
        return subprocess.run(["tmux", "-S", str(self.socket), *args], capture_output=True,
                              text=True).stdout

    def steady(self):
        before = None
        for _ in range(100):
            now = self("capture-pane", "-e", "-p", "-N")
            if now == before:
                return now
            before = now
            time.sleep(0.15)
        return before

    def screen(self):
        capture = self.steady()
        x, y, shown = self("display", "-p", "#{cursor_x} #{cursor_y} #{cursor_flag}").split()
        return Screen(parse_capture(capture), (int(y), int(x)) if shown == "1" else None)


def capture_references(source, binary, work):
    """The program's screens in tmux: the form, and each pop-up opened from
    it."""
    work.mkdir(parents=True, exist_ok=True)
    env = install(source, binary, work / "installation")
    tmux = Tmux(work)
    command = ["env", "-i", f"PATH={Path('/usr/bin')}:/bin", "TERM=tmux-256color",
               "LANG=C.UTF-8", "LC_ALL=C.UTF-8"] + [f"{k}={v}" for k, v in env.items()]
    tmux("-f", str(tmux.conf), "new-session", "-d", "-x", "80", "-y", "25",
         *command, str(binary / "expcodes-lines"))
    screens = {}
    try:
        for _ in range(200):
            if "Consulta de conceptes" in tmux("capture-pane", "-p"):
                break
            time.sleep(0.05)
        for name in SCREENS:
            for key in TMUX_KEYS[name]:
                tmux("send-keys", key)
                time.sleep(0.2)
            screens[name] = tmux.screen()
            for key in TMUX_CLOSE.get(name, []):
                tmux("send-keys", key)
                time.sleep(0.2)
    finally:
        tmux("kill-server")
    return screens
