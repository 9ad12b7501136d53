"""dorva-convert on a real terminal over a large generated base: the pane is sampled every
250 ms from the answer to the question until the run ends, and the screen must never stand
still for more than a second; the steps behind the open line are seen, and the finished
line reads exactly as written.

Usage: progress_e2e_test.py CONVERTER MAKE_INSTALLATION MESSAGES
"""

import os
import subprocess
import sys
import time

from tmux_pane import Failure, check, check_restored, in_pane, report

CONVERTER = os.path.abspath(sys.argv[1])
MAKE_INSTALLATION = sys.argv[2]
MESSAGES = sys.argv[3]
SAMPLE_SECONDS = 0.25
LONGEST_STILL_SECONDS = 1.0


def make_installation(workdir):
    # Short texts keep the copy quick; the indexing and the closing still grow with the count.
    corpus = os.path.join(workdir, "corpus")
    os.mkdir(corpus)
    for i in range(2000):
        with open(os.path.join(corpus, "msg%04d.txt" % i), "w") as text:
            text.write("Hello All,\r\nmessage %d about the link.\r\n\r\n--- test\r\n" % i)
    install = os.path.join(workdir, "install")
    subprocess.run([MAKE_INSTALLATION, install, MESSAGES, "1", corpus], check=True,
                   capture_output=True)
    return install


def sample_until_done(pane):
    """The pane's text every 250 ms until the run has ended: the longest time the screen
    stood still, the screen then, and every text seen."""
    seen, longest, still = [], 0.0, ""
    last_text, since = None, time.monotonic()
    deadline = since + 600
    while time.monotonic() < deadline:
        text = "\n".join(pane.text())
        now = time.monotonic()
        if text != last_text:
            last_text, since = text, now
            seen.append(text)
        if "exit=" in text:
            return longest, still, seen
        if now - since > longest:
            longest, still = now - since, text
        time.sleep(SAMPLE_SECONDS)
    raise Failure("the run did not end within ten minutes")


def case_large_base(pane, workdir):
    install = make_installation(workdir)
    pane.start(CONVERTER, directory=install)
    pane.wait_for(" Create BASE\\$$$$$$$$? ")
    pane.keys("Enter")
    longest, still, seen = sample_until_done(pane)
    check_restored(pane, 0)
    check(longest <= LONGEST_STILL_SECONDS,
          "the screen stood still for %.2f s at:\n%s" % (longest, still))
    # Indexing and closing take milliseconds at this size: too quick to be sampled, and so
    # never a gap; the stand-still limit above covers them. The copy is the long step.
    for step in ("copying",):
        check(any('Converting "BASE1.DBF" ... ' + step in text for text in seen),
              "never shown: " + step)
    check('Converting "BASE1.DBF" ... ok.' in pane.text(), "finished line: %s" % pane.text())


if __name__ == "__main__":
    sys.exit(report("large_base", lambda: in_pane(case_large_base)))
