#!/usr/bin/env python3
"""The program on real terminal emulators, as an operator meets it.

Starts each emulator in its default settings under a virtual X server
(Xvfb), types every key of the key table into keycodes as X key events
(xdotool), and records what reached it: the bytes the terminal sent and
the key the keyboard reader made of them.  Then takes pictures of the
program's screens there (the form, the calendar, the calculator and a
look-up list) and checks them cell by cell against a reference rendering
of the same text and colours in the same terminal (the program's screens
as tmux shows them), and every cell's colours against the colour table.

    tests/terminals/run_emulators.py [--update] [--only NAME]... [--keep DIR]

--update writes the bytes per key of each emulator as its fixture table
(tests/terminals/keys/NAME.keys, which the unit tests decode) and the
pictures into docs/screenshots/.  --keep leaves the work directory (logs,
pictures) in DIR.  Prints a line per emulator and last
    terminal-keys: <decoded>/<typed> on <emulators>
counting the keys each terminal can send in that setting (not those it
keeps for itself or sends as the same bytes as another key).  Exit status
0 when every key typed was decoded and every screen checked, 1 otherwise,
77 when X cannot start here."""
import argparse
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from emulators import EMULATORS, Session
from references import capture_references

HERE = Path(__file__).resolve().parent
SOURCE = Path(os.environ.get("EXPCODES_SOURCE_DIR", HERE.parent.parent))
BINARY = Path(os.environ.get("EXPCODES_BINARY_DIR", SOURCE / "build"))


def start_x():
    """Starts Xvfb on a display it chooses itself; returns (process,
    display) or (None, reason)."""
    if shutil.which("Xvfb") is None:
        return None, "Xvfb is not installed"
    read, write = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24",
                             "-nolisten", "tcp"],
                            pass_fds=[write], stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, start_new_session=True)
    os.close(write)
    number = b""
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline and not number.endswith(b"\n"):
        ready, _, _ = select.select([read], [], [], 0.5)
        if ready:
            piece = os.read(read, 16)
            if not piece:
                break
            number += piece
        elif proc.poll() is not None:
            break
    os.close(read)
    if not number.strip():
        proc.kill()
        proc.wait()
        return None, "Xvfb did not start"
    return proc, ":" + number.decode().strip()


def map_letters():
    """Gives the letters with accents of the key table keys of their own on
    the X server's keyboard, so that xdotool need not change the keyboard
    map while it types them (a busy terminal may miss the change)."""
    table = subprocess.run(["xmodmap", "-pke"], capture_output=True, text=True).stdout
    free = [line.split()[1] for line in table.splitlines()
            if line.startswith("keycode") and line.rstrip().endswith("=")]
    letters = [("eacute", "Eacute"), ("ccedilla", "Ccedilla")]
    for code, (lower, upper) in zip(reversed(free), letters):
        subprocess.run(["xmodmap", "-e", f"keycode {code} = {lower} {upper}"], check=False)


def missing_tools():
    tools = ["xdotool", "xmodmap", "xwininfo", "import", "convert", "identify", "tmux"]
    return [tool for tool in tools if shutil.which(tool) is None]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--update", action="store_true")
    parser.add_argument("--only", action="append", default=[])
    parser.add_argument("--keep")
    args = parser.parse_args()
    sys.stdout.reconfigure(line_buffering=True)

    for program in ("keycodes", "expcodes-lines", "recutil", "vuzovara"):
        if not (BINARY / program).exists():
            print(f"terminals: {BINARY / program} is not built", file=sys.stderr)
            return 1
    missing = missing_tools()
    if missing:
        print(f"SKIP: {', '.join(missing)} not installed (scripts/setup.sh installs them)")
        return 77
    work = Path(args.keep) if args.keep else Path(tempfile.mkdtemp(prefix="expcodes-terminals."))
    work.mkdir(parents=True, exist_ok=True)
    xserver, display = start_x()
    if xserver is None:
        print(f"SKIP: X cannot start here: {display}")
        return 77
    try:
        return run_all(args, work, display)
    finally:
        os.killpg(xserver.pid, 15)
        xserver.wait()
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)


def run_all(args, work, display):
    os.environ["DISPLAY"] = display  # for xdotool, xwininfo and import
    map_letters()
    chosen = [e for e in EMULATORS if not args.only or e.name in args.only]
    references = None
    results = []
    for emulator in chosen:
        if shutil.which(emulator.argv[0]) is None:
            print(f"{emulator.name}: not installed, skipped")
            continue
        if references is None and emulator.screens:
            references = capture_references(SOURCE, BINARY, work / "references")
        session = Session(emulator, work / emulator.name, display, SOURCE, BINARY)
        result = session.run(references if emulator.screens else None)
        results.append(result)
        print(result.summary())
        if args.update:
            result.write_fixture(SOURCE / "tests" / "terminals" / "keys")
            result.keep_pictures(SOURCE / "docs" / "screenshots")
    if not results:
        print("SKIP: none of the terminal emulators is installed")
        return 77
    typed = sum(r.typed for r in results)
    decoded = sum(r.decoded for r in results)
    print(f"terminal-keys: {decoded}/{typed} on {', '.join(r.name for r in results)}")
    screens = [f"{r.name} {r.screens_checked}/{r.screens_tried}" for r in results if r.screens_tried]
    print(f"terminal-screens: {'; '.join(screens)}")
    return 0 if all(r.passed() for r in results) else 1


if __name__ == "__main__":
    sys.exit(main())
