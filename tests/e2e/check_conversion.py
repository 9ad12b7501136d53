#!/usr/bin/python3
"""Compares a converted installation with its expected content, reading the tables only
through independent implementations: Debian's dbfread for records and memos, XBase::Index
(perl) for tag orders, and node-pkware for the compressed memos.

usage: check_conversion.py BASE_DIR EXPECTED_DIR YYYYMMDD [ORIGINAL_BASE_DIR]
Prints one line per fault and exits 1 when there is any."""

import os
import re
import struct
import subprocess
import sys
import tempfile

import dbfread
from dbfread.field_parser import FieldParser

HERE = os.path.dirname(os.path.abspath(__file__))
ORACLES = os.path.join(HERE, '..', 'oracles')
faults = []


def fault(text):
    faults.append(text)
    print('FAULT:', text)


def unquote(text):
    """The expected files show CP866 bytes as letters, other control bytes as \\xHH."""
    assert text[0] == '"' and text[-1] == '"', text
    out, i, body = bytearray(), 0, text[1:-1]
    while i < len(body):
        c = body[i]
        if c == '\\' and body[i + 1] == 'x':
            out.append(int(body[i + 2:i + 4], 16))
            i += 4
        elif c == '\\':
            out += body[i + 1].encode('cp866')
            i += 2
        else:
            out += c.encode('cp866')
            i += 1
    return bytes(out)


def parse_expected(path):
    table = {'records': [], 'tags': []}
    lines = open(path, encoding='utf-8').read().splitlines()
    record = None
    for n, line in enumerate(lines):
        if m := re.match(r'version byte: ([0-9A-F]{2})', line):
            table['version'] = int(m.group(1), 16)
        elif m := re.match(r'records: (\d+), header length: (\d+), record length: (\d+)', line):
            table['count'], table['header'], table['reclen'] = map(int, m.groups())
        elif line.startswith('fields: '):
            table['fields'] = [(f.split(' ')[0], f.split(' ')[1][0], int(f.split('(')[1][:-1]))
                               for f in line[8:].split(', ')]
        elif re.match(r'record \d+$', line):
            record = {}
            table['records'].append(record)
        elif m := re.match(r'tag (\w+), key (.+), record numbers in tag order:', line):
            table['tags'].append((m.group(1), m.group(2), [int(x) for x in lines[n + 1].split()]))
            record = None
        elif record is not None and (m := re.match(r'  (\w+) +(.*)$', line)):
            name, value = m.groups()
            if value == '(empty)':
                record[name] = ('memo', None)
            elif mm := re.match(r'\d+ bytes of text, see (memos/\S+)', value):
                record[name] = ('memo', mm.group(1))
            elif 'the day of the conversion' in value:
                record[name] = ('today', None)
            else:
                record[name] = ('value', unquote(value))
    return table


class RawMemoParser(FieldParser):
    def parseM(self, field, data):
        if not data.strip():
            return None
        return bytes(self.get_memo(self._parse_memo_index(data)))


def explode_all(streams, command):
    """Every stream exploded by one independent decoder, in one process."""
    with tempfile.TemporaryDirectory() as tmp:
        names = []
        for i, stream in enumerate(streams):
            names.append(os.path.join(tmp, f'{i}.pk'))
            open(names[-1], 'wb').write(stream)
        subprocess.run(command + names, check=False)
        return [open(n + '.out', 'rb').read() if os.path.exists(n + '.out') else None
                for n in names]


def decoders():
    """node-pkware always; Debian's libdynamite too when the tests built its command."""
    found = [('node-pkware', ['node', os.path.join(ORACLES, 'explode_files.mjs')])]
    if os.environ.get('DORVA_DYNAMITE_EXPLODE'):
        found.append(('libdynamite', [os.environ['DORVA_DYNAMITE_EXPLODE']]))
    return found


def find(directory, name):
    for entry in os.listdir(directory):
        if entry.upper() == name.upper():
            return os.path.join(directory, entry)
    return None


def check_header(name, path, want, today):
    head = open(path, 'rb').read(32)
    version, yy, mm, dd, count, header, reclen = struct.unpack('<BBBBIHH', head[:12])
    got = {'version': version, 'count': count, 'header': header, 'reclen': reclen}
    for key, value in got.items():
        if want[key] != value:
            fault(f'{name}: {key} is {value}, expected {want[key]}')
    if (yy, mm, dd) != (int(today[2:4]), int(today[4:6]), int(today[6:8])):
        fault(f'{name}: header date {yy:02d}-{mm:02d}-{dd:02d} is not the day of the conversion')
    if os.path.getsize(path) != header + count * reclen + 1:
        fault(f'{name}: file size {os.path.getsize(path)} does not match header and records')


def check_table(base_dir, expected_dir, name, today):
    want = parse_expected(os.path.join(expected_dir, name + '.txt'))
    path = find(base_dir, name + '.DBF')
    if path is None:
        return fault(f'{name}.DBF is missing')
    check_header(name, path, want, today)
    raw = dbfread.DBF(path, raw=True, char_decode_errors='strict', ignore_missing_memofile=True)
    fields = [(f.name, f.type, f.length) for f in raw.fields]
    if fields != want['fields']:
        fault(f'{name}: fields {fields}, expected {want["fields"]}')
    if len(raw.deleted) != 0:
        fault(f'{name}: {len(raw.deleted)} records marked as deleted')
    records = list(raw)
    memos = list(dbfread.DBF(path, parserclass=RawMemoParser, encoding='cp866')) if want['version'] == 0xF5 else None
    if len(records) != len(want['records']):
        fault(f'{name}: {len(records)} records, expected {len(want["records"])}')
    streams, expected_texts, where = [], [], []
    for n, (got, exp) in enumerate(zip(records, want['records']), 1):
        for field, (kind, value) in exp.items():
            if kind == 'value' and got[field] != value:
                fault(f'{name} record {n} {field}: {got[field]!r}, expected {value!r}')
            elif kind == 'today' and got[field] != today.encode():
                fault(f'{name} record {n} {field}: {got[field]!r}, expected {today}')
            elif kind == 'memo':
                stream = memos[n - 1][field]
                if value is None:
                    if stream is not None:
                        fault(f'{name} record {n} {field}: a memo where none was expected')
                elif stream is None:
                    fault(f'{name} record {n} {field}: no memo')
                elif stream[:2] != b'\x00\x06':
                    fault(f'{name} record {n} {field}: memo starts {stream[:2].hex()}, not 0006')
                else:
                    streams.append(stream)
                    expected_texts.append(open(os.path.join(expected_dir, value), 'rb').read())
                    where.append(f'{name} record {n} {field}')
    for decoder, command in decoders():
        for text, exp, place in zip(explode_all(streams, command), expected_texts, where):
            if text != exp:
                fault(f'{place}: {decoder} decodes the memo to {len(text or b"")} bytes that '
                      'differ from the expected text')
    cdx = find(base_dir, name + '.CDX')
    for tag, _key, order in want['tags']:
        run = subprocess.run(['perl', os.path.join(ORACLES, 'tag_order.pl'), cdx or '-', tag],
                             capture_output=True, text=True)
        got_order = [int(x) for x in run.stdout.split()]
        if got_order != order:
            fault(f'{name} tag {tag}: order {got_order}, expected {order} {run.stderr.strip()}')


def main():
    base_dir, expected_dir, today = sys.argv[1:4]
    original = sys.argv[4] if len(sys.argv) > 4 else None
    names = sorted(f[:-4] for f in os.listdir(expected_dir) if f.endswith('.txt') and f != 'output.txt')
    for name in names:
        check_table(base_dir, expected_dir, name, today)
    left = sorted(e.upper() for e in os.listdir(base_dir))
    wanted = sorted([n + ext for n in names for ext in ('.DBF', '.CDX', '.FPT')
                     if not (n == 'DORVA' and ext == '.FPT')] +
                    ['ARCHIVE.DBF', 'ARCHIVE.CDX', 'ARCHIVE.FPT'])
    if left != wanted:
        fault(f'base directory holds {left}, expected {wanted}')
    if original:
        for ext in ('.DBF', '.CDX', '.FPT'):
            a, b = find(base_dir, 'ARCHIVE' + ext), find(original, 'ARCHIVE' + ext)
            if a is None or open(a, 'rb').read() != open(b, 'rb').read():
                fault(f'ARCHIVE{ext} was changed')
    print(f'{len(faults)} faults')
    sys.exit(1 if faults else 0)


if __name__ == '__main__':
    main()
