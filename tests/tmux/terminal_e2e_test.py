"""dorva-convert on the operator's own terminal, in a tmux pane: in the character set of the
locale (KOI8-R, CP866, UTF-8, built with localedef for the test), resized during a question
and during a run, suspended with Ctrl+Z and brought back with fg, and with lines wider than
the 80 columns of its screen.

The bytes the converter writes are recorded as they reach the pane and read back through a
terminal emulator (pyte) in the locale's set, since tmux itself shows UTF-8 only; in UTF-8
tmux's own screen is read too. A resized or suspended run must end with the lines on the
terminal exactly as an undisturbed run of the same installation leaves them.

Usage: terminal_e2e_test.py CONVERTER INSTALLATION MAKE_INSTALLATION CASE
"""

import os
import shutil
import subprocess
import sys
import time

import pyte

from tmux_pane import CHARSETS, Failure, build_locale, check, check_restored, in_pane, report

CONVERTER = os.path.abspath(sys.argv[1])
INSTALLATION = sys.argv[2]
MAKE_INSTALLATION = sys.argv[3]
CASE = sys.argv[4]

COLUMNS, ROWS = 100, 30
BASE = "\u0411\u0410\u0417\u0410"  # "БАЗА", the base directory's name
CP866_BASE = BASE.encode("cp866")


def copy_installation(workdir, source=INSTALLATION):
    install = os.path.join(workdir, "install")
    shutil.copytree(source, install)
    for root, dirs, files in os.walk(install):
        for name in dirs + files:
            os.chmod(os.path.join(root, name), 0o755 if name in dirs else 0o644)
    return install


def make_installation(workdir, messages, bases):
    corpus = os.path.join(workdir, "corpus")
    os.mkdir(corpus)
    for i in range(200):
        with open(os.path.join(corpus, "msg%03d.txt" % i), "w") as text:
            text.write("Hello All,\r\nmessage %d about the link.\r\n\r\n--- test\r\n" % i)
    install = os.path.join(workdir, "install")
    subprocess.run([MAKE_INSTALLATION, install, str(messages), str(bases), corpus], check=True,
                   capture_output=True)
    return install


def recorded(path):
    with open(path, "rb") as f:
        return f.read()


def emulated(raw, codec, columns=COLUMNS, rows=ROWS):
    """The rows a terminal in `codec` shows after these bytes."""
    screen = pyte.Screen(columns, rows)
    pyte.Stream(screen).feed(raw.decode(codec))
    return [line.rstrip() for line in screen.display]


def wait_for_bytes(path, wanted, timeout=10.0):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if os.path.exists(path) and wanted in recorded(path):
            return
        time.sleep(0.05)
    raise Failure("the converter never wrote %r" % wanted)


def question_rows(prompt):
    """Rows 11 to 14 of a question box as the screen draws it, from its left edge."""
    width = max(len(prompt), 11)
    left = max((80 - width) // 2 - 1, 1)
    right = min(left + width + 2, 80)
    inner = right - left - 1
    title_at = (inner + 2 - len(prompt)) // 2
    top = "\u250c" + "\u2500" * inner + "\u2556"
    top = top[:title_at] + prompt + top[title_at + len(prompt):]
    centred = lambda text: (" " * ((inner - len(text)) // 2) + text).ljust(inner)
    return left, [top, "\u2502" + centred("Yes Please.") + "\u2551",
                  "\u2502" + centred("No!") + "\u2551", "\u2558" + "\u2550" * inner + "\u255d"]


def check_question(rows, prompt, what):
    left, box = question_rows(prompt)
    for row, want in enumerate(box, 11):
        got = rows[row - 1][left - 1:left - 1 + len(want)]
        check(got == want, "%s: row %d shows %r, not %r" % (what, row, got, want))


def case_charset(pane, workdir, charset):
    """The question and the notice, Cyrillic and frames, in the locale's set; typed letters of
    the set then Enter answer the question."""
    codec = CHARSETS[charset][0]
    install = copy_installation(workdir)
    with open(os.path.join(install, "READER.INI"), "wb") as ini:
        ini.write(b"BASEDIR=" + CP866_BASE + b"\r\nIMPORTDIR=INBOUND\r\nEXTRACTDIR=OUTBOUND\r\n"
                  b"LASTUPDATE=DORVA95\r\n")
    raw = os.path.join(workdir, "pane.bytes")
    pane.record(raw)
    pane.start(CONVERTER, directory=install, env=build_locale(os.path.join(workdir, "loc"), charset))
    question = ' Directory "%s" not exists. Create it? ' % BASE
    wait_for_bytes(raw, question.encode(codec))
    check_question(emulated(recorded(raw), codec), question, charset)
    if charset == "UTF-8":
        check_question(pane.text(), question, "tmux")
    else:
        check(BASE.encode("utf-8") not in recorded(raw), "UTF-8 bytes on a %s terminal" % charset)
    # Two letters of the set, which do nothing, and Enter, which creates the directory.
    pane.keys("-H", *("%02x" % b for b in "\u0434\u0430".encode(codec)))
    pane.keys("Enter")
    table_question = " Create %s\\DORVA? " % BASE
    wait_for_bytes(raw, table_question.encode(codec))
    check(os.path.isdir(os.path.join(install, BASE)), "the directory was not made as BASE")
    check_question(emulated(recorded(raw), codec), table_question, charset + " table")
    pane.keys("Escape")
    notice = "Sorry, can't work without \"%s\\DORVA\"..." % BASE
    wait_for_bytes(raw, notice.encode(codec))
    rows = emulated(recorded(raw), codec)
    check(notice in rows[12], "the notice on row 13: %r" % rows[12])
    pane.keys("x")
    check_restored(pane, 1)


def case_plain_charset(pane, workdir, charset):
    """Plain lines and typed answers in the set: a Cyrillic word is no answer and is asked
    again, then the text of No! declines."""
    codec = CHARSETS[charset][0]
    install = copy_installation(workdir)
    with open(os.path.join(install, "READER.INI"), "wb") as ini:
        ini.write(b"BASEDIR=" + CP866_BASE + b"\r\nIMPORTDIR=INBOUND\r\nEXTRACTDIR=OUTBOUND\r\n")
    raw = os.path.join(workdir, "pane.bytes")
    pane.record(raw)
    pane.start(CONVERTER, term="dumb", directory=install,
               env=build_locale(os.path.join(workdir, "loc"), charset))
    question = ' Directory "%s" not exists. Create it? ' % BASE
    prompt = b"[Yes Please./No!] (y/n)\r\n"
    wait_for_bytes(raw, question.encode(codec) + b"\r\nYes Please.\r\nNo!\r\n" + prompt)
    pane.keys("-H", *("%02x" % b for b in "\u043d\u0435\u0442".encode(codec)))  # "нет"
    pane.keys("Enter")
    wait_for_bytes(raw, b"Not an answer: asked again\r\n" + prompt)
    pane.keys("-l", "no!")
    pane.keys("Enter")
    wait_for_bytes(raw, b"No!\r\nSorry, No work directories :-(\r\nOk\r\n")
    pane.keys("Enter")
    check_restored(pane, 1)
    check(BASE.encode("utf-8") not in recorded(raw), "UTF-8 bytes on a %s terminal" % charset)


def final_screen(workdir, disturb, installation):
    """The pane's lines once a run over a fresh copy of the installation has ended, with
    `disturb(pane)` done to it after the question first shows."""
    lines = []

    def body(pane, scratch):
        install = installation(scratch)
        pane.start(CONVERTER + " --jobs 2", directory=install)
        pane.wait_for(" Create BASE\\$$$$$$$$? ")
        disturb(pane)
        check_restored(pane, 0, timeout=300)
        lines.extend(line.rstrip() for line in pane.text())

    in_pane(body, columns=COLUMNS, rows=ROWS)
    return lines


def compare_with_an_undisturbed_run(workdir, disturb, installation):
    undisturbed = final_screen(workdir, lambda pane: pane.keys("Enter"), installation)
    disturbed = final_screen(workdir, disturb, installation)
    check(disturbed == undisturbed, "the lines differ from an undisturbed run's:\n%s\n--- wanted:\n%s"
          % ("\n".join(disturbed), "\n".join(undisturbed)))
    return disturbed


def clipped(pane, columns, rows):
    """The screen cut at a terminal of columns x rows: its first rows as they are, never a
    wrapped remainder."""
    pane.resize(columns, rows)
    banner = "------------ DORVA DataBase Converter --------------------"
    pane.wait_until(lambda: pane.text()[0].rstrip() == banner[:columns],
                    "the banner cut at %d columns" % columns)
    check(pane.text()[1].startswith("Converts All Old"), "a wrapped row: %r" % pane.text()[1])


def case_resize_in_question(workdir):
    def disturb(pane):
        clipped(pane, 40, 15)
        pane.resize(COLUMNS, ROWS)
        # The box, cut at column 40 a moment ago, whole again: the converter saw the resize.
        pane.wait_until(lambda: pane.text()[10].rstrip().endswith("\u2500\u2556"),
                        "the question box whole again")
        pane.keys("Enter")

    compare_with_an_undisturbed_run(workdir, disturb, copy_installation)


def case_resize_in_run(workdir):
    def disturb(pane):
        pane.keys("Enter")
        pane.wait_for('Converting "BASE1.DBF" ... ')
        clipped(pane, 70, 12)
        time.sleep(0.3)
        pane.resize(50, 30)
        time.sleep(0.3)
        check(not any("exit=" in line for line in pane.text()),
              "the run ended before the terminal was large again: a larger base is needed")
        pane.resize(COLUMNS, ROWS)

    lines = compare_with_an_undisturbed_run(
        workdir, disturb, lambda scratch: make_installation(scratch, 100000, 3))
    for base in ("BASE1", "BASE2", "BASE3"):
        check('Converting "%s.DBF" ... ok.' % base in lines, "%s's line is not finished" % base)


def case_suspend(workdir):
    def disturb(pane):
        pane.keys("Down")
        time.sleep(0.2)
        converter = pane.demo_pid()
        pane.keys("C-z")
        pane.wait_for("Stopped")
        # The shell reports the job stopped once the script that runs the converter is; the
        # converter itself stops once it has put the terminal back.
        pane.wait_until(lambda: process_state(converter) == "T", "the converter stopped")
        check(pane.cursor_visible(), "the cursor is hidden while the converter is stopped")
        pane.keys("-l", "fg")
        pane.keys("Enter")
        pane.wait_for(" Create BASE\\$$$$$$$$? ")
        time.sleep(0.5)
        # Asked again from the start: nothing typed before the stop answered it, and the bar
        # is on Yes Please. again.
        check(any(" Create BASE\\$$$$$$$$? " in line for line in pane.text()), "answered")
        bar = [row for row in (12, 13) if pane.cells()[row - 1][40][1] == (15, 4)]
        check(bar == [12], "the bar is not on Yes Please. after fg: rows %s" % bar)
        pane.keys("Enter")

    compare_with_an_undisturbed_run(workdir, disturb, copy_installation)


def process_state(pid):
    with open("/proc/%d/stat" % pid) as f:
        stat = f.read()
    return stat[stat.rindex(")") + 2]


def case_wide_lines(pane, workdir, columns):
    """On a wide terminal the summary is one row; on an 80-column one it breaks between words."""
    install = copy_installation(workdir)
    pane.start(CONVERTER, directory=install)
    pane.wait_for(" Create BASE\\$$$$$$$$? ")
    pane.keys("Enter")
    check_restored(pane, 0)
    lines = [line.rstrip() for line in pane.text()]
    start = next(n for n, line in enumerate(lines) if line.startswith("Summary: "))
    summary = ("Summary: tables converted 4, messages copied 27, memos carried over "
               "unrepaired 0, memos emptied 0, area records skipped 0, bases named but "
               "absent 0.")
    if columns > len(summary):
        check(lines[start] == summary, "the summary is broken: %r" % lines[start])
    else:
        joined = lines[start] + " " + lines[start + 1]
        check(joined == summary and len(lines[start]) <= columns and
              not lines[start + 1].startswith(" "),
              "not broken between words: %r" % lines[start:start + 2])


def wide_lines():
    for columns in (200, 80):
        in_pane(lambda pane, workdir: case_wide_lines(pane, workdir, columns), columns=columns,
                rows=ROWS)


CASES = {
    "charset_koi8r": lambda: in_pane(lambda p, w: case_charset(p, w, "KOI8-R")),
    "charset_cp866": lambda: in_pane(lambda p, w: case_charset(p, w, "CP866")),
    "charset_utf8": lambda: in_pane(lambda p, w: case_charset(p, w, "UTF-8")),
    "plain_koi8r": lambda: in_pane(lambda p, w: case_plain_charset(p, w, "KOI8-R")),
    "resize_in_question": lambda: case_resize_in_question(None),
    "resize_in_run": lambda: case_resize_in_run(None),
    "suspend": lambda: case_suspend(None),
    "wide_lines": wide_lines,
}


if __name__ == "__main__":
    sys.exit(report(CASE, CASES[CASE]))
