"""End-to-end tests of the console on the dialog demo.

In a tmux pane: real keys are typed with send-keys, the screen is read back with
capture-pane (-e for the colours), and after the program ends the pane's terminal modes
(stty) and cursor are checked. Behind pipes: the plain text form, answered from stdin.

Usage: console_e2e_test.py DEMO CASE
"""

import os
import re
import signal
import subprocess
import sys
import time

DEMO = os.path.abspath(sys.argv[1])
CASE = sys.argv[2]

from tmux_pane import *  # noqa: F401,F403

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


def case_keys_and_screen(pane):
    pane.start(DEMO)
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
    pane.start(DEMO)
    pane.wait_for(" Pick one ")
    expect_list(pane, [1, 2, 3], 1)
    send(pane)
    check_restored(pane, status)
    lines = [line.rstrip() for line in pane.text()]
    # The list is taken down on the way out, and the shell prompt starts a fresh line.
    check(lines[:3] == ["Dialog demo", "Picking...", "exit=%d %s" % (status, COOKED)],
          "\n".join(lines[:4]))


def case_plain_on_a_terminal(pane, term="xterm-256color"):
    pane.start(DEMO, term)
    pane.wait_for("Item 10")
    pane.keys("Down", "Enter")
    pane.wait_for(" Proceed?")
    # Plain mode reads answer lines, echoed as they are typed: Enter answers, "x" closes the
    # notice, a lone Esc declines.
    pane.keys("Enter")
    pane.wait_for("Press any key")
    pane.keys("x", "Enter")
    pane.wait_for(" Again?")
    pane.keys("Escape", "Enter")
    check_restored(pane, 0)
    lines = [line.rstrip() for line in pane.text(history=True)]
    start = lines.index("Dialog demo")
    check(lines[start:start + 33] ==
          ["Dialog demo", " Pick one"] + ["Item %d" % i for i in range(1, 11)] +
          [PICK_PROMPT, "^[[B", "Item 2", "Picking...done.", "Picked 2", " Proceed?",
           "Yes Please.", "No!", CONFIRM_PROMPT, "", "Yes Please.", "Proceed: yes",
           "Press any key", "Ok", "x", " Again?", "Yes Please.", "No!", CONFIRM_PROMPT, "^[",
           "Esc"], "\n".join(lines))
    check(not any("┌" in line for line in lines), "a frame was drawn in plain mode")


def run_plain(stdin):
    result = subprocess.run([DEMO], input=stdin, capture_output=True, timeout=30,
                            env={"PATH": "/usr/bin:/bin", "TERM": "xterm"})
    check(result.returncode == 0, "exit status %d" % result.returncode)
    return result.stdout.decode("utf-8")


PICK_PROMPT = "[" + "/".join("Item %d" % i for i in range(1, 11)) + "]"
CONFIRM_PROMPT = "[Yes Please./No!] (y/n)"


def pick_lines(chosen):
    return (" Pick one \n" + "".join("Item %d\n" % i for i in range(1, 11)) + PICK_PROMPT + "\n" +
            chosen + "\n")


def confirm_lines(prompt, chosen, between=""):
    return prompt + "\nYes Please.\nNo!\n" + CONFIRM_PROMPT + "\n" + between + chosen + "\n"


def case_plain_answers():
    # One answer a line: Down, Down, Enter; Enter; Down, Down for the notice, which takes one
    # key and leaves the rest of its line; Down, Enter.
    out = run_plain(b"\x1b[B\x1bOB\r\n\n\x1b[B\x1b[B\n\x1b[B\r")
    want = ("Dialog demo\n" + pick_lines("Item 3") + "Picking...done.\nPicked 3\n" +
            confirm_lines(" Proceed? ", "Yes Please.") + "Proceed: yes\n" +
            "Press any key\nOk\n" + confirm_lines(" Again? ", "No!") + "Again: no\n" +
            "Привет Ёё\n")
    check(out == want, "plain output:\n%s\nwanted:\n%s" % (out, want))


def case_plain_typed_answers():
    # An item's text chooses it, in any letter case; a line that is no answer asks again.
    out = run_plain(b"item 7\n yes PLEASE. \nmaybe\r\nmaybe\r\nNO!\n")
    want = ("Dialog demo\n" + pick_lines("Item 7") + "Picking...done.\nPicked 7\n" +
            confirm_lines(" Proceed? ", "Yes Please.") + "Proceed: yes\n" +
            "Press any key\nOk\n" +
            confirm_lines(" Again? ", "No!", "Not an answer: asked again\n" + CONFIRM_PROMPT + "\n") +
            "Again: no\n" + "Привет Ёё\n")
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
    # The quit key is off while the keyboard is raw; Ctrl+C stops the run.
    pane.keys("C-\\", "Down")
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
    "plain_typed_answers": case_plain_typed_answers,
    "plain_end_of_input": case_plain_end_of_input,
    "plain_output_closed": case_plain_output_closed,
}


def main():
    if CASE in PLAIN_CASES:
        return report(CASE, PLAIN_CASES[CASE])
    run, size = PANE_CASES[CASE]
    return report(CASE, lambda: in_pane(lambda pane, workdir: run(pane), **size))


if __name__ == "__main__":
    sys.exit(main())
