"""The terminal emulators, the key table, and one emulator's session under
the X server: its driver script, the keys typed into keycodes, the
program's screens and their pictures."""
import os
import re
import shutil
import subprocess
import time
from dataclasses import dataclass, field
from pathlib import Path

import screen_check
import xserver
from references import install, reference_text


@dataclass
class Emulator:
    name: str  # names its fixture table and pictures
    title: str  # as the README's table names it
    argv: list  # the emulator's command line, before the command it runs
    env: dict = field(default_factory=dict)
    screens: bool = True  # take pictures of the program's screens
    glyphs: dict = field(default_factory=dict)  # stated fallbacks of the program there
    ascii: bool = False  # the locale is C: plain ASCII, frames in line drawing
    alt_modes: bool = False  # answers whether Alt sends Esc (xterm's modes 1036, 1039)
    files: dict = field(default_factory=dict)  # its settings: file under HOME, text


# Each in its default settings: HOME and the configuration directories are
# empty ones of the session's own.
EMULATORS = [
    Emulator("xterm", "xterm", ["xterm", "-geometry", "80x25", "-e"], alt_modes=True),
    Emulator("xterm-c", "xterm in the C locale (not UTF-8)", ["xterm", "-geometry", "80x25", "-e"],
             env={"LANG": "C", "LC_ALL": "C"}, ascii=True, alt_modes=True),
    Emulator("rxvt-unicode", "rxvt-unicode", ["urxvt", "-geometry", "80x25", "-e"],
             glyphs={"\u25c4": "<", "\u25ba": ">"}),
    Emulator("pterm", "PuTTY (pterm), function keys ESC[n~", ["pterm", "-geometry", "80x25", "-e"]),
    Emulator("pterm-xterm216", "PuTTY (pterm), function keys Xterm 216+",
             ["pterm", "-geometry", "80x25", "-xrm", "pterm.LinuxFunctionKeys: 6", "-e"],
             screens=False),
    Emulator("kitty", "kitty",
             ["kitty", "-o", "initial_window_width=80c", "-o", "initial_window_height=25c",
              "-o", "remember_window_size=no"],
             env={"LIBGL_ALWAYS_SOFTWARE": "1"}),
    Emulator("alacritty", "Alacritty",
             ["alacritty", "-o", "window.dimensions.columns=80", "-o",
              "window.dimensions.lines=25", "-e"],
             env={"LIBGL_ALWAYS_SOFTWARE": "1"}),
    Emulator("xfce4-terminal", "xfce4-terminal (VTE, as GNOME Terminal)",
             ["xfce4-terminal", "--disable-server", "--geometry", "80x25", "-x"]),
    # The one setting that gives the program the keys xfce4-terminal keeps
    # for its menus and help: Preferences, Advanced, Shortcuts.
    Emulator("xfce4-terminal-no-shortcuts",
             "xfce4-terminal, its menu, mnemonic and help shortcuts off",
             ["xfce4-terminal", "--disable-server", "--geometry", "80x25", "-x"], screens=False,
             files={".config/xfce4/terminal/terminalrc":
                    "[Configuration]\nShortcutsNoMenukey=TRUE\nShortcutsNoMnemonics=TRUE\n"
                    "ShortcutsNoHelpkey=TRUE\n"}),
]

# The key table: every key the program reads, as xdotool names it, and the
# key code the keyboard reader must make of it.
KEYS = (
    [(f"F{n}", 0x3B00 + (n - 1) * 0x100) for n in range(1, 11)]
    + [(f"shift+F{n}", 0x5400 + (n - 1) * 0x100) for n in range(1, 11)]
    + [(f"ctrl+F{n}", 0x5E00 + (n - 1) * 0x100) for n in range(1, 11)]
    + [(f"alt+F{n}", 0x6800 + (n - 1) * 0x100) for n in range(1, 11)]
    + [("F11", 0x8500), ("F12", 0x8600)]
    + [("alt+x", 0x2D00), ("alt+c", 0x2E00), ("alt+f", 0x2100), ("alt+e", 0xD5)]
    + [("ctrl+Left", 0x7300), ("ctrl+Right", 0x7400), ("ctrl+Home", 0x7700)]
    + [("Up", 0x4800), ("Down", 0x5000), ("Left", 0x4B00), ("Right", 0x4D00),
       ("Home", 0x4700), ("End", 0x4F00), ("Prior", 0x4900), ("Next", 0x5100),
       ("Insert", 0x5200), ("Delete", 0x5300)]
    + [("Return", 0x0D), ("Tab", 0x09), ("shift+Tab", 0x0F00), ("BackSpace", 0x08),
       ("Escape", 0x1B)]
    + [("KP_Up", 0x4800), ("KP_Begin", 0x4C00), ("KP_Delete", 0x5300), ("KP_Enter", 0x0D),
       ("KP_Add", ord("+")), ("KP_Subtract", ord("-")), ("KP_Multiply", ord("*")),
       ("KP_Divide", ord("/"))]
    + [("ctrl+b", 0x02), ("ctrl+c", 0x03), ("ctrl+v", 0x16), ("ctrl+y", 0x19)]
    + [("a", ord("a")), ("shift+a", ord("A")), ("eacute", 0x82), ("ccedilla", 0x87)]
)
# Typed after every key: a plain key every terminal sends as it is, whose
# arrival shows that everything the key sent has arrived.
SENTINEL = ("z", 0x7A)

# The keys typed on the program to reach each screen, from the form.
SCREEN_KEYS = {"form": [], "calendar": ["alt+c"], "calculator": ["alt+x"],
               "lookup": ["Return", "F4"]}
SCREEN_CLOSE = {"calendar": ["Escape"], "calculator": ["Escape"], "lookup": ["Escape"]}


def wait_for(condition, seconds, step=0.05):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(step)
    return condition()


@dataclass
class KeyRow:
    key: str
    expected: int
    sent: str = ""  # hexadecimal bytes; empty: the terminal sent nothing
    decoded: list = field(default_factory=list)  # the key codes keycodes showed
    status: str = "ok"  # ok, kept, or same-as:<key>


class KeyLog:
    """keycodes' log, read as it grows: "bytes HEX" and "key 0xNNNN ..."."""

    def __init__(self, path):
        self.path = path

    def lines(self):
        try:
            text = self.path.read_text(errors="replace")
        except FileNotFoundError:
            return []
        return text.split("\n")[:-1]  # complete lines only

    def find_key(self, code, start):
        for at, line in enumerate(self.lines()[start:], start):
            if line.startswith("key ") and int(line.split()[1], 16) == code:
                return at
        return None

    def head(self, word):
        for line in self.lines():
            if line.startswith(word + " ") or line == word:
                return line[len(word) + 1:]
        return ""


class Session:
    def __init__(self, emulator, work, display_server, source, binary):
        self.emulator = emulator
        self.work = work
        self.x = display_server
        self.source = source
        self.binary = binary
        self.result = Result(emulator)
        shutil.rmtree(work, ignore_errors=True)
        work.mkdir(parents=True)

    # ---- The emulator and its driver -------------------------------------
    def environment(self, installation):
        home = self.work / "home"
        for sub in ("", ".config", ".cache", "runtime"):
            (home / sub).mkdir(parents=True, exist_ok=True)
        os.chmod(home / "runtime", 0o700)
        for name, text in self.emulator.files.items():
            (home / name).parent.mkdir(parents=True, exist_ok=True)
            (home / name).write_text(text)
        env = {"PATH": os.environ["PATH"], "DISPLAY": self.x.display, "HOME": str(home),
               "XDG_CONFIG_HOME": str(home / ".config"), "XDG_CACHE_HOME": str(home / ".cache"),
               "XDG_RUNTIME_DIR": str(home / "runtime"), "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"}
        env.update(installation)
        env.update(self.emulator.env)
        return env

    def write_driver(self, screens):
        """The script the emulator runs: a screen of one colour (to find the
        cells), the 16 colours, keycodes, the reference screens, the
        program; the harness lets it go on from one step to the next."""
        palette = "".join(f"\\033[{row + 1};1H\\033[{40 + row if row < 8 else 92 + row}m%80s"
                          for row in range(16))
        refs = " ".join(screens)
        program = (f"""'{self.binary}/expcodes-lines'
echo $? >"$dir/program.status"
""" if screens else "")
        # After keycodes, the terminal's own answer: are its Alt modes as
        # they were (xterm's default: reset, 2)?
        alt_modes = ("""stty raw -echo; printf '\\033[?1036$p\\033[?1039$p'
read -r -t 2 -d y first; read -r -t 2 -d y second; stty sane
printf '%s\\n%s\\n' "${first#?}" "${second#?}" >"$dir/alt-modes"
""" if self.emulator.alt_modes else "")
        driver = self.work / "driver.sh"
        driver.write_text(f"""#!/bin/bash
dir='{self.work}'
step() {{ : >"$dir/at.$1"; until [[ -e "$dir/go.$1" ]]; do sleep 0.02; done; }}
printf '\\033[?25l\\033[0;45m\\033[2J'
step cells
printf '\\033[0m\\033[2J{palette}' {' '.join('""' for _ in range(16))}
step palette
printf '\\033[0m\\033[2J\\033[H\\033[?25h'
'{self.binary}/keycodes' --log "$dir/keys.log"
echo $? >"$dir/keycodes.status"
{alt_modes}step refs
for screen in {refs}; do
  printf '\\033[0m\\033[?25l\\033[2J'
  cat "$dir/ref-$screen.txt"
  step "ref-$screen"
done
printf '\\033[0m\\033[2J\\033[H\\033[?25h'
: >"$dir/at.program"
{program}step end
""")
        driver.chmod(0o755)
        return driver

    def at(self, step, seconds=30):
        return wait_for(lambda: (self.work / f"at.{step}").exists(), seconds)

    def go(self, step):
        (self.work / f"go.{step}").touch()

    def find_window(self):
        """The emulator's window: the largest one on the screen (it is the
        only program there)."""
        def largest():
            tree = self.x.run(["xwininfo", "-root", "-children"]).stdout
            best = None
            for line in tree.splitlines():
                parts = line.split()
                if not parts or not parts[0].startswith("0x"):
                    continue
                size = re.search(r"\s(\d+)x(\d+)\+-?\d+\+-?\d+", line)
                if not size:
                    continue
                area = int(size.group(1)) * int(size.group(2))
                state = self.x.run(["xwininfo", "-id", parts[0]]).stdout
                if "IsViewable" in state and (best is None or area > best[0]):
                    best = (area, parts[0])
            return best[1] if best and best[0] > 100 * 100 else None
        return wait_for(largest, 20, 0.2)

    def check_alt_modes(self):
        """xterm's Alt modes, after keycodes has ended, as they were before
        it: reset (the terminal's default)."""
        if not self.emulator.alt_modes:
            return
        answer = (self.work / "alt-modes").read_text(errors="replace").split("\n")[:2]
        for mode, line in zip(("1036", "1039"), answer):
            if f"[?{mode};2$" not in line:
                self.result.problems.append(f"mode {mode} after keycodes: {line!r}, not reset")

    def terminal_colours(self):
        """The colours of the terminal type the emulator set in TERM."""
        term = self.result.log_head.get("term", "")
        out = subprocess.run(["tput", "-T", term, "colors"], capture_output=True, text=True)
        return int(out.stdout.strip()) if out.returncode == 0 and out.stdout.strip() else 8

    def focus(self):
        self.x.xdotool("windowfocus", "--sync", self.window)
        self.x.xdotool("mousemove", "--window", self.window, "1", "1")

    def picture(self, name):
        return screen_check.take_picture(self.x, self.window, self.work / f"{name}.png")

    def run(self, references):
        installation = install(self.source, self.binary, self.work / "installation")
        screens = list(references) if references else []
        driver = self.write_driver(screens)
        proc = subprocess.Popen(self.emulator.argv + [str(driver)],
                                env=self.environment(installation), cwd=self.work,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                start_new_session=True)
        xserver.track(proc.pid)
        try:
            if not self.at("cells", 60):
                self.result.problems.append("the emulator did not start its command")
                return self.result
            self.window = self.find_window()
            self.focus()
            self.grid = screen_check.Grid(self.picture("cells"))
            self.go("cells")
            self.at("palette")
            self.palette = screen_check.palette_from(self.picture("palette"), self.grid)
            self.go("palette")
            self.type_keys()
            self.at("refs")
            self.check_alt_modes()
            self.colours = self.terminal_colours()
            for screen in screens:
                (self.work / f"ref-{screen}.txt").write_bytes(
                    reference_text(references[screen], self.emulator.glyphs, self.colours,
                                   self.emulator.ascii))
            self.go("refs")
            if references:
                self.check_screens(references)
            if self.at("end", 20):
                self.go("end")
            try:
                proc.wait(timeout=20)
            except subprocess.TimeoutExpired:
                pass  # a slow window's closing is no concern here: it is ended below
        except Exception as error:  # noqa: BLE001 - told in the result, the session goes on
            self.result.problems.append(f"{type(error).__name__}: {error}")
        finally:
            if proc.poll() is None:
                os.killpg(proc.pid, 9)
                proc.wait()
            xserver.untrack(proc.pid)
        return self.result

    # ---- Keys ---------------------------------------------------------------
    def sentinel(self, log, start, seconds):
        self.x.xdotool("key", "--clearmodifiers", SENTINEL[0])
        return wait_for(lambda: log.find_key(SENTINEL[1], start), seconds, 0.02)

    def type_keys(self):
        log = KeyLog(self.work / "keys.log")
        wait_for(lambda: log.path.exists(), 20)
        ready = None
        for _ in range(40):
            ready = self.sentinel(log, 0, 0.5)
            if ready is not None:
                break
        if ready is None:
            self.result.problems.append("keycodes did not read the keys")
            return
        self.result.log_head = {word: log.head(word)
                                for word in ("term", "attributes", "version", "identity",
                                             "locale", "terminfo")}
        sentinel_bytes = self.sentinel_bytes(log)
        for key, expected in KEYS:
            # A key that sent nothing is typed once more: xdotool maps a
            # spare key code for a letter the keyboard map lacks, and a
            # busy terminal may miss the change of the map.
            for _ in range(2):
                row = self.type_key(log, key, expected, sentinel_bytes)
                if row.sent:
                    break
            self.result.rows.append(row)
        self.x.xdotool("key", "Escape")
        time.sleep(0.1)
        self.x.xdotool("key", "Escape")
        wait_for(lambda: (self.work / "keycodes.status").exists(), 10)

    def sentinel_bytes(self, log):
        """What the terminal sends for the sentinel alone, as the most common
        of three typed one at a time: the piece of input read just before its
        key (its press), and what comes after its key (a release, where the
        terminal reports releases)."""
        presses, tails = [], []
        for _ in range(3):
            start = len(log.lines())
            end = self.sentinel(log, start, 3)
            if end is None:
                continue
            time.sleep(0.3)
            lines = log.lines()
            presses.append(next((line.split()[1] for line in reversed(lines[start:end])
                                 if line.startswith("bytes ") and len(line.split()) > 1), ""))
            tails.append(self.bytes_between(lines, end + 1, len(lines)))
        if not presses:
            return "", ""
        return max(presses, key=presses.count), max(tails, key=tails.count)

    def type_key(self, log, key, expected, sentinel_bytes):
        """Types the key, then the sentinel, and reads what arrived between."""
        start = len(log.lines())
        # The pause between the key and the sentinel is longer than the
        # program's Esc pause, so that an Esc the key ends with stays one.
        self.x.xdotool("key", "--clearmodifiers", "--delay", "50", key, SENTINEL[0])
        end = wait_for(lambda: log.find_key(SENTINEL[1], start), 1.5, 0.02)
        if end is None:
            # The terminal kept the key for a menu or a dialog of its own:
            # Esc closes it, and the key sent nothing.
            cut = len(log.lines())
            self.focus()
            self.x.xdotool("key", "Escape")
            time.sleep(0.3)
            self.sentinel(log, cut, 3)
            end = log.find_key(SENTINEL[1], start)
            if end is None or end >= cut:
                return KeyRow(key, expected)
        return self.key_row(key, expected, log.lines(), start, end, sentinel_bytes)

    @staticmethod
    def bytes_between(lines, start, end):
        return "".join(line.split()[1] for line in lines[start:end]
                       if line.startswith("bytes ") and len(line.split()) > 1)

    def key_row(self, key, expected, lines, start, end, sentinel_bytes):
        """The key's bytes: what came between the sentinels, without the
        release of the one before and the last one's press and release."""
        press, tail = sentinel_bytes
        sent = self.bytes_between(lines, start, end)
        if tail and sent.startswith(tail):
            sent = sent[len(tail):]
        at = sent.rfind(press) if press else -1
        while at > 0 and at % 2:  # a whole byte's hexadecimal, not half of two
            at = sent.rfind(press, 0, at)
        if at >= 0:
            sent = sent[:at]
        decoded = [int(line.split()[1], 16) for line in lines[start:end]
                   if line.startswith("key ")]
        return KeyRow(key, expected, sent, decoded)

    # ---- Screens ------------------------------------------------------------
    def check_screens(self, references):
        shown_refs = {}
        for screen in references:
            self.at(f"ref-{screen}")
            time.sleep(0.2)
            shown_refs[screen] = self.picture(f"ref-{screen}")
            self.go(f"ref-{screen}")
        self.at("program")
        for screen, reference in references.items():
            for key in SCREEN_KEYS[screen]:
                self.x.xdotool("key", "--clearmodifiers", key)
                time.sleep(0.1)
            self.check_screen(screen, reference, shown_refs[screen])
            for key in SCREEN_CLOSE.get(screen, []):
                self.x.xdotool("key", "--clearmodifiers", key)
                time.sleep(0.1)
        for _ in range(3):
            self.x.xdotool("key", "Escape")
            time.sleep(0.15)

    def check_screen(self, screen, reference, shown_ref):
        self.result.screens_tried += 1
        skip = {reference.cursor} if reference.cursor else set()
        differing = []

        def matches():
            nonlocal differing
            picture = self.picture(screen)
            differing = screen_check.differing_cells(picture, shown_ref, self.grid, skip)
            return picture if not differing else None

        picture = wait_for(matches, 10, 0.2)
        self.result.pictures[screen] = self.work / f"{screen}.png"
        if picture is None:
            cells = ", ".join(f"{r + 1},{c + 1}" for r, c in differing[:12])
            self.result.problems.append(f"{screen}: {len(differing)} cells differ ({cells})")
            return
        faults = screen_check.colour_faults(picture, self.grid, reference.cells, self.palette,
                                            self.colours, skip)
        faults += [f"{screen}: {fault}" for fault in reference.table_faults()]
        if faults:
            self.result.problems.extend(f"{screen}: {fault}" for fault in faults)
            return
        self.result.screens_checked += 1


class Result:
    def __init__(self, emulator):
        self.emulator = emulator
        self.name = emulator.name
        self.rows = []
        self.problems = []
        self.log_head = {}
        self.pictures = {}
        self.screens_tried = 0
        self.screens_checked = 0

    def settle(self):
        """Marks the keys the terminal cannot send as themselves: those it
        sent nothing for, and those whose bytes are another key's (the
        decoder can make only one key of them)."""
        by_bytes = {}
        for row in self.rows:
            if not row.sent:
                row.status = "kept"
            else:
                by_bytes.setdefault(row.sent, []).append(row)
        for rows in by_bytes.values():
            if len(rows) < 2:
                continue
            owner = next((row for row in rows if row.decoded == [row.expected]), rows[0])
            for row in rows:
                if row is not owner:
                    row.status = f"same-as:{owner.key}"

    @property
    def typed(self):
        self.settle()
        return sum(1 for row in self.rows if row.status == "ok")

    @property
    def decoded(self):
        return sum(1 for row in self.rows if row.status == "ok" and row.decoded == [row.expected])

    def passed(self):
        return (not self.problems and self.rows and self.decoded == self.typed
                and self.screens_checked == self.screens_tried)

    def summary(self):
        self.settle()
        lines = [f"{self.name}: keys {self.decoded}/{self.typed}, screens "
                 f"{self.screens_checked}/{self.screens_tried}"
                 f" ({self.log_head.get('identity', '?')}, TERM={self.log_head.get('term', '?')})"]
        for row in self.rows:
            if row.status == "ok" and row.decoded != [row.expected]:
                got = " ".join(f"0x{code:04X}" for code in row.decoded) or "nothing"
                lines.append(f"  {row.key}: sent {row.sent}, read as {got}, "
                             f"not 0x{row.expected:04X}")
        cannot = [f"{row.key} ({'kept' if row.status == 'kept' else row.status[8:]})"
                  for row in self.rows if row.status != "ok"]
        if cannot:
            lines.append(f"  cannot send: {', '.join(cannot)}")
        lines.extend(f"  problem: {problem}" for problem in self.problems)
        return "\n".join(lines)

    def write_fixture(self, folder):
        if not self.rows:
            return
        self.settle()
        folder.mkdir(parents=True, exist_ok=True)
        lines = [f"# {self.emulator.title} in its default settings: the bytes each key sent,",
                 "# as tests/terminals/run_emulators.py recorded them, and the key code the",
                 "# keyboard reader must make of them.  The head is what the keyboard decoder",
                 "# is told: TERM, the terminal's answers, TERM's key capabilities."]
        lines += [f"{word} {self.log_head.get(word, '')}".rstrip()
                  for word in ("term", "attributes", "version", "identity", "locale",
                               "terminfo")]
        lines.append("# key expected bytes status")
        for row in self.rows:
            lines.append(f"{row.key} 0x{row.expected:04X} {row.sent or '-'} {row.status}")
        (folder / f"{self.name}.keys").write_text("\n".join(lines) + "\n")

    def keep_pictures(self, folder):
        if not self.pictures:
            return
        folder.mkdir(parents=True, exist_ok=True)
        for screen, path in self.pictures.items():
            if path.exists():
                shutil.copyfile(path, folder / f"{self.name}-{screen}.png")
