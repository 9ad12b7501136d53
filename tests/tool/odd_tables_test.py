#!/usr/bin/env python3
"""dorva-tool dump and export on tables other writers leave slightly wrong or write with
their own types, made here byte by byte: a memo file that is missing (memos null, one
warning, status 1, as dbfread reads it when told to ignore the file), the field types
Harbour and dBASE 7 put in a version 03 table (against dbfread where it reads them), field
descriptors without their end mark, a record length one byte short of the fields, records
past the header's count (--all-records reads them), field names in the table's code page,
the Mazovia code page, and plain dump's columns lined up for wide characters.
usage: odd_tables_test.py DORVA_TOOL"""

import datetime
import json
import os
import struct
import subprocess
import sys
import tempfile
import unicodedata

import dbfread

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xbase_files  # noqa: E402

tool = sys.argv[1]
faults = []


def run(*args):
    return subprocess.run([tool, *args], capture_output=True)


def rows(done):
    return [json.loads(line) for line in done.stdout.decode().splitlines()]


def expect(label, done, status, warnings):
    """The exit status and the warning lines (each holding its text) a command gave."""
    lines = done.stderr.decode('utf-8', 'replace').splitlines()
    if done.returncode != status or len(lines) != len(warnings) or \
            any(w not in line for w, line in zip(warnings, lines)):
        faults.append('%s: exit %d, stderr %r' % (label, done.returncode, lines))


def julian(day):
    return day.toordinal() + 1721425


with tempfile.TemporaryDirectory() as scratch:
    def path(name):
        return os.path.join(scratch, name)

    # A FoxPro table whose memo file is gone: every record, memos null, one warning.
    table = path('NOMEMO.DBF')
    xbase_files.table(table, [('NAME', 'C', 6, 0), ('NOTES', 'M', 10, 0)],
                      [(b'first', b'         1'), (b'second', b'          ')], version=0xF5)
    theirs = dbfread.DBF(table, ignore_missing_memofile=True, load=True)
    mine = rows(run('dump', table, '--json'))
    if [{k: v for k, v in r.items() if k not in ('recno', 'deleted')} for r in mine] != \
            [dict(r) for r in theirs.records]:
        faults.append('a table without its memo file: %s, dbfread %s' % (mine, theirs.records))
    missing = 'its memo file %s is missing; memos given as null' % path('NOMEMO.FPT')
    for args in (['dump', table, '--json'], ['dump', table], ['export', table],
                 ['export', table, '--format', 'csv']):
        done = run(*args)
        expect(' '.join(args[:1] + args[2:]) + ' without its memo file', done, 1, [missing])
    if b'#1 no file' not in run('dump', table).stdout:
        faults.append('plain dump of a memo whose file is missing: %r' % run('dump', table).stdout)
    expect('memo without its memo file', run('memo', table, '1', 'NOTES'), 2,
           [missing, path('NOMEMO.FPT') + ': No such file or directory'])

    # Harbour's and dBASE 7's types in a version 03 table, kept little-endian.
    moment = datetime.datetime(2021, 3, 4, 5, 6, 7, 890000)
    stamp = struct.pack('<II', julian(moment.date()),
                        ((moment.hour * 60 + moment.minute) * 60 + moment.second) * 1000 + 890)
    fields = [('ID', '+', 4, 0), ('MADE', '@', 8, 0), ('COUNT', 'I', 4, 0), ('WHEN', 'T', 8, 0),
              ('PRICE', 'Y', 8, 4), ('RATIO', 'O', 8, 0), ('CHANGED', '=', 8, 0),
              ('VERSION', '^', 8, 0)]
    values = (struct.pack('<i', 7), stamp, struct.pack('<i', -12), stamp,
              struct.pack('<q', 123456), struct.pack('<d', -0.25), stamp, struct.pack('<Q', 2 ** 40))
    table = path('HARBOUR.DBF')
    xbase_files.table(table, fields, [values])
    done = run('dump', table, '--json')
    got = rows(done)
    theirs = dict(dbfread.DBF(table, load=True, parserclass=type(
        'Parser', (dbfread.FieldParser,), {'parse3D': lambda self, f, d: None,
                                            'parse5E': lambda self, f, d: None})).records[0])
    wanted = {'recno': 1, 'deleted': False, 'ID': 7, 'MADE': '2021-03-04T05:06:07.890',
              'COUNT': -12, 'WHEN': '2021-03-04T05:06:07.890', 'PRICE': 12.3456, 'RATIO': -0.25,
              'CHANGED': '2021-03-04T05:06:07.890', 'VERSION': 2 ** 40}
    if done.returncode != 0 or got != [wanted]:
        faults.append('the types of a Harbour table: exit %d %s %s' % (done.returncode, got, done.stderr))
    for name in ('ID', 'MADE', 'COUNT', 'WHEN', 'RATIO'):
        mine = wanted[name]
        if isinstance(theirs[name], datetime.datetime):
            mine = datetime.datetime.fromisoformat(mine)
        if abs((mine - theirs[name]).total_seconds()) > 0.001 if isinstance(mine, datetime.datetime) \
                else float(mine) != float(theirs[name]):
            faults.append('%s: %r, dbfread %r' % (name, mine, theirs[name]))

    # Descriptors that fill the header with no end mark: read up to the header's length.
    table = path('NOEND.DBF')
    xbase_files.table(table, [('CODE', 'C', 3, 0), ('QTY', 'N', 4, 0)], [(b'abc', b'12')],
                      end_mark=b'')
    done = run('dump', table, '--json')
    expect('descriptors without an end mark', done, 1,
           ["field descriptors have no end mark; read up to the header's 96 bytes"])
    if rows(done) != [{'recno': 1, 'deleted': False, 'CODE': 'abc', 'QTY': 12}]:
        faults.append('descriptors without an end mark: %s' % rows(done))

    # A record length one short of the fields: read as long as the fields where the file's
    # length says the records are; refused where it says the header is right.
    fields = [('A', 'C', 3, 0), ('B', 'C', 2, 0)]
    table = path('SHORT.DBF')
    xbase_files.table(table, fields, [(b'abc', b'de'), (b'fgh', b'ij')], record_length=5,
                      deleted=(1,))
    with open(table, 'rb') as f:
        data = f.read()
    body = b'*abcde fghij\x1a'
    with open(table, 'wb') as f:  # the records as long as their fields, the header one short
        f.write(data[:data.index(b'\r') + 1] + body)
    done = run('dump', table, '--json')
    expect('a record length one short', done, 1, ['field lengths add up to 6, the header says '
                                                  'records are 5 bytes; read as 6-byte records'])
    if [(r['deleted'], r['A'], r['B']) for r in rows(done)] != [(True, 'abc', 'de'), (False, 'fgh', 'ij')]:
        faults.append('a record length one short: %s' % rows(done))
    with open(table, 'wb') as f:  # records of the header's length: the fields overrun them
        f.write(data[:data.index(b'\r') + 1] + b'*abcd fghi\x1a')
    expect('a record length one short, the file agreeing', run('dump', table, '--json'), 2,
           ['field lengths add up to 6, the header says records are 5 bytes'])

    # Records past the header's count, as a resource file with count 0 and 4 records.
    table = path('FOXUSER.DBF')
    records = [(b'ONE',), (b'TWO',), (b'THREE',), (b'FOUR',)]
    xbase_files.table(table, [('ID', 'C', 6, 0)], records, count=0)
    past = "4 records past the header's count of 0; dorva-tool repair counts them"
    for args, count in ((['dump', table, '--json'], 0), (['export', table], 0),
                        (['dump', table, '--json', '--all-records'], 4),
                        (['export', table, '--all-records'], 4), (['dump', table], 0)):
        done = run(*args)
        expect(' '.join(args[:1] + args[2:]), done, 1, [past])
        if '--json' in args or args[0] == 'export':
            if [r['ID'] for r in rows(done)] != ['ONE', 'TWO', 'THREE', 'FOUR'][:count]:
                faults.append('%s: %s' % (' '.join(args), rows(done)))

    # Field names in the table's code page, decoded as its texts are.
    for label, driver, page, names in (('cp866', 0x65, 'cp866', ['ИМЯ', 'ГОД']),
                                       ('cp936', 0x7A, 'gbk', ['名称', '数量'])):
        table = path(label.upper() + '.DBF')
        encoded = [n.encode(page) for n in names]
        xbase_files.table(table, [(encoded[0], 'C', 8, 0), (encoded[1], 'N', 4, 0)],
                          [('Тест'.encode(page) if page == 'cp866' else '测试'.encode(page), b'7')],
                          language_driver=driver)
        dumped = run('dump', table, '--json')
        exported = run('export', table, '--format', 'csv', '--fields', names[1])
        try:
            keys = list(rows(dumped)[0])[2:]
            header = exported.stdout.decode('utf-8').splitlines()[0]
        except (UnicodeDecodeError, IndexError, ValueError) as error:
            keys, header = [], repr(error)
        if keys != names or header != names[1] or exported.returncode != 0:
            faults.append('%s names: %s, csv header %r' % (label, keys, header))
        plain = run('dump', table).stdout.decode('utf-8', 'replace')
        if 'ÿ' in plain or '\ufffd' in plain or names[0] not in plain:
            faults.append('%s names in plain dump: %s' % (label, plain))

    # Mazovia, the Polish code page of DOS, has a table of its own.
    table = path('MAZOVIA.DBF')
    xbase_files.table(table, [('A2', 'C', 9, 0)], [(b'\x98\xd7\x88\x89\xe7\xf5\x9e\x86\xa7',)],
                      language_driver=0x69)
    got = [r['A2'] for r in rows(run('dump', table, '--json'))]
    if got != ['Ś╫êëτ⌡śąż'] or b'Code page MAZOVIA' not in run('dump', table).stdout:
        faults.append('Mazovia: %s' % got)

    # Plain dump lines its columns up by the columns a character takes on a terminal.
    table = path('WIDE.DBF')
    xbase_files.table(table, [('NAME', 'C', 8, 0), ('CODE', 'C', 3, 0)],
                      [('中文'.encode('gbk'), b'abc'), ('中文字'.encode('gbk'), b'de')],
                      language_driver=0x7A)
    lines = run('dump', table).stdout.decode().split('Records in record order\n')[1].splitlines()

    def column_of(line, text):
        at = line.index(text)
        return sum(2 if unicodedata.east_asian_width(c) in 'WF' else 1 for c in line[:at])
    if len({column_of(line, word) for line, word in zip(lines, ('CODE', 'abc', 'de'))}) != 1:
        faults.append('plain dump of wide characters: %s' % lines)

for fault in faults:
    print('FAULT:', fault)
print('%d faults' % len(faults))
sys.exit(1 if faults else 0)
