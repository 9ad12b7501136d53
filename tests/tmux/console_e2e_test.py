"""End-to-end tests of the console on the dialog demo.

In a tmux pane: real keys are typed with send-keys, the screen is read back with
capture-pane (-e for the colours), and after the program ends the pane's terminal modes
(stty) and cursor are checked. Behind pipes: the plain text form, answered from stdin.

Usage: console_e2e_test.py DEMO CASE
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

DEMO = os.path.abspath(sys.argv[1])
CASE = sys.argv[2]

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

    def start_demo(self, term="xterm-256color"):
        self.tmux("send-keys", "-t", "e2e", "-l",
                  "clear; TERM=%s bash %s %s" % (term, self.runner, DEMO))
        self.tmux("send-keys", "-t", "e2e", "Enter")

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


# The pick list: frame (30,5)-(50,9), items on rows 6 to 8 centred in 19 columns.
def shown_items(cells):
    return [row_text(cells, 31, row, 19).strip() for row in (6, 7, 8)]


def bar_row(cells):
    rows = [row for row in (6, 7, 8) if colour(cells, 31, row) == BAR]
    return rows[0] if len(rows) == 1 else None


def expect_list(pane, items, bar):
    want = ["Item %d" % i for i in items]
    pane.wait_until(lambda: shown_items(pane.cells()) == want and
                    bar_row(pane.cells()) == 6 + items.index(bar),
                    "items %s with the bar on %d" % (items, bar))


def check_restored(pane, status):
    pane.wait_for("exit=%d" % status)
    line = next(line for line in pane.text() if "exit=" in line)
    check(line.strip() == "exit=%d %s" % (status, COOKED), "terminal not restored: " + line)
    check(pane.cursor_visible(), "the cursor is hidden after the run")


def case_keys_and_screen(pane):
    pane.start_demo()
    pane.wait_for(" Pick one ")
    expect_list(pane, [1, 2, 3], 1)
    cells = pane.cells()
    check(not pane.cursor_visible(), "the cursor shows during the dialogs")
    check(not pane.on_alternate_screen(), "drawn on the alternate screen")
    check(row_text(cells, 30, 5, 21) == "┌────" + " Pick one " + "─────╖", row_text(cells, 30, 5, 21))
    check(row_text(cells, 30, 9, 21) == "╘" + "═" * 19 + "╝", row_text(cells, 30, 9, 21))
    check(cell(cells, 30, 6)[0] == "│" and cell(cells, 50, 6)[0] == "║", "frame sides")
    check(colour(cells, 30, 5) == FRAME and colour(cells, 36, 5) == TITLE, "frame and title colours")
    check(row_text(cells, 31, 6, 19) == "      Item 1       ", "centred item")
    check(colour(cells, 31, 7) == NORMAL, "item colour")
    check(colour(cells, 51, 6) == SHADOW and colour(cells, 52, 9) == SHADOW and
          colour(cells, 31, 10) == SHADOW and colour(cells, 51, 5) != SHADOW, "shadow")
    check(colour(cells, 1, 1) == NORMAL and row_text(cells, 1, 1, 11) == "Dialog demo", "line 1")

    for keys, items, bar in [
            (["End"], [8, 9, 10], 10),
            (["Down"], [1, 2, 3], 1),
            (["PageDown"], [4, 5, 6], 4),
            (["Down"], [4, 5, 6], 5),
            (["PageUp"], [1, 2, 3], 1),
            (["C-PageDown"], [8, 9, 10], 10),
            (["C-PageUp"], [1, 2, 3], 1),
            (["Up"], [8, 9, 10], 10),
            (["Home"], [1, 2, 3], 1),
            (["P", "H", "Down"], [1, 2, 3], 2),  # letters with cursor-key codes do not move it
            (["PageDown"], [4, 5, 6], 4),
            (["Up"], [3, 4, 5], 3)]:
        pane.keys(*keys)
        expect_list(pane, items, bar)
    pane.keys("Enter")

    pane.wait_for(" Proceed?")
    cells = pane.cells()
    check(row_text(cells, 33, 11, 14) == "┌─ Proceed? ─╖", row_text(cells, 33, 11, 14))
    check(row_text(cells, 34, 12, 12) == "Yes Please. " and colour(cells, 34, 12) == BAR,
          "Yes Please. under the bar")
    check(row_text(cells, 34, 13, 12) == "    No!     " and colour(cells, 38, 13) == NORMAL, "No!")
    pane.keys("Down")
    pane.wait_until(lambda: colour(pane.cells(), 38, 13) == BAR, "the bar on No!")
    pane.keys("Escape")  # alone: it is Esc once the short wait is over

    pane.wait_for("Press any key")
    cells = pane.cells()
    check(row_text(cells, 32, 12, 16) == "┌" + "─" * 14 + "╖", row_text(cells, 32, 12, 16))
    check(row_text(cells, 33, 13, 14) == "Press any key " and
          colour(cells, 33, 13) == (WHITE, RED), "notice in white on red")
    check(row_text(cells, 39, 14, 2) == "Ok" and colour(cells, 39, 14) == (WHITE, BLACK), "Ok")
    # Typed ahead in one go: a key for the notice, then the answer to the next question.
    pane.keys("x", "Down", "Down", "Enter")

    check_restored(pane, 0)
    lines = [line.rstrip() for line in pane.text()]
    check(lines[:7] == ["Dialog demo", "Picking...done.", "Picked 3", "Proceed: no", "Again: yes",
                        "Привет Ёё", "exit=0 " + COOKED], "\n".join(lines[:8]))
    cells = pane.cells()
    check(colour(cells, 1, 6) == (CYAN, BLUE), "the last line in its own colour")
    check(not any("Pick one" in line or "Yes Please." in line for line in lines),
          "a dialog was left on the screen")


def case_signal(pane, send, status):
    pane.start_demo()
    pane.wait_for(" Pick one ")
    expect_list(pane, [1, 2, 3], 1)
    send(pane)
    check_restored(pane, status)
    lines = [line.rstrip() for line in pane.text()]
    # The list is taken down on the way out, and the shell prompt starts a fresh line.
    check(lines[:3] == ["Dialog demo", "Picking...", "exit=%d %s" % (status, COOKED)],
          "\n".join(lines[:4]))


def case_plain_on_a_terminal(pane, term="xterm-256color"):
    pane.start_demo(term)
    pane.wait_for("Item 10")
    pane.keys("Down", "Enter")
    pane.wait_for(" Proceed?")
    pane.keys("Enter", "x", "Escape")
    check_restored(pane, 0)
    lines = [line.rstrip() for line in pane.text(history=True)]
    start = lines.index("Dialog demo")
    check(lines[start:start + 22] ==
          ["Dialog demo", " Pick one"] + ["Item %d" % i for i in range(1, 11)] +
          ["Item 2", "Picking...done.", "Picked 2", " Proceed?", "Yes Please.", "No!",
           "Yes Please.", "Proceed: yes", "Press any key", "Ok"], "\n".join(lines))
    check(not any("┌" in line for line in lines), "a frame was drawn in plain mode")


def run_plain(stdin):
    result = subprocess.run([DEMO], input=stdin, capture_output=True, timeout=30,
                            env={"PATH": "/usr/bin:/bin", "TERM": "xterm"})
    check(result.returncode == 0, "exit status %d" % result.returncode)
    return result.stdout.decode("utf-8")


def pick_lines(chosen):
    return " Pick one \n" + "".join("Item %d\n" % i for i in range(1, 11)) + chosen + "\n"


def confirm_lines(prompt, chosen):
    return prompt + "\nYes Please.\nNo!\n" + chosen + "\n"


def case_plain_answers():
    # Down, Down, Enter; Enter; Down for the notice; Down, Enter.
    out = run_plain(b"\x1b[B\x1bOB\r\n\x1b[B\x1b[B\r")
    want = ("Dialog demo\n" + pick_lines("Item 3") + "Picking...done.\nPicked 3\n" +
            confirm_lines(" Proceed? ", "Yes Please.") + "Proceed: yes\n" +
            "Press any key\nOk\n" + confirm_lines(" Again? ", "No!") + "Again: no\n" +
            "Привет Ёё\n")
    check(out == want, "plain output:\n%s\nwanted:\n%s" % (out, want))


def case_plain_end_of_input():
    out = run_plain(b"\r")
    want = ("Dialog demo\n" + pick_lines("Item 1") + "Picking...done.\nPicked 1\n" +
            confirm_lines(" Proceed? ", "Esc") + "Proceed: no\n" + "Press any key\nOk\n" +
            confirm_lines(" Again? ", "Esc") + "Again: no\n" + "Привет Ёё\n")
    check(out == want, "plain output:\n%s\nwanted:\n%s" % (out, want))


def case_plain_output_closed():
    demo = subprocess.Popen([DEMO], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            env={"PATH": "/usr/bin:/bin"})
    check(demo.stdout.readline() == b"Dialog demo\n", "first line")
    demo.stdout.close()  # the reader goes away, as "| head -1" does
    demo.stdin.write(b"\r\r\r\r")
    demo.stdin.close()
    status = demo.wait(timeout=30)
    check(status == 0, "exit status %d after the output closed" % status)


def interrupt(pane):
    # Suspend and quit keys are off while the keyboard is raw; only Ctrl+C stops the run.
    pane.keys("C-z", "C-\\", "Down")
    expect_list(pane, [1, 2, 3], 2)
    pane.keys("C-c")


PANE_CASES = {
    "keys_and_screen": (lambda pane: case_keys_and_screen(pane), {}),
    "interrupt": (lambda pane: case_signal(pane, interrupt, 130), {}),
    "terminate": (lambda pane: case_signal(
        pane, lambda p: os.kill(p.demo_pid(), signal.SIGTERM), 143), {}),
    "hangup": (lambda pane: case_signal(
        pane, lambda p: os.kill(p.demo_pid(), signal.SIGHUP), 129), {}),
    "dumb_terminal": (lambda pane: case_plain_on_a_terminal(pane, "dumb"), {}),
    "small_terminal": (lambda pane: case_plain_on_a_terminal(pane), {"columns": 100, "rows": 24}),
}

PLAIN_CASES = {
    "plain_answers": case_plain_answers,
    "plain_end_of_input": case_plain_end_of_input,
    "plain_output_closed": case_plain_output_closed,
}


def main():
    try:
        if CASE in PLAIN_CASES:
            PLAIN_CASES[CASE]()
        else:
            if shutil.which("tmux") is None:
                raise Failure("tmux is not installed (scripts/deps installs it)")
            run, size = PANE_CASES[CASE]
            with tempfile.TemporaryDirectory(ignore_cleanup_errors=True) as workdir:
                pane = Pane(workdir, **size)
                try:
                    run(pane)
                finally:
                    pane.close()
    except Failure as failure:
        print("FAIL %s: %s" % (CASE, failure))
        return 1
    print("ok %s" % CASE)
    return 0


if __name__ == "__main__":
    sys.exit(main())
