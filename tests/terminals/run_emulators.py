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
The emulators run three at a time, each on an X server of its own.

    tests/terminals/run_emulators.py [--update] [--only NAME]... [--keep DIR]

--update writes the bytes per key of each emulator as its fixture table
(tests/terminals/keys/NAME.keys, which the unit tests decode) and the
pictures into docs/screenshots/.  --keep leaves the work directory (logs,
pictures) in DIR.  Prints a line per emulator and last
    terminal-keys: <decoded>/<typed> on <emulators>
    terminal-screens: <emulator> <checked>/<taken>; ...
counting the keys each terminal can send in that setting (not those it
keeps for itself or sends as the same bytes as another key).  Exit status
0 when every key typed was decoded and every screen checked, 1 otherwise,
77 when X cannot start here."""
import argparse
import concurrent.futures
import os
import shutil
import signal
import subprocess
import sys
import tempfile
from pathlib import Path

from emulators import EMULATORS, Session
from references import capture_references
from xserver import XServer, end_all

HERE = Path(__file__).resolve().parent
SOURCE = Path(os.environ.get("EXPCODES_SOURCE_DIR", HERE.parent.parent))
BINARY = Path(os.environ.get("EXPCODES_BINARY_DIR", SOURCE / "build"))
AT_ONCE = 3


def missing_tools():
    tools = ["xdotool", "xmodmap", "xwininfo", "import", "convert", "identify", "tmux"]
    return [tool for tool in tools if shutil.which(tool) is None]


def run_session(emulator, work, references):
    xserver = XServer()
    if xserver.display is None:
        return None, xserver.reason
    try:
        session = Session(emulator, work / emulator.name, xserver, SOURCE, BINARY)
        return session.run(references if emulator.screens else None), ""
    finally:
        xserver.stop()


def run_all(args, work):
    chosen = [e for e in EMULATORS if not args.only or e.name in args.only]
    installed = []
    for emulator in chosen:
        if shutil.which(emulator.argv[0]) is None:
            print(f"{emulator.name}: not installed, skipped")
        else:
            installed.append(emulator)
    if not installed:
        print("SKIP: none of the terminal emulators is installed")
        return 77
    probe = XServer()
    probe.stop()
    if probe.display is None:
        print(f"SKIP: X cannot start here: {probe.reason}")
        return 77
    references = capture_references(SOURCE, BINARY, work / "references")
    with concurrent.futures.ThreadPoolExecutor(AT_ONCE) as pool:
        runs = [pool.submit(run_session, emulator, work, references) for emulator in installed]
        outcomes = [run.result() for run in runs]
    results = []
    for result, reason in outcomes:
        if result is None:
            print(f"SKIP: X cannot start here: {reason}")
            return 77
        results.append(result)
        print(result.summary())
        if args.update:
            result.write_fixture(SOURCE / "tests" / "terminals" / "keys")
            result.keep_pictures(SOURCE / "docs" / "screenshots")
    typed = sum(r.typed for r in results)
    decoded = sum(r.decoded for r in results)
    print(f"terminal-keys: {decoded}/{typed} on {', '.join(r.name for r in results)}")
    screens = [f"{r.name} {r.screens_checked}/{r.screens_tried}" for r in results if r.screens_tried]
    print(f"terminal-screens: {'; '.join(screens)}")
    return 0 if all(r.passed() for r in results) else 1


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

    def ended(number, _frame):
        # Told to end (the test runner's time limit): nothing it started is
        # left running, and its work directory goes.
        end_all()
        subprocess.run(["tmux", "-S", str(work / "references" / "tmux.sock"), "kill-server"],
                       capture_output=True)
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)
        os._exit(128 + number)

    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(number, ended)
    try:
        return run_all(args, work)
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
