#!/usr/bin/env python3
"""The terminal modes the program turns on are given back however it ends.

The program runs on a pseudo-terminal that this test plays the terminal
of (it answers the device attributes queries as xterm does) and records
every byte the program writes.  On a normal end (Esc on the form), an
error told in a message box (the form file a directory: status 1), and
termination signals (SIGTERM, SIGHUP), each mode switched on is switched
off after its last switching on: xterm's Alt sending Esc (its setting
saved with CSI ? 1036 ; 1039 s and restored with CSI ? 1036 ; 1039 r),
bracketed paste, modifyOtherKeys, mouse reporting, the alternate screen."""
import fcntl
import os
import pty
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
SOURCE = Path(os.environ.get("EXPCODES_SOURCE_DIR", HERE.parent.parent))
BINARY = Path(os.environ.get("EXPCODES_BINARY_DIR", SOURCE / "build"))

# Each mode: what switches it on, and what must come after the last of it.
MODES = [
    ("Alt sends Esc (saved first)", b"\x1b[?1036;1039s\x1b[?1036;1039h", b"\x1b[?1036;1039r"),
    ("bracketed paste", b"\x1b[?2004h", b"\x1b[?2004l"),
    ("modifyOtherKeys", b"\x1b[>4;1m", b"\x1b[>4m"),
    ("mouse reporting", b"\x1b[?1000h", b"\x1b[?1000l"),
    ("alternate screen", b"\x1b[?1049h", b"\x1b[?1049l"),
]
# Replies as xterm gives them: to the primary and secondary attributes and
# the version.
REPLIES = {b"\x1b[c": b"\x1b[?64;1;2;6;22c", b"\x1b[>c": b"\x1b[>41;379;0c",
           b"\x1b[>0q": b"\x1bP>|XTerm(379)\x1b\\"}


class Terminal:
    """The program on a pseudo-terminal of 80x25, with TERM=xterm."""

    def __init__(self, argv, env):
        self.output = b""
        self.answered = {query: 0 for query in REPLIES}
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
            os.execve(argv[0], argv, env)

    def pump(self, seconds):
        """Reads what the program writes for a while, answering its queries."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            ready, _, _ = select.select([self.fd], [], [], 0.05)
            if not ready:
                continue
            try:
                piece = os.read(self.fd, 65536)
            except OSError:
                return
            if not piece:
                return
            self.output += piece
            for query, reply in REPLIES.items():
                count = self.output.count(query)
                while self.answered[query] < count:
                    os.write(self.fd, reply)
                    self.answered[query] += 1

    def wait_for(self, text, seconds=10):
        deadline = time.monotonic() + seconds
        while text.encode() not in self.output and time.monotonic() < deadline:
            self.pump(0.1)
        if text.encode() not in self.output:
            raise AssertionError(f"{text!r} never shown")

    def keys(self, data):
        os.write(self.fd, data)

    def status(self, seconds=10):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self.pump(0.1)
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.pump(0.2)
                os.close(self.fd)
                return os.waitstatus_to_exitcode(status)
        os.kill(self.pid, signal.SIGKILL)
        raise AssertionError("the program did not end")


def modes_left_on(output):
    faults = []
    for name, on, off in MODES:
        last_on = output.rfind(on)
        if last_on < 0:
            faults.append(f"{name}: never switched on")
        elif output.find(off, last_on + len(on)) < 0:
            faults.append(f"{name}: left on")
    return faults


def install(work):
    out = subprocess.run([str(SOURCE / "scripts" / "make-installation.sh"), str(BINARY),
                          str(work / "installation")], check=True, capture_output=True,
                         text=True).stdout
    env = dict(re.findall(r"(\w+)='([^']*)'", out))
    env.update(PATH=os.environ["PATH"], TERM="xterm", LANG="C.UTF-8", LC_ALL="C.UTF-8",
               HOME=str(work))
    return env


def normal_end(env):
    terminal = Terminal([str(BINARY / "expcodes")], env)
    terminal.wait_for("Imprimir la taula?")
    terminal.keys(b"\x1b")
    return terminal, 0


def error_end(env):
    form = Path(env["ZEKROOT"]) / "FORMS" / "EXPCODES.ZPN"
    form.rename(form.with_suffix(".keep"))
    form.mkdir()
    try:
        terminal = Terminal([str(BINARY / "expcodes")], env)
        terminal.wait_for("NO ES POT LLEGIR EL FORMULARI")
        terminal.keys(b"\r")
        status = terminal.status()
    finally:
        form.rmdir()
        form.with_suffix(".keep").rename(form)
    return terminal, 1, status


def signal_end(env, number):
    terminal = Terminal([str(BINARY / "expcodes")], env)
    terminal.wait_for("Imprimir la taula?")
    terminal.pump(0.3)
    os.kill(terminal.pid, number)
    return terminal, 128 + number


def main():
    work = Path(tempfile.mkdtemp(prefix="expcodes-modes."))
    failures = []
    try:
        env = install(work)
        cases = [("normal end", lambda: normal_end(env)),
                 ("error end", lambda: error_end(env)),
                 ("SIGTERM", lambda: signal_end(env, signal.SIGTERM)),
                 ("SIGHUP", lambda: signal_end(env, signal.SIGHUP))]
        for name, case in cases:
            try:
                result = case()
                terminal, expected = result[0], result[1]
                status = result[2] if len(result) > 2 else terminal.status()
                if status != expected:
                    failures.append(f"{name}: exit status {status}, not {expected}")
                failures.extend(f"{name}: {fault}" for fault in modes_left_on(terminal.output))
            except AssertionError as error:
                failures.append(f"{name}: {error}")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for failure in failures:
        print(f"FAIL: {failure}")
    if not failures:
        print("PASS")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
