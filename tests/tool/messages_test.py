#!/usr/bin/env python3
"""dorva-tool's lines for the cases that went wrong in small ways, on tables made here: the
memo command on a memo of no bytes, repair on a dBASE table, a memo reference past the memo
file's end in plain dump and dump --json alike, check quoting an expression's bytes in UTF-8,
a directory named as a table, and the memo command on a field the table lacks.
usage: messages_test.py DORVA_TOOL"""

import json
import os
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xbase_files  # noqa: E402

tool = sys.argv[1]
faults = []


def run(*args):
    return subprocess.run([tool, *args], capture_output=True)


def expect(label, done, status, line):
    """The exit status and the one line on standard error, ending as `line` does."""
    lines = done.stderr.decode('utf-8', 'strict').splitlines()
    if done.returncode != status or len(lines) != 1 or not lines[0].endswith(line):
        faults.append('%s: exit %d, %r' % (label, done.returncode, lines))


def memo_file(path, memos):
    """A FoxPro memo file of 64-byte blocks holding `memos` (text memos), from block 8."""
    data = bytearray(512)
    for memo in memos:
        data += struct.pack('>II', 1, len(memo)) + memo
        data += bytes(-len(data) % 64)
    data[0:4] = struct.pack('>I', len(data) // 64)
    data[6:8] = struct.pack('>H', 64)
    with open(path, 'wb') as f:
        f.write(data)


with tempfile.TemporaryDirectory() as scratch:
    table = os.path.join(scratch, 'NOTES.DBF')
    # Record 1 a memo of no bytes, record 2 one past the memo file's end.
    xbase_files.table(table, [('NAME', 'C', 4, 0), ('TEXT', 'M', 10, 0)],
                      [(b'none', b'8'), (b'past', b'900')], version=0xF5)
    memo_file(os.path.join(scratch, 'NOTES.FPT'), [b''])
    done = run('memo', table, '1', 'TEXT')
    if done.returncode != 0 or done.stdout != b'' or done.stderr != b'':
        faults.append('memo of a memo of no bytes: exit %d %r %r' % (done.returncode, done.stdout, done.stderr))
    expect('memo of a field the table lacks', run('memo', table, '1', 'NOPE'), 1,
           'NOTES.DBF: no field NOPE')
    expect('memo of a field that is no memo', run('memo', table, '1', 'NAME'), 1,
           'NOTES.DBF: NAME is not a memo field')
    plain, as_json = run('dump', table), run('dump', table, '--json')
    said = [d.stderr.decode().split(': memo cannot be read')[0] for d in (plain, as_json)]
    if plain.returncode != 1 or as_json.returncode != 1 or said[0] != said[1] or \
            not said[0].endswith('NOTES.DBF: record 2 TEXT'):
        faults.append('a memo past the memo file\'s end: dump exit %d %r, --json exit %d %r'
                      % (plain.returncode, plain.stderr, as_json.returncode, as_json.stderr))

    # A directory named as a table is named as one.
    for command in ('dump', 'export', 'check', 'repair'):
        expect(command + ' of a directory', run(command, scratch), 2, scratch + ': Is a directory')

    # repair mends FoxPro 2.x tables only; a dBASE table, with its memos in a .dbt, is named.
    dbase = os.path.join(scratch, 'TEST.DBF')
    xbase_files.table(dbase, [('NOTE', 'M', 10, 0)], [(b'1',)], version=0x83)
    with open(os.path.join(scratch, 'TEST.DBT'), 'wb') as f:
        f.write(bytes(1024))
    expect('repair of a dBASE table', run('repair', dbase, '--dry-run'), 2,
           'not a FoxPro 2.x table (version byte 83), which repair does not mend')

    # check quotes the expressions and the faults it finds in them in UTF-8.
    cyrillic = os.path.join(scratch, 'NAMES.DBF')
    xbase_files.table(cyrillic, [('NAME', 'C', 4, 0)], [(b'abcd',)], language_driver=0x65)
    key = 'NAME+"Ж"'
    xbase_files.index(os.path.join(scratch, 'NAMES.CDX'), [
        {'name': 'BROKEN', 'key': 'NAME Ж'.encode('cp866').decode('latin-1'), 'length': 4,
         'entries': [(b'abcd', 1)]},
        {'name': 'STALE', 'key': key.encode('cp866').decode('latin-1'), 'length': 5,
         'entries': [(b'zzzzz', 1)]}])
    checked = run('check', cyrillic)
    try:
        text = checked.stdout.decode('utf-8')
    except UnicodeDecodeError as error:
        text = repr(error)
    if checked.returncode != 1 or "unexpected 'Ж'" not in text or 'differs from ' + key not in text:
        faults.append('check quoting an expression: exit %d %s' % (checked.returncode, text))
    if key not in run('dump', cyrillic).stdout.decode('utf-8', 'replace'):
        faults.append('dump of a tag: %r' % run('dump', cyrillic).stdout)

for fault in faults:
    print('FAULT:', fault)
print('%d faults' % len(faults))
sys.exit(1 if faults else 0)
