#!/usr/bin/env python3
"""Every dorva-tool command whose standard output cannot be written fails with status 2 and
the system's reason, in one line: to /dev/full, and, where a private mount namespace
allows one, with its output file on a full file system (no part of the file left there).
usage: full_output_test.py DORVA_TOOL SAMPLE_DIR"""

import os
import shutil
import subprocess
import sys
import tempfile

tool, sample = sys.argv[1], sys.argv[2]
faults = []
REASON = b'No space left on device'

with tempfile.TemporaryDirectory() as scratch:
    base = os.path.join(scratch, 'BASE')
    shutil.copytree(os.path.join(sample, 'BASE'), base)
    table = os.path.join(base, 'NETMAIL.DBF')
    stream = os.path.join(scratch, 'text.pk')
    with open(stream, 'wb') as f:
        f.write(subprocess.run([tool, 'implode'], input=b'some text ' * 100,
                               capture_output=True, check=True).stdout)
    commands = [
        ['--help'], ['--version'], ['dump', '--help'], ['dump', table], ['dump', table, '--json'],
        ['export', table], ['export', table, '--format', 'csv'], ['export', table, '--format', 'sql'],
        ['memo', table, '1', 'TEXT'], ['check', table], ['reindex', table],
        ['repair', table, '--dry-run'], ['implode', table], ['explode', stream],
    ]
    for args in commands:
        with open('/dev/full', 'wb') as full:
            done = subprocess.run([tool, *args], stdout=full, stderr=subprocess.PIPE)
        lines = done.stderr.splitlines()
        if done.returncode != 2 or len(lines) != 1 or \
                not lines[0].endswith(b'standard output: cannot be written: ' + REASON):
            faults.append('%s to /dev/full: exit %d, %r' % (' '.join(args), done.returncode, lines))

    # An output file on a full file system: the reason, and no part of the file left.
    tiny = os.path.join(scratch, 'tiny')
    os.mkdir(tiny)
    if subprocess.run(['unshare', '-rm', 'true'], capture_output=True).returncode == 0:
        script = ('mount -t tmpfs -o size=16k tmpfs "$1" || exit 9; '
                  '"$2" export "$3" -o "$1/out.jsonl"; status=$?; ls "$1"; exit $status')
        done = subprocess.run(['unshare', '-rm', 'sh', '-c', script, 'sh', tiny, tool, table],
                              capture_output=True)
        if done.returncode != 2 or REASON not in done.stderr or b'out.jsonl' in done.stdout:
            faults.append('export -o on a full file system: exit %d %r %r'
                          % (done.returncode, done.stderr, done.stdout))
    else:
        print('an output file on a full file system: skipped, no private mount namespace here')

for fault in faults:
    print('FAULT:', fault)
print('%d faults' % len(faults))
sys.exit(1 if faults else 0)
