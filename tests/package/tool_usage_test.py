"""dorva-tool's command line as users meet it: help on standard output with status 0, usage
mistakes on standard error with status 1, and a manual page that describes every command
and option the program offers.

usage: tool_usage_test.py DORVA_TOOL MAN_PAGE
"""
import os
import pty
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

TOOL, MAN_PAGE = sys.argv[1], sys.argv[2]


def run(*args):
    return subprocess.run([TOOL, *args], capture_output=True, text=True, timeout=30,
                          stdin=subprocess.DEVNULL)


def commands():
    """The commands named in the help, in order."""
    help_text = run('--help').stdout
    listing = help_text.split('Commands:\n', 1)[1].split('\n\n', 1)[0]
    return re.findall(r'^  (\w+)', listing, re.MULTILINE)


class Help(unittest.TestCase):
    def test_help_goes_to_standard_output_with_status_0(self):
        for args in [['--help'], ['-h']] + [[c, o] for c in commands() for o in ('--help', '-h')]:
            with self.subTest(args=args):
                done = run(*args)
                self.assertEqual(done.returncode, 0)
                self.assertEqual(done.stderr, '')
                first = done.stdout.splitlines()[0]
                want = 'Usage: dorva-tool ' + (args[0] if len(args) == 2 else 'COMMAND')
                self.assertTrue(first.startswith(want), first)

    def test_the_help_lists_every_command(self):
        self.assertEqual(commands(),
                         ['dump', 'export', 'memo', 'check', 'reindex', 'repair', 'implode',
                          'explode', 'archive'])

    def test_the_version_is_the_one_the_manual_page_names(self):
        with open(MAN_PAGE, encoding='ascii') as f:
            version = re.search(r'"dorva-convert ([0-9.]+)"', f.read()).group(1)
        for option in ('--version', '-V'):
            done = run(option)
            self.assertEqual((done.returncode, done.stdout, done.stderr),
                             (0, 'dorva-tool %s\n' % version, ''))


class BadUsage(unittest.TestCase):
    def test_mistakes_go_to_standard_error_with_status_1(self):
        cases = [[], ['frobnicate'], ['--frobnicate'], ['dump'], ['check'], ['reindex'],
                 ['dump', 'a.dbf', 'b.dbf'], ['dump', 'a.dbf', '--tag'], ['export'],
                 ['export', 'a.dbf', '--format', 'xml'], ['export', 'a.dbf', '--dialect', 'x'],
                 ['memo', 'a.dbf', '1'], ['memo', 'a.dbf', 'one', 'TEXT'],
                 ['memo', 'a.dbf', '1', 'TEXT', '--raw', '--stream'],
                 ['implode', '-d', '5'], ['implode', '-d'], ['explode', 'a', 'b', 'c'],
                 ['archive'], ['archive', 'dir'], ['archive', 'a', 'b', '-o', 'x.db'],
                 ['archive', 'dir', '-o', 'x.db', '--postgresql', 'dbname=x'],
                 ['archive', 'dir', '-o', 'x.db', '--schema', 's'], ['archive', 'dir', '-o', ''],
                 ['archive', 'dir', '-o', 'x.db', '--jobs', '0'],
                 ['archive', 'dir', '--postgresql', 'dbname=x', '--schema', '']]
        cases += [[c, '--no-such-option'] for c in commands()]
        for args in cases:
            with self.subTest(args=args):
                done = run(*args)
                self.assertEqual(done.returncode, 1)
                self.assertEqual(done.stdout, '')
                self.assertIn('dorva-tool', done.stderr)

    def test_the_top_level_mistakes_name_the_word_and_point_to_the_help(self):
        for args, complaint in [([], 'no command given'),
                                (['frobnicate'], "unknown command 'frobnicate'"),
                                (['--frobnicate'], "unknown option '--frobnicate'")]:
            with self.subTest(args=args):
                lines = run(*args).stderr.splitlines()
                self.assertEqual(lines, ['dorva-tool: ' + complaint,
                                         'Usage: dorva-tool COMMAND [ARGS...]',
                                         "Try 'dorva-tool --help' for more information."])


class FileErrors(unittest.TestCase):
    def test_a_file_error_names_the_command_the_file_and_the_reason_once(self):
        for args in (['check', '/no/such.dbf'], ['reindex', '/no/such.dbf'],
                     ['dump', '/no/such.dbf'], ['export', '/no/such.dbf'],
                     ['memo', '/no/such.dbf', '1', 'TEXT'], ['explode', '/no/such.imp'],
                     ['implode', '/no/such.txt', '/tmp/never-written'],
                     ['archive', '/no/such', '-o', '/tmp/never-written']):
            with self.subTest(args=args):
                done = run(*args)
                self.assertEqual(done.returncode, 2)
                self.assertEqual(done.stderr, 'dorva-tool %s: %s: No such file or directory\n'
                                 % (args[0], args[1]))

    def test_compressed_bytes_are_not_written_to_a_terminal(self):
        for args in (['implode'], ['memo', '/no/such.dbf', '1', 'TEXT', '--stream']):
            with self.subTest(args=args):
                leader, follower = pty.openpty()
                try:
                    done = subprocess.run([TOOL, *args], stdin=subprocess.DEVNULL,
                                          stdout=follower, stderr=subprocess.PIPE, timeout=30)
                finally:
                    os.close(follower)
                    os.close(leader)
                self.assertEqual(done.returncode, 1)
                self.assertIn(b'not written to a terminal', done.stderr)


class ManualPage(unittest.TestCase):
    def test_every_command_and_option_of_the_help_is_in_the_manual_page(self):
        with open(MAN_PAGE, encoding='ascii') as f:
            page = f.read().replace('\\-', '-')
        for command in commands():
            help_text = run(command, '--help').stdout
            with self.subTest(command=command):
                entry = re.search(r'\n\.TP\n\.BI? "?' + command + r'\b', page)
                self.assertTrue(entry, f'no entry for {command} in the manual page')
                for option in re.findall(r'(?<![\w-])(--?[a-zA-Z][\w-]*)', help_text):
                    self.assertTrue(option in page, f'{option} is not in the manual page')

    def test_each_synopsis_of_the_manual_page_lists_the_options_of_the_help(self):
        """The options the manual page's SYNOPSIS gives a command are the ones its usage
        lines give, and the program's help names them too unless it says OPTIONS."""
        with open(MAN_PAGE, encoding='ascii') as f:
            page = f.read().replace('\\-', '-')
        synopsis = page.split('.SH SYNOPSIS\n', 1)[1].split('\n.SH ', 1)[0]
        listing = run('--help').stdout.split('Commands:\n', 1)[1].split('\n\n', 1)[0]
        option = r'(?<![\w-])(--?[a-zA-Z][\w-]*)'
        for command in commands():
            with self.subTest(command=command):
                block = re.search(r'\.B dorva-tool ' + command + r'\n(.*?)(?:\n\.br|$)', synopsis,
                                  re.S).group(1)
                in_page = set(re.findall(option, block))
                usage = []
                for line in run(command, '--help').stdout.splitlines():
                    if usage and not line.startswith(' '):
                        break
                    usage.append(line)
                in_usage = set(re.findall(option, '\n'.join(usage)))
                self.assertEqual(in_page, in_usage)
                line = re.search(r'^  ' + command + r'\b(.*)$', listing, re.M).group(1)
                in_listing = set(re.findall(option, line))
                if 'OPTIONS' in line:
                    self.assertLessEqual(in_listing, in_usage)
                else:
                    self.assertEqual(in_listing, in_usage)

    def test_the_user_guide_lists_every_command(self):
        guide = os.path.join(os.path.dirname(os.path.dirname(MAN_PAGE)), 'user-guide.md')
        with open(guide, encoding='utf-8') as f:
            text = f.read()
        for command in commands():
            with self.subTest(command=command):
                self.assertIn('| `%s ' % command, text)


class Examples(unittest.TestCase):
    """The examples the user's guide and the manual page give work on the sample, as they say:
    the SQL loaded into SQLite (twice over, the rows once) and one message read."""

    def test_the_documented_examples_work_on_the_sample(self):
        root = os.path.dirname(os.path.dirname(os.path.dirname(MAN_PAGE)))
        with open(os.path.join(root, 'docs', 'user-guide.md'), encoding='utf-8') as f:
            guide = f.read()
        with open(MAN_PAGE, encoding='ascii') as f:
            page = f.read().replace('\\-', '-')
        export = 'dorva-tool export BASE/NETMAIL.DBF --format sql -o netmail.sql'
        load = 'sqlite3 netmail.db <netmail.sql'
        memo = 'dorva-tool memo BASE/NETMAIL.DBF 12 TEXT'
        for text in (guide, page):
            for example in (export, load, memo):
                self.assertIn(example, text)
        with tempfile.TemporaryDirectory() as scratch:
            shutil.copytree(os.path.join(root, 'sample', 'BASE'), os.path.join(scratch, 'BASE'))
            tool = [TOOL] + export.split()[1:]
            for _ in range(2):
                subprocess.run(tool, cwd=scratch, check=True, capture_output=True)
                subprocess.run(load, shell=True, cwd=scratch, check=True, capture_output=True)
            held = subprocess.run(['sqlite3', 'netmail.db', 'SELECT count(*) FROM netmail'],
                                  cwd=scratch, capture_output=True, text=True).stdout.strip()
            records = run('export', os.path.join(scratch, 'BASE', 'NETMAIL.DBF')).stdout
            self.assertEqual(int(held), len(records.splitlines()))
            read = subprocess.run([TOOL] + memo.split()[1:], cwd=scratch, capture_output=True)
            self.assertEqual((read.returncode, read.stderr), (0, b''))
            self.assertTrue(read.stdout.startswith(b'Hello'))


if __name__ == '__main__':
    unittest.main(argv=sys.argv[:1])
