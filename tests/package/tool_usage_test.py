"""dorva-tool's command line as users meet it: help on standard output with status 0, usage
mistakes on standard error with status 1, and a manual page that describes every command
and option the program offers.

usage: tool_usage_test.py DORVA_TOOL MAN_PAGE
"""
import re
import subprocess
import sys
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
        self.assertEqual(commands(), ['dump', 'check', 'reindex', 'repair', 'implode', 'explode'])


class BadUsage(unittest.TestCase):
    def test_mistakes_go_to_standard_error_with_status_1(self):
        cases = [[], ['frobnicate'], ['--frobnicate'], ['dump'], ['check'], ['reindex'], ['repair'],
                 ['check', 'a.dbf', 'b.dbf'], ['dump', 'a.dbf', '--tag'],
                 ['implode', '-d', '5'], ['explode', 'extra']]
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


class ManualPage(unittest.TestCase):
    def test_every_command_and_option_of_the_help_is_in_the_manual_page(self):
        with open(MAN_PAGE, encoding='ascii') as f:
            page = f.read().replace('\\-', '-')
        for command in commands():
            usage = run(command, '--help').stdout.splitlines()[0]
            with self.subTest(command=command):
                entry = re.search(r'\n\.TP\n\.BI? "?' + command + r'\b', page)
                self.assertTrue(entry, f'no entry for {command} in the manual page')
                for option in re.findall(r'(?<![\w-])(-[\w-]+)', usage):
                    self.assertTrue(option in page, f'{option} is not in the manual page')


if __name__ == '__main__':
    unittest.main(argv=sys.argv[:1])
