"""A virtual X server of the run's own (Xvfb on a display it chooses
itself), and the X tools run on it."""
import os
import select
import shutil
import signal
import subprocess
import threading
import time

# The process groups the run started (X servers, emulators), ended by
# end_all when the run itself is told to end.
_groups = set()
_lock = threading.Lock()


def track(pid):
    with _lock:
        _groups.add(pid)


def untrack(pid):
    with _lock:
        _groups.discard(pid)


def end_all():
    with _lock:
        for pid in _groups:
            try:
                os.killpg(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        _groups.clear()


class XServer:
    def __init__(self):
        """Starts Xvfb; self.display is None (and self.reason says why) when
        it cannot start."""
        self.proc = None
        self.display = None
        self.reason = ""
        if shutil.which("Xvfb") is None:
            self.reason = "Xvfb is not installed"
            return
        read, write = os.pipe()
        self.proc = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0",
                                      "1280x1024x24", "-nolisten", "tcp"],
                                     pass_fds=[write], stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL, start_new_session=True)
        track(self.proc.pid)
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
            elif self.proc.poll() is not None:
                break
        os.close(read)
        if number.strip():
            self.display = ":" + number.decode().strip()
            self.map_letters()
        else:
            self.reason = "Xvfb did not start"
            self.stop()

    def stop(self):
        if self.proc is not None and self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGTERM)
            self.proc.wait()
        if self.proc is not None:
            untrack(self.proc.pid)

    def run(self, argv, text=True, check=False, timeout=30):
        env = dict(os.environ, DISPLAY=self.display)
        return subprocess.run(argv, env=env, capture_output=True, text=text, check=check,
                              timeout=timeout)

    def xdotool(self, *args):
        return self.run(["xdotool", *args]).stdout

    def map_letters(self):
        """Gives the letters with accents of the key table keys of their own
        on the keyboard, so that xdotool need not change the keyboard map
        while it types them (a busy terminal may miss the change)."""
        table = self.run(["xmodmap", "-pke"]).stdout
        free = [line.split()[1] for line in table.splitlines()
                if line.startswith("keycode") and line.rstrip().endswith("=")]
        letters = [("eacute", "Eacute"), ("ccedilla", "Ccedilla")]
        for code, (lower, upper) in zip(reversed(free), letters):
            self.run(["xmodmap", "-e", f"keycode {code} = {lower} {upper}"])
