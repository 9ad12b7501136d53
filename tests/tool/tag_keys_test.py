#!/usr/bin/env python3
"""dorva-tool check and reindex on indexes that other xBase engines build, made here byte by
byte with keys computed here as those engines compute them: STR() of a field as wide as the
field (Clipper's family) or ten wide (FoxPro's, told apart by the tag's key length), the
common functions of real key expressions, tags numbered by the order they were made, tags
in a collation sequence other than machine order, and keys too long for their tag. A sound
index must check with status 0 and be rebuilt into exactly the keys computed here, in the
same tag order; what cannot be built exactly must be named, with status 1, and left as it
was.
usage: tag_keys_test.py DORVA_TOOL"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xbase_files  # noqa: E402

tool = sys.argv[1]
faults = []

FIELDS = [('F0', 'N', 7, 0), ('F1', 'D', 8, 0), ('NAME', 'C', 5, 0)]
RECORDS = [(b'12', b'19960704', b'bob'), (b'3', b'19960704', b' al'), (b'-5', b'20000101', b'zed'),
           (b'100', b'        ', b'x'), (b'4567', b'19991231', b'')]


def run(*args):
    return subprocess.run([tool, *args], capture_output=True)


def number(record):
    return int(record[0])


def date(record):
    return record[1].decode()


def name(record):
    return record[2].decode().ljust(5)


def dtoc(record):
    d = date(record)
    return '  /  /  ' if d.strip() == '' else '%s/%s/%s' % (d[4:6], d[6:8], d[2:4])


def year(record):
    return 0 if date(record).strip() == '' else int(date(record)[:4])


def month(record):
    return 0 if date(record).strip() == '' else int(date(record)[4:6])


def transform_9999(value):  # TRANSFORM(n, '9,999')
    digits = '%4d' % value
    if len(digits) > 4:
        return '*,***'
    return digits[0] + (',' if digits[0] not in ' -' else ' ') + digits[1:]


def numeric_key(value):
    bits = struct.unpack('>Q', struct.pack('>d', float(value)))[0]
    bits = bits ^ 0xFFFFFFFFFFFFFFFF if value < 0 else bits | (1 << 63)
    return struct.pack('>Q', bits)


# Tags as Clipper-family engines build them, in the order they were made (not name order).
TAGS = [
    ('DATENUM', 'DTOS(F1)+STR(F0)', 15, lambda r: date(r) + '%7d' % number(r)),
    ('FOXNUM', 'DTOS(F1)+STR(F0)', 18, lambda r: date(r) + '%10d' % number(r)),
    ('YEARPAD', 'STR(YEAR(F1))+PADL(F0, 6, "0")', 11,
     lambda r: '%5d' % year(r) + str(number(r)).rjust(6, '0')),
    ('ALPHA', 'UPPER(ALLTRIM(NAME))+"|"+LTRIM(RTRIM(NAME))', 11,
     lambda r: name(r).strip().upper() + '|' + name(r).strip()),
    # CTOD() reads a two-digit year as one of the 1900s.
    ('DATES', 'IIF(EMPTY(F1), "none", DTOC(F1))+DTOS(CTOD(DTOC(F1)))', 16,
     lambda r: ('none' if date(r).strip() == '' else dtoc(r)).ljust(8)
     + (date(r) if date(r).strip() == '' else '19' + date(r)[2:])),
    ('PARTS', 'LEFT(NAME, 2)+RIGHT(NAME, 2)+SUBSTR(NAME, 2, 1)+STR(LEN(NAME), 2)+PADR(MONTH(F1), 3)'
              '+PADC(VAL(NAME), 5)', 15,
     lambda r: name(r)[:2] + name(r)[3:] + name(r)[1] + ' 5' + str(month(r)).ljust(3) + '  0  '),
    ('SHOWN', "TRANSFORM(F0, '9,999')", 5, lambda r: transform_9999(number(r))),
    ('BYYEAR', 'YEAR(F1)*100+MONTH(F1)', 8, lambda r: year(r) * 100 + month(r)),
]


def entries(key_of, length, numeric=False):
    keys = []
    for n, record in enumerate(RECORDS, 1):
        value = key_of(record)
        key = numeric_key(value) if numeric else value.encode('latin-1').ljust(length)
        keys.append((key, n))
    return sorted(keys)


def make(folder, tags, stem='T'):
    """The table and its index in `folder`; tags: (name, key, length, key_of[, extra])."""
    table = os.path.join(folder, stem + '.DBF')
    xbase_files.table(table, FIELDS, RECORDS)
    specs = []
    for tag in tags:
        tag_name, key, length, key_of = tag[:4]
        extra = tag[4] if len(tag) > 4 else {}
        numeric = extra.get('numeric', False)
        specs.append({'name': tag_name, 'key': key, 'length': length, 'numeric': numeric,
                      'entries': entries(key_of, length, numeric), **extra})
    xbase_files.index(os.path.join(folder, stem + '.CDX'), specs)
    return table, specs


def stored(index, spec):
    """A tag's (key, record) entries as the file holds them (read here, not by the tool)."""
    with open(index, 'rb') as f:
        data = f.read()
    header = xbase_files.header_bytes(index, spec['name'])
    root = struct.unpack_from('<I', header, 0)[0]
    return xbase_files.read_tree(data, root, spec['length'], b'\0' if spec.get('numeric') else b' ')


def result_lines(output):
    """check's result for each tag, by name."""
    results = {}
    for line in output.decode('utf-8', 'replace').splitlines()[2:]:
        words = line.split()
        if len(words) >= 2 and line.startswith('  ') and not line.startswith('   '):
            results[words[0]] = ' '.join(words[2:] if words[1].isdigit() else words[1:])
    return results


with tempfile.TemporaryDirectory() as scratch:
    # Keys as xBase computes them: checked sound, and rebuilt into the same keys and order.
    sound = os.path.join(scratch, 'sound')
    os.mkdir(sound)
    numeric_tags = [t + ({'numeric': True},) if t[0] == 'BYYEAR' else t for t in TAGS]
    table, specs = make(sound, numeric_tags)
    index = os.path.join(sound, 'T.CDX')
    checked = run('check', table)
    results = result_lines(checked.stdout)
    if checked.returncode != 0 or any(results.get(t[0]) != 'ok' for t in TAGS):
        faults.append('check of keys as xBase computes them: exit %d\n%s'
                      % (checked.returncode, checked.stdout.decode()))
    order = [t[0] for t in TAGS]
    if xbase_files.tag_order(index) != order:
        faults.append('the index made here has tag order %s' % xbase_files.tag_order(index))
    rebuilt = run('reindex', table)
    if rebuilt.returncode != 0:
        faults.append('reindex: exit %d %s' % (rebuilt.returncode, rebuilt.stderr.decode()))
    else:
        if xbase_files.tag_order(index) != order:
            faults.append('reindex changed the tag order to %s' % xbase_files.tag_order(index))
        for spec in specs:
            if stored(index, spec) != spec['entries']:
                faults.append('rebuilt tag %s holds %s, not %s'
                              % (spec['name'], stored(index, spec), spec['entries']))
        if run('check', table).returncode != 0:
            faults.append('check after reindex: %s' % run('check', table).stdout.decode())
    listed = [line.split()[:2] for line in run('dump', table).stdout.decode().split('Tags in ')[1]
              .split('\n\n')[0].splitlines()[2:]]
    if listed != [[str(n), t] for n, t in enumerate(order, 1)]:
        faults.append('dump numbers the tags %s' % listed)

    def refused(label, tags, tag_name, words, check_words):
        """A table whose index check names as not sound, and reindex leaves as it was."""
        folder = os.path.join(scratch, label)
        os.mkdir(folder)
        table, _ = make(folder, tags)
        with open(os.path.join(folder, 'T.CDX'), 'rb') as f:
            before = f.read()
        checked = run('check', table)
        result = result_lines(checked.stdout).get(tag_name, '')
        if checked.returncode != 1 or not result.startswith(check_words) or \
                words not in checked.stdout.decode():
            faults.append('%s: check exit %d\n%s' % (label, checked.returncode, checked.stdout.decode()))
        rebuilt = run('reindex', table)
        with open(os.path.join(folder, 'T.CDX'), 'rb') as f:
            after = f.read()
        if rebuilt.returncode != 1 or ('tag ' + tag_name).encode() not in rebuilt.stderr or \
                words.encode() not in rebuilt.stderr or after != before or \
                sorted(os.listdir(folder)) != ['T.CDX', 'T.DBF']:
            faults.append('%s: reindex exit %d %s, index %s, files %s'
                          % (label, rebuilt.returncode, rebuilt.stderr.decode(),
                             'kept' if after == before else 'changed', sorted(os.listdir(folder))))

    # A key longer than the tag holds is named, never cut to fit.
    refused('long', [TAGS[0], ('TWICE', 'NAME+NAME', 8, lambda r: (name(r) + name(r))[:8])],
            'TWICE', 'longer than the tag', '5 faults')
    # Keys in another collation cannot be ordered here; a function no engine has, evaluated.
    pinyin = {'reserved': {120: b'PINYIN'}}
    refused('pinyin', [TAGS[0], ('SPELLED', 'NAME', 5, lambda r: name(r), pinyin)], 'SPELLED',
            'PINYIN', 'not checked')
    refused('soundex', [TAGS[0], ('SOUNDS', 'SOUNDEX(NAME)', 4, lambda r: '    ')], 'SOUNDS',
            'SOUNDEX', 'not checked')

    # Dates and numbers order alike in every collation: built, the collation kept.
    numbers = os.path.join(scratch, 'numbers')
    os.mkdir(numbers)
    table, specs = make(numbers, [TAGS[0], ('BYDATE', 'F1', 8,
                                            lambda r: 0 if date(r).strip() == '' else
                                            (__import__('datetime').date(int(date(r)[:4]),
                                                                         int(date(r)[4:6]),
                                                                         int(date(r)[6:])).toordinal()
                                             + 1721425),
                                            {'numeric': True, **pinyin})])
    index = os.path.join(numbers, 'T.CDX')
    if run('check', table).returncode != 0:
        faults.append('check of a date tag in PINYIN: %s' % run('check', table).stdout.decode())
    rebuilt = run('reindex', table)
    header = xbase_files.header_bytes(index, 'BYDATE')
    if rebuilt.returncode != 0 or header[119:127] != b'\0PINYIN\0' or \
            stored(index, specs[1]) != specs[1]['entries'] or run('check', table).returncode != 0:
        faults.append('reindex of a date tag in PINYIN: exit %d %s, header %r'
                      % (rebuilt.returncode, rebuilt.stderr.decode(), header[119:127]))

for fault in faults:
    print('FAULT:', fault)
print('%d faults' % len(faults))
sys.exit(1 if faults else 0)
