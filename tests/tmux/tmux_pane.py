"""A tmux pane for end-to-end tests of the console: a shell in a fresh tmux server, a program
started in it, keys typed with send-keys, the screen read back with capture-pane (-e for the
colours), and the terminal modes and cursor checked after the program ends. The bytes the
program writes can be recorded as they come (tmux shows only UTF-8 itself), and locales in
other character sets are built for the test with localedef, in a directory LOCPATH names."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.append(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from locales import CHARSETS, build_locale  # noqa: E402,F401

# Runs the program in the pane, then reports its exit status, whether the terminal modes are
# the ones from before, and the state of the two modes a raw keyboard turns off.
RUNNER = r"""
before=$(stty -g)
"$@"
status=$?
if [ "$(stty -g)" = "$before" ]; then modes=same; else modes=changed; fi
echo "exit=$status modes=$modes $(stty -a | tr -s ' ;' '\n\n' | grep -x -E -- '-?(icanon|echo)' | paste -sd, -)"
"""

COOKED = "modes=same icanon,echo"

# ANSI colour numbers of the text colours the demo uses.
BLACK, BLUE, RED, CYAN, GREY, DARK_GREY, LIGHT_RED, YELLOW, WHITE = 0, 4, 1, 6, 7, 8, 9, 11, 15

FRAME, TITLE, NORMAL, BAR, SHADOW = (LIGHT_RED, BLACK), (YELLOW, BLACK), (GREY, BLACK), \
    (WHITE, BLUE), (DARK_GREY, BLACK)


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


class Pane:
    def __init__(self, workdir, columns=100, rows=30):
        self.server = "dorva-e2e-%d" % os.getpid()
        self.runner = os.path.join(workdir, "run.sh")
        with open(self.runner, "w") as f:
            f.write(RUNNER)
        env_shell = ("env -i PATH=/usr/bin:/bin HOME=%s HISTFILE=/dev/null PS1='$ ' TERM=xterm-256color "
                     "bash --norc --noprofile -i" % workdir)
        self.tmux("-f", "/dev/null", "new-session", "-d", "-x", str(columns), "-y", str(rows),
                  "-s", "e2e", env_shell)
        self.tmux("set-option", "-g", "status", "off")
        self.wait_for("$")

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.server] + list(args), check=True,
                              capture_output=True, text=True).stdout

    def close(self):
        subprocess.run(["tmux", "-L", self.server, "kill-server"], capture_output=True)

    def start(self, command, term="xterm-256color", directory=None, env=None):
        cd = "cd %s && " % directory if directory else ""
        settings = "".join("%s=%s " % item for item in (env or {}).items())
        self.tmux("send-keys", "-t", "e2e", "-l",
                  "clear; %s%sTERM=%s bash %s %s" % (cd, settings, term, self.runner, command))
        self.tmux("send-keys", "-t", "e2e", "Enter")

    def record(self, path):
        """From now on, every byte written to the pane is appended to `path` as it comes."""
        self.tmux("pipe-pane", "-O", "-t", "e2e", "cat >> %s" % path)

    def resize(self, columns, rows):
        """Resizes the window, and waits until its pane has the new size."""
        self.tmux("resize-window", "-t", "e2e", "-x", str(columns), "-y", str(rows))
        want = "%d %d" % (columns, rows)
        self.wait_until(lambda: self.tmux("display-message", "-p", "-t", "e2e",
                                          "#{pane_width} #{pane_height}").strip() == want,
                        "the pane at %s" % want)

    def keys(self, *names):
        self.tmux("send-keys", "-t", "e2e", *names)

    def text(self, history=False):
        start = ["-S", "-"] if history else []
        return self.tmux("capture-pane", "-p", "-t", "e2e", *start).split("\n")

    def cells(self):
        return parse_cells(self.tmux("capture-pane", "-p", "-e", "-t", "e2e"))

    def on_alternate_screen(self):
        return self.tmux("display-message", "-p", "-t", "e2e", "#{alternate_on}").strip() == "1"

    def cursor_visible(self):
        return self.tmux("display-message", "-p", "-t", "e2e", "#{cursor_flag}").strip() == "1"

    def wait_until(self, predicate, what, timeout=10.0):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if predicate():
                return
            time.sleep(0.05)
        raise Failure("timed out waiting for %s; the pane shows:\n%s" % (what, "\n".join(self.text())))

    def wait_for(self, text):
        self.wait_until(lambda: any(text in line for line in self.text()), repr(text))

    def demo_pid(self):
        shell = self.tmux("display-message", "-p", "-t", "e2e", "#{pane_pid}").strip()
        runner = children(shell)
        for pid in runner:
            for child in children(pid):
                return int(child)
        raise Failure("the demo is not running")


def children(pid):
    """The processes whose parent is `pid`, from /proc."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
        except OSError:
            continue
        # pid (comm) state ppid ...: the command name may hold blanks, so split after it.
        if stat[stat.rindex(")") + 2:].split()[1] == str(pid):
            found.append(entry)
    return found


SGR = re.compile(r"\x1b\[([0-9;]*)m")


def parse_cells(captured):
    """The pane as rows of (character, (foreground, background)); None is the default."""
    rows = []
    fg = bg = None
    for line in captured.split("\n"):
        row = []
        pos = 0
        while pos < len(line):
            m = SGR.match(line, pos)
            if m:
                codes = [int(c) if c else 0 for c in m.group(1).split(";")]
                i = 0
                while i < len(codes):
                    c = codes[i]
                    if c == 0:
                        fg = bg = None
                    elif 30 <= c <= 37:
                        fg = c - 30
                    elif 90 <= c <= 97:
                        fg = c - 90 + 8
                    elif c == 39:
                        fg = None
                    elif 40 <= c <= 47:
                        bg = c - 40
                    elif 100 <= c <= 107:
                        bg = c - 100 + 8
                    elif c == 49:
                        bg = None
                    elif c in (38, 48) and i + 2 < len(codes) and codes[i + 1] == 5:
                        if c == 38:
                            fg = codes[i + 2]
                        else:
                            bg = codes[i + 2]
                        i += 2
                    i += 1
                pos = m.end()
            else:
                row.append((line[pos], (fg, bg)))
                pos += 1
        rows.append(row)
    return rows


def cell(cells, column, row):
    line = cells[row - 1]
    return line[column - 1] if column <= len(line) else (" ", (None, None))


def row_text(cells, column, row, length):
    return "".join(cell(cells, c, row)[0] for c in range(column, column + length))


def colour(cells, column, row):
    return cell(cells, column, row)[1]


def check_restored(pane, status, timeout=10.0):
    pane.wait_until(lambda: any("exit=%d" % status in line for line in pane.text()),
                    "exit=%d" % status, timeout)
    line = next(line for line in pane.text() if "exit=" in line)
    check(line.strip() == "exit=%d %s" % (status, COOKED), "terminal not restored: " + line)
    check(pane.cursor_visible(), "the cursor is hidden after the run")


def in_pane(body, **size):
    """Runs body(pane, workdir) in a fresh pane over a scratch directory; a Failure is raised
    to the caller, and the pane is closed whatever happens."""
    if shutil.which("tmux") is None:
        raise Failure("tmux is not installed (scripts/deps installs it)")
    with tempfile.TemporaryDirectory(ignore_cleanup_errors=True) as workdir:
        pane = Pane(workdir, **size)
        try:
            body(pane, workdir)
        finally:
            pane.close()


def report(case, run):
    """Runs one case: "ok CASE" and 0, or "FAIL CASE: why" and 1."""
    try:
        run()
    except Failure as failure:
        print("FAIL %s: %s" % (case, failure))
        return 1
    print("ok %s" % case)
    return 0
