"""dorva-convert's command line as users meet it, run in a copy of the sample installation:
help and version on standard output with status 0, every other word a usage error on
standard error with status 1, and in no case a file touched or created. Every option of the
help is in the manual page.

usage: convert_usage_test.py DORVA_CONVERT SAMPLE_DIR MAN_PAGE
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

CONVERT, SAMPLE, MAN_PAGE = sys.argv[1], sys.argv[2], sys.argv[3]


def tree_state(root):
    """Every file and directory under root with its bytes and modification time."""
    state = {}
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(folder, name)
            info = os.lstat(path)
            content = open(path, 'rb').read() if os.path.isfile(path) else None
            state[os.path.relpath(path, root)] = (content, info.st_mtime_ns)
    return state


class CommandLine(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp()
        self.install = os.path.join(self.scratch, 'install')
        shutil.copytree(SAMPLE, self.install)
        self.before = tree_state(self.scratch)

    def tearDown(self):
        shutil.rmtree(self.scratch)

    def run_convert(self, *args):
        done = subprocess.run([CONVERT, *args], cwd=self.install, capture_output=True, text=True,
                              timeout=30, input='\r')
        self.assertEqual(tree_state(self.scratch), self.before, f'{args} touched the files')
        return done

    def test_help_and_version_go_to_standard_output_with_status_0(self):
        for args, first in [(['--help'], 'Usage: dorva-convert [OPTION]...'),
                            (['-h'], 'Usage: dorva-convert [OPTION]...'),
                            (['--version'], 'dorva-convert '), (['-V'], 'dorva-convert ')]:
            with self.subTest(args=args):
                done = self.run_convert(*args)
                self.assertEqual((done.returncode, done.stderr), (0, ''))
                self.assertTrue(done.stdout.startswith(first), done.stdout)

    def test_any_other_word_is_a_usage_error_on_standard_error_with_status_1(self):
        for args in [['help'], ['--hepl'], ['-x'], ['--', '--help'], ['.'], ['--help=1'],
                     ['--jobs', '0'], ['--jobs', 'x'], ['-j65'], ['--jobs']]:
            with self.subTest(args=args):
                done = self.run_convert(*args)
                self.assertEqual((done.returncode, done.stdout), (1, ''))
                lines = done.stderr.splitlines()
                self.assertEqual(len(lines), 2, done.stderr)
                self.assertTrue(lines[0].startswith('dorva-convert: '), lines[0])
                self.assertEqual(lines[1], "Try 'dorva-convert --help' for more information.")

    def test_every_option_of_the_help_is_in_the_manual_page(self):
        with open(MAN_PAGE, encoding='ascii') as f:
            page = f.read().replace('\\-', '-')
        listing = self.run_convert('--help').stdout.split('Options:\n', 1)[1].split('\n\n')[0]
        options = re.findall(r'(?<![\w-])(--?[\w-]+)', listing)
        self.assertIn('--help', options)
        for option in options:
            self.assertIn(option, page)
        # the OPTIONS section has an entry for each of them, and for nothing else
        section = page.split('.SH OPTIONS\n', 1)[1].split('\n.SH ', 1)[0]
        entries = re.findall(r'^\.TP\n(\.B[IR]? .*)$', section, re.M)
        in_page = {o for entry in entries for o in re.findall(r'(?<![\w-])(--?[a-zA-Z][\w-]*)', entry)}
        self.assertEqual(in_page, set(options))


if __name__ == '__main__':
    unittest.main(argv=sys.argv[:1])
