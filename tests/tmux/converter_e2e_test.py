"""End-to-end tests of dorva-convert on a real terminal: the converter runs in a tmux pane on
a scratch copy of an installation, the question is answered with a real key, and the screen,
its colours, the exit status and the terminal afterwards are checked.

Usage: converter_e2e_test.py CONVERTER INSTALLATION CASE
"""

import os
import shutil
import signal
import sys

from tmux_pane import check, check_restored, colour, in_pane, report, row_text

CONVERTER = os.path.abspath(sys.argv[1])
INSTALLATION = sys.argv[2]
CASE = sys.argv[3]

GREY_ON_BLACK, WHITE_ON_BLACK = (7, 0), (15, 0)
FRAME, TITLE = (9, 0), (11, 0)
BANNER = "------------ DORVA DataBase Converter --------------------"


def screen_line(pane, text):
    return next((n for n, line in enumerate(pane.text(), 1) if line.startswith(text)), None)


def case_conversion(pane, workdir):
    pane.start(CONVERTER, directory=workdir)
    pane.wait_for(" Create BASE\\$$$$$$$$? ")
    cells = pane.cells()
    # The question box sits on rows 11 to 14 of the 80x25 screen, centred across it.
    check(row_text(cells, 28, 11, 23) == " Create BASE\\$$$$$$$$? ", "question not on row 11")
    check(colour(cells, 28, 11) == TITLE, "question not in yellow: %s" % (colour(cells, 28, 11),))
    check(colour(cells, 27, 11) == FRAME, "frame not in light red")
    check(not pane.cursor_visible(), "the cursor shows while the question waits")
    pane.keys("Enter")
    check_restored(pane, 0)
    for text in (BANNER, 'Converting "DORVA"...ok.', 'Converting "NETMAIL.DBF" ... ok.',
                 "All Done.", "Start the READER.EXE now."):
        check(screen_line(pane, text) is not None, "missing on screen: " + text)
    row = screen_line(pane, BANNER)
    check(colour(pane.cells(), 1, row) == GREY_ON_BLACK, "banner not light grey on black")
    check(not pane.on_alternate_screen(), "ran on the alternate screen")


def case_refusal(pane, workdir):
    with open(os.path.join(workdir, "READER.INI"), "w") as ini:
        ini.write("BASEDIR=BASE\r\nIMPORTDIR=INBOUND\r\nEXTRACTDIR=OUTBOUND\r\nLASTUPDATE=dorva96\r\n")
    pane.start(CONVERTER, directory=workdir)
    check_restored(pane, 0)
    row = screen_line(pane, "Error: DORVA Databases allready converted to DORVA-96 format!")
    check(row is not None, "refusal line missing")
    cells = pane.cells()
    check(colour(cells, 1, row) == WHITE_ON_BLACK, "'Error: ' not white on black")
    check(colour(cells, 8, row) == GREY_ON_BLACK, "the refusal text not light grey")


def case_missing_configuration(pane, workdir):
    os.remove(os.path.join(workdir, "READER.INI"))
    pane.start(CONVERTER, directory=workdir)
    check_restored(pane, 1)
    check(screen_line(pane, "*** File READER.INI not found!") is not None, "message missing")


def case_terminate(pane, workdir):
    pane.start(CONVERTER, directory=workdir)
    pane.wait_for(" Create BASE\\$$$$$$$$? ")
    os.kill(pane.demo_pid(), signal.SIGTERM)
    check_restored(pane, 128 + signal.SIGTERM)
    check(not os.path.exists(os.path.join(workdir, "BASE", "$$$$$$$$.DBF")),
          "a table was created after the stop")


def case_error_in_progress(pane, workdir):
    # A memo file that is there but holds nothing is found damaged once TECH is opened.
    open(os.path.join(workdir, "BASE", "TECH.FPT"), "wb").close()
    pane.start(CONVERTER, directory=workdir)
    pane.wait_for(" Create BASE\\$$$$$$$$? ")
    pane.keys("Enter")
    check_restored(pane, 2)
    # The progress line is ended where it stood; the error starts the next row.
    row = screen_line(pane, 'Converting "TECH.DBF" ... ')
    check(row is not None, "the progress line of TECH.DBF is missing")
    error = "Halcyon Error 1120, SubCode 2, BASE\\TECH.FPT: too short for a memo file"
    check(screen_line(pane, error) == row + 1, "the error line does not follow on its own row")


CASES = {"conversion": case_conversion, "refusal": case_refusal,
         "missing_configuration": case_missing_configuration, "terminate": case_terminate,
         "error_in_progress": case_error_in_progress}


def copy_installation(workdir):
    install = os.path.join(workdir, "install")
    shutil.copytree(INSTALLATION, install)
    for root, dirs, files in os.walk(install):
        for name in dirs + files:
            os.chmod(os.path.join(root, name), 0o755 if name in dirs else 0o644)
    return install


def main():
    return report(CASE, lambda: in_pane(
        lambda pane, workdir: CASES[CASE](pane, copy_installation(workdir))))


if __name__ == "__main__":
    sys.exit(main())
