#!/usr/bin/env python3
"""dorva-tool in the terminal's character set: under a KOI8-R, CP866, CP1251 or ISO-8859-5
locale (built with localedef for the test) what the operator reads (a dump, a memo's text,
an error line) comes out in that set, each character it lacks as '?', exactly as Python's own
codec gives the UTF-8 output; exports and JSON stay UTF-8 unless --charset asks; raw memos
and compressed bytes are never touched; a set iconv does not know is a usage error.
usage: charset_test.py DORVA_TOOL SAMPLE_DIR"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.append(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from locales import CHARSETS, build_locale  # noqa: E402

TOOL, SAMPLE = sys.argv[1], sys.argv[2]


class Charsets(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp()
        cls.base = os.path.join(cls.scratch, "sample", "BASE")
        shutil.copytree(SAMPLE, os.path.join(cls.scratch, "sample"))
        cls.table = os.path.join(cls.base, "RUSSIAN.DBF")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch)

    def run_tool(self, *args, charset=None):
        env = {"PATH": "/usr/bin:/bin"}
        # A sanitizer build's settings (its leak suppressions) pass through.
        env.update({k: v for k, v in os.environ.items() if k.endswith("SAN_OPTIONS")})
        if charset:
            env.update(build_locale(os.path.join(self.scratch, "locales"), charset))
        return subprocess.run([TOOL, *args], capture_output=True, env=env, timeout=60)

    def test_what_the_operator_reads_is_in_the_locales_set(self):
        for args in (["dump", self.table], ["memo", self.table, "1", "TEXT"],
                     ["check", self.table], ["dump", os.path.join(self.base, "TECH.DBF")]):
            utf8 = self.run_tool(*args)
            self.assertEqual(utf8.returncode, 0, utf8.stderr)
            self.assertGreater(len(utf8.stdout), 0)
            for charset in ("KOI8-R", "CP866", "CP1251", "ISO-8859-5"):
                with self.subTest(args=args[0], charset=charset):
                    codec = CHARSETS[charset][0]
                    want = utf8.stdout.decode("utf-8").encode(codec, "replace")
                    self.assertEqual(self.run_tool(*args, charset=charset).stdout, want)
                    self.assertEqual(self.run_tool("--charset", charset, *args).stdout, want)

    def test_error_lines_are_in_the_set_too(self):
        missing = os.path.join(self.scratch, "\u0411\u0410\u0417\u0410", "X.DBF")
        done = self.run_tool("dump", missing, charset="KOI8-R")
        self.assertEqual(done.returncode, 2)
        self.assertEqual(done.stderr, ("dorva-tool dump: %s: No such file or directory\n"
                                       % missing).encode("koi8_r"))

    def test_data_stays_utf8_unless_a_set_is_asked_for(self):
        for args in (["export", self.table], ["dump", self.table, "--json"]):
            utf8 = self.run_tool(*args).stdout
            self.assertIn("\u0421\u0435\u0440\u0433\u0435\u0439".encode("utf-8"), utf8)
            with self.subTest(args=args[0]):
                self.assertEqual(self.run_tool(*args, charset="KOI8-R").stdout, utf8)
                self.assertEqual(self.run_tool("--charset=CP866", *args).stdout,
                                 utf8.decode("utf-8").encode("cp866", "replace"))
        utf8 = self.run_tool("export", self.table).stdout
        for charset, output in ((None, "locale.jsonl"), ("CP1251", "asked.jsonl")):
            path = os.path.join(self.scratch, output)
            args = ["export", self.table, "-o", path]
            done = self.run_tool(*(["--charset", charset] + args if charset else args),
                                 charset=None if charset else "KOI8-R")
            self.assertEqual(done.returncode, 0, done.stderr)
            with open(path, "rb") as f:
                written = f.read()
            want = utf8 if charset is None else utf8.decode("utf-8").encode("cp1251", "replace")
            self.assertEqual(written, want, output)

    def test_bytes_are_never_translated(self):
        for args in (["memo", self.table, "1", "TEXT", "--raw"],
                     ["memo", self.table, "1", "TEXT", "--stream"]):
            with self.subTest(args=args[-1]):
                plain = self.run_tool(*args)
                self.assertEqual(plain.returncode, 0, plain.stderr)
                self.assertEqual(self.run_tool(*args, charset="KOI8-R").stdout, plain.stdout)
                self.assertEqual(self.run_tool("--charset", "KOI8-R", *args).stdout, plain.stdout)

    def test_an_unknown_set_is_a_usage_error(self):
        for args in (["--charset", "KOI9-R", "dump", self.table], ["dump", self.table, "--charset"],
                     ["--charset=", "dump", self.table]):
            with self.subTest(args=args):
                done = self.run_tool(*args)
                self.assertEqual((done.returncode, done.stdout), (1, b""))
                self.assertTrue(done.stderr.startswith(b"dorva-tool: "), done.stderr)
                self.assertIn(b"--charset", done.stderr.splitlines()[0])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
