#!/usr/bin/python3
"""watch on a terminal, in the two-process tuning loop: while it runs, a
second process applies a set to the simulated hub and the test rewrites the
hub's state file, so that the watch's hub says "changed by another process"
on the same terminal twice. The terminal's final screen, as a terminal
emulator draws it, holds the table once and whole, below both notices, each
once and whole, and the reading the rewrite set.

    watch_terminal_test.py WORKDIR TOOL [TOOL ARGUMENTS...]

Needs AMBRIX_SIM_PRELOAD (the simulated hub), and python3-pyte: Debian's
python3, whichever python3 comes first on the PATH.
"""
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
import termios
import time

import pyte

ROWS, COLUMNS = 32, 120
# Each wait is a few samples of 20 ms, or one apply: well under a second
# even under the sanitizers on a busy machine; 20 s is the ceiling.
CEILING = 20
NOTICE = ("libambrix_sim: AMBRIX_SIM_STATE=shared.state: changed by another process; "
          "the simulated hub takes its state")


def fail(message, screen=None):
    shown = "\n".join(screen.display) if screen else ""
    sys.exit("FAIL: " + message + ("\nthe screen:\n" + shown if shown else ""))


def swipe(count, path):
    with open(path, "w") as file:
        file.write('{"format": "ambrix-ir-tuning", "formatVersion": 1, "tuningVersion": 7, '
                   '"mSwipeCount": %d}\n' % count)


def put_analytics(last_byte):
    """The state file with the analytics register's last byte
    (mBottomRightMaxRead) as given, renamed into place as another process
    saves it."""
    with open("shared.state") as file:
        kept = [line for line in file if not line.startswith("register")]
    bytes_ = "01 00 ff ff" + " 00" * 19 + " %02x" % last_byte
    with open("shared.state.next", "w") as file:
        file.writelines(kept)
        file.write("register kovish 0x50 " + bytes_ + "\n")
    os.rename("shared.state.next", "shared.state")


class Terminal:
    """The tool on a pseudo-terminal of ROWS x COLUMNS, standard output and
    standard error both, its output drawn by a terminal emulator."""

    def __init__(self, command, env):
        master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
        self.process = subprocess.Popen(command, stdin=slave, stdout=slave, stderr=slave, env=env)
        os.close(slave)
        self.master = master
        self.screen = pyte.Screen(COLUMNS, ROWS)
        self.stream = pyte.ByteStream(self.screen)

    def read(self, timeout):
        ready, _, _ = select.select([self.master], [], [], timeout)
        if not ready:
            return True
        try:
            data = os.read(self.master, 65536)
        except OSError:  # EIO: the tool has ended and closed the terminal
            return False
        self.stream.feed(data)
        return bool(data)

    def await_screen(self, what, holds):
        deadline = time.monotonic() + CEILING
        while not holds(self.screen.display):
            if time.monotonic() > deadline or not self.read(0.05):
                fail("the screen never showed " + what, self.screen)

    def finish(self):
        self.process.send_signal(signal.SIGINT)
        while self.read(1):
            pass
        return self.process.wait(CEILING)


def sample_number(display):
    """The newest sample's number among the table's headings on the screen."""
    found = [int(m.group(1)) for m in (re.match(r"sample (\d+) at ", line) for line in display) if m]
    return max(found, default=0)


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: watch_terminal_test.py WORKDIR TOOL [TOOL ARGUMENTS...]")
    workdir = sys.argv[1]
    # Paths still right once the test is in its folder.
    tool = [os.path.abspath(word) if os.path.exists(word) else word for word in sys.argv[2:]]
    preload = os.environ.get("AMBRIX_SIM_PRELOAD")
    if not preload:
        print("watch_terminal_test.py: skipped: the simulated hub is not preloaded here")
        sys.exit(77)
    shutil.rmtree(workdir, ignore_errors=True)
    os.makedirs(workdir)
    os.chdir(workdir)
    env = dict(os.environ, LC_ALL="C", AMBRIX_SIM_NODES="kovish,stml0xx",
               AMBRIX_SIM_STATE="shared.state", LD_PRELOAD=preload, TERM="xterm")
    env.pop("NO_COLOR", None)

    def hub(*arguments):
        return subprocess.run(tool + list(arguments), env=env, capture_output=True, text=True,
                              stdin=subprocess.DEVNULL, timeout=CEILING)

    swipe(4, "swipe.json")
    if hub("apply", "swipe.json").returncode != 0:
        fail("the first apply, which makes the state file")
    piped = hub("watch", "--count", "1").stdout
    names = re.findall(r" (m\w+)=", piped)
    if len(names) < 10:
        fail("watch --count 1 named no readings: " + piped)

    terminal = Terminal(tool + ["watch", "--every", "20ms"], env)
    terminal.await_screen("the first samples", lambda display: sample_number(display) >= 3)
    # The second process of the loop: an apply of another set.
    swipe(7, "other.json")
    applied = hub("apply", "other.json")
    if applied.returncode != 0:
        fail("the second process's apply: " + applied.stderr)
    terminal.await_screen("the notice of the apply",
                          lambda display: any(line.startswith(NOTICE) for line in display))
    put_analytics(42)
    terminal.await_screen(
        "mBottomRightMaxRead 42",
        lambda display: any(re.match(r"mBottomRightMaxRead +42 ", line) for line in display))
    # A few redraws more after the last notice.
    seen = sample_number(terminal.screen.display)
    terminal.await_screen("samples after the notices",
                          lambda display: sample_number(display) >= seen + 5)
    status = terminal.finish()
    if status != 0:
        fail("watch ended with %d" % status, terminal.screen)

    lines = [line.rstrip() for line in terminal.screen.display]
    screen = terminal.screen
    notices = [i for i, line in enumerate(lines) if "libambrix_sim" in line]
    if len(notices) != 2 or any(lines[i] != NOTICE for i in notices):
        fail("two notices, each once and whole, expected", screen)
    headers = [i for i, line in enumerate(lines) if re.match(r"sample \d+ at [0-9.]+ s, every 20ms$", line)]
    if len(headers) != 1:
        fail("the table's heading %d times on the screen" % len(headers), screen)
    top = headers[0]
    if not notices[-1] < top:
        fail("the notices are not above the table", screen)
    if not re.match(r"reading +value +min +max$", lines[top + 1]):
        fail("the column heading is not under the table's heading", screen)
    rows = lines[top + 2:top + 2 + len(names)]
    if [row.split()[0] if row else "" for row in rows] != names:
        fail("the table's rows are not the readings, each once, in order", screen)
    if any(len(row.split()) != 4 for row in rows):
        fail("a row of the table is not its reading's value, minimum and maximum", screen)
    if not re.match(r"mBottomRightMaxRead +42 +0 +42$", rows[names.index("mBottomRightMaxRead")]):
        fail("mBottomRightMaxRead is not 42, from 0 to 42", screen)
    if not re.match(r"\d+ late, 0 failed", lines[top + 2 + len(names)]):
        fail("no status under the table", screen)
    if not re.match(r"ambrix-ir watch: \d+ samples every 20ms", lines[top + 3 + len(names)]):
        fail("the summary is not under the table", screen)
    for name in names:
        if sum(1 for line in lines if line.split()[:1] == [name]) != 1:
            fail(name + " is not on the screen exactly once", screen)
    print("watch_terminal_test.py: the table whole below 2 notices after %d samples"
          % sample_number(lines))


main()
