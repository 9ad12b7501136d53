"""dorva-tool export, memo and dump --json against independent readers.

Every engine-written fixture table, a generated installation and a table of hand-made cases
are exported in every format; the JSON lines are read back by Python's json, the CSV by
Python's csv, the SQL loaded into sqlite3 and into a throwaway PostgreSQL server. Every
memo text must equal what `dorva-tool memo` gives and what node-pkware and libdynamite
explode from the stored bytes (read by dbfread), converted from CP866 with iconv.

usage: export_test.py DORVA_TOOL MAKE_INSTALLATION DYNAMITE_EXPLODE NODE EXPLODE_MJS FIXTURES
"""
import base64
import csv
import glob
import io
import json
import os
import shutil
import sqlite3
import stat
import struct
import subprocess
import sys
import tempfile
import unittest

import dbfread
from dbfread.field_parser import FieldParser

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xbase_files  # noqa: E402
from throwaway_postgres import Postgres  # noqa: E402

TOOL, MAKE_INSTALLATION, DYNAMITE, NODE, EXPLODE_MJS, FIXTURES = sys.argv[1:7]


def run(*args, ok=(0,), stdin=subprocess.DEVNULL):
    done = subprocess.run([TOOL, *args], capture_output=True, stdin=stdin, timeout=600)
    if done.returncode not in ok:
        raise AssertionError('dorva-tool %s: exit %d\n%s' % (' '.join(args), done.returncode,
                                                             done.stderr.decode()))
    return done


class StoredMemos(FieldParser):
    """dbfread giving memos as the bytes the memo file holds."""

    def parseM(self, field, data):
        memo = self.get_memo(self._parse_memo_index(data))
        return None if memo is None else bytes(memo)


def dbfread_records(table):
    """(recno, deleted, record) for every record, in record order."""
    reader = dbfread.DBF(table, encoding='cp866', parserclass=StoredMemos, ignore_missing_memofile=True)
    live = iter(reader.records)
    gone = iter(reader.deleted)
    with open(table, 'rb') as f:
        header = f.read(12)
        count, header_length, record_length = struct.unpack('<IHH', header[4:12])
        marks = []
        for n in range(count):
            f.seek(header_length + n * record_length)
            marks.append(f.read(1) == b'*')
    return [(n + 1, mark, next(gone) if mark else next(live)) for n, mark in enumerate(marks)]


def independent_texts(blobs, scratch):
    """Each stored memo exploded by node-pkware and libdynamite, converted by iconv; None
    where the stream is damaged. Both decoders must agree."""
    names = []
    for i, blob in enumerate(blobs):
        name = os.path.join(scratch, 'memo%06d' % i)
        with open(name, 'wb') as f:
            f.write(blob)
        names.append(name)
    texts = {}
    for decoder, suffix in (([NODE, EXPLODE_MJS], '.out'), ([DYNAMITE], '.out')):
        for start in range(0, len(names), 500):
            subprocess.run(decoder + names[start:start + 500], capture_output=True)
        for name in names:
            out = name + suffix
            if not os.path.exists(out):
                texts.setdefault(name, []).append(None)
                continue
            converted = subprocess.run(['iconv', '-f', 'CP866', '-t', 'UTF-8', out],
                                       capture_output=True, check=True).stdout.decode()
            texts.setdefault(name, []).append(converted)
            os.remove(out)
    result = []
    for name in names:
        node_text, dynamite_text = texts[name]
        if node_text is not None and dynamite_text is not None and node_text != dynamite_text:
            raise AssertionError('%s: node-pkware and libdynamite disagree' % name)
        result.append(node_text if node_text is not None else None)
    return result


def sqlite_rows(sql):
    with tempfile.TemporaryDirectory() as scratch:
        database = os.path.join(scratch, 'db.sqlite')
        subprocess.run(['sqlite3', '-bail', database], input=sql, check=True, capture_output=True)
        connection = sqlite3.connect(database)
        cursor = connection.execute('SELECT * FROM sqlite_master')
        table = cursor.fetchone()[1]
        cursor = connection.execute('SELECT * FROM "%s"' % table.replace('"', '""'))
        names = [d[0] for d in cursor.description]
        rows = [dict(zip(names, row)) for row in cursor.fetchall()]
        connection.close()
        return rows


postgres = None


def setUpModule():
    global postgres
    postgres = Postgres()


def tearDownModule():
    postgres.stop()


def exports(table, *options):
    """The table's rows through every format, each as a list of dicts of comparable values."""
    jsonl = [json.loads(line) for line in
             run('export', table, *options, ok=(0, 1)).stdout.decode().splitlines()]
    csv_text = run('export', table, '--format', 'csv', *options, ok=(0, 1)).stdout.decode()
    with_csv = list(csv.DictReader(io.StringIO(csv_text, newline='')))
    # the names as the table has them, to compare with the other formats' (SqlScripts tests
    # the lower-case names)
    sql = run('export', table, '--format', 'sql', '--keep-case', *options, ok=(0, 1)).stdout
    postgresql = run('export', table, '--format', 'sql', '--dialect', 'postgresql', '--keep-case',
                     *options, ok=(0, 1)).stdout
    name = os.path.splitext(os.path.basename(table))[0]
    return jsonl, with_csv, sqlite_rows(sql), postgres.rows(postgresql, name)


def as_csv(value):
    if value is None:
        return ''
    if value is True or value is False:
        return 'true' if value else 'false'
    return str(value)


class Formats(unittest.TestCase):
    def assert_same_rows(self, table, jsonl, with_csv, in_sqlite, in_postgres):
        """Every format holds the values of the JSON lines."""
        self.assertEqual(len(with_csv), len(jsonl), table)
        self.assertEqual(len(in_sqlite), len(jsonl), table)
        self.assertEqual(len(in_postgres), len(jsonl), table)
        columns = list(with_csv[0].keys()) if with_csv else []
        for n, row in enumerate(jsonl):
            full = {c: row.get(c, False if c.endswith('_damaged') else None) for c in columns}
            for column, value in full.items():
                where = '%s row %d %s' % (table, n + 1, column)
                csv_value = with_csv[n][column]
                if isinstance(value, float):
                    self.assertEqual(float(csv_value), value, where)
                elif isinstance(value, int) and not isinstance(value, bool):
                    self.assertEqual(int(csv_value), value, where)
                else:
                    self.assertEqual(csv_value, as_csv(value), where)
                lite = in_sqlite[n][column]
                self.assertEqual(lite, int(value) if isinstance(value, bool) else value, where)
                if isinstance(value, str) and '\0' in value:
                    value = value.replace('\0', '\u2400')
                self.assertEqual(in_postgres[n][column], value, where)

    def assert_memos(self, table, jsonl, records):
        """Memo texts equal what the memo command and the independent decoders give."""
        memo_fields = [f.name for f in dbfread.DBF(table, load=False).fields if f.type == 'M']
        live = [(recno, record) for recno, deleted, record in records if not deleted]
        self.assertEqual(len(jsonl), len(live), table)
        blobs = [record[f] for _, record in live for f in memo_fields]
        with tempfile.TemporaryDirectory() as scratch:
            texts = iter(independent_texts([b or b'' for b in blobs], scratch))
        checked = 0
        for row, (recno, record) in zip(jsonl, live):
            for field in memo_fields:
                stored, text = record[field], next(texts)
                where = '%s record %d %s' % (table, recno, field)
                if stored is None:
                    self.assertIsNone(row[field], where)
                    continue
                if text is None:  # damaged: the stored bytes, marked
                    self.assertTrue(row.get(field + '_damaged'), where)
                    self.assertEqual(base64.b64decode(row[field]), stored, where)
                    continue
                self.assertNotIn(field + '_damaged', row, where)
                self.assertEqual(row[field], text, where)
                if checked < 300:  # the memo command on a good share of them
                    memo = run('memo', table, str(recno), field).stdout.decode()
                    self.assertEqual(memo, text, where)
                    checked += 1
        return checked

    def assert_fields(self, table, jsonl, records):
        """Non-memo values as dbfread types them."""
        fields = dbfread.DBF(table, load=False).fields
        live = [record for _, deleted, record in records if not deleted]
        for row, record in zip(jsonl, live):
            for field in fields:
                ours, theirs = row[field.name], record[field.name]
                where = '%s %s %r' % (table, field.name, theirs)
                if field.type == 'M':
                    continue
                if field.type == 'D' and theirs is not None:
                    theirs = theirs.isoformat()
                if field.type == 'C':
                    theirs = theirs  # dbfread cuts blanks and NULs on the right, as export does
                self.assertEqual(ours, theirs, where)

    def check_table(self, table):
        records = dbfread_records(table)
        jsonl, *others = exports(table)
        self.assert_same_rows(table, jsonl, *others)
        self.assert_fields(table, jsonl, records)
        self.assert_memos(table, jsonl, records)
        dumped = [json.loads(line) for line in run('dump', table, '--json', ok=(0, 1)).stdout.splitlines()]
        self.assertEqual([r['recno'] for r in dumped], [n for n, _, _ in records], table)
        self.assertEqual([{k: v for k, v in r.items() if k not in ('recno', 'deleted')}
                          for r in dumped if not r['deleted']], jsonl, table)

    def test_every_fixture_table(self):
        tables = sorted(glob.glob(os.path.join(FIXTURES, '**', '*.DBF'), recursive=True))
        self.assertGreater(len(tables), 6)
        for table in tables:
            with self.subTest(table=table):
                self.check_table(table)

    def test_a_tag_orders_the_rows_as_the_engine_that_wrote_the_index_walks_it(self):
        folder = os.path.join(FIXTURES, 'cdx-large')
        order, tag = [], None
        with open(os.path.join(folder, 'expected-orders.txt'), encoding='utf-8') as f:
            for line in f:
                if line.startswith('[tag '):
                    tag = line.split()[1]
                elif tag == 'FROM' and line[:1].isdigit():
                    order.append(int(line.split()[1]))
        records = {n: record for n, _, record in dbfread_records(os.path.join(folder, 'MSGLARGE.DBF'))}
        rows = [json.loads(line) for line in run('export', os.path.join(folder, 'MSGLARGE.DBF'),
                                                  '--tag', 'from', '--deleted').stdout.splitlines()]
        self.assertEqual([(r['SUBJ'], r['FROM']) for r in rows],
                         [(records[n]['SUBJ'], records[n]['FROM']) for n in order])

    def test_a_generated_installation(self):
        with tempfile.TemporaryDirectory() as scratch:
            subprocess.run([MAKE_INSTALLATION, scratch, '1200'], check=True, capture_output=True)
            tables = sorted(glob.glob(os.path.join(scratch, '**', '*.DBF'), recursive=True))
            self.assertGreater(len(tables), 2)
            for table in tables:
                with self.subTest(table=table):
                    self.check_table(table)


# The hand-made cases: a table of five records, each showing one thing.
BOX = '╔═╗ Привет'
MEMO_TEXT = 'Box ╔══╗\r\n║ЁЖ║ "quoted", comma\ttab\\\r\n╚══╝\r\n'


def implode(text):
    return subprocess.run([TOOL, 'implode'], input=text, capture_output=True, check=True).stdout


def write_case_table(directory):
    """CASES.DBF and CASES.FPT, written byte by byte as FoxPro 2.x lays them out."""
    fields = [('NAME', 'C', 16, 0), ('AMOUNT', 'N', 8, 2), ('BORN', 'D', 8, 0),
              ('OK', 'L', 1, 0), ('TEXT', 'M', 10, 0)]
    good = implode(MEMO_TEXT.encode('cp866'))
    memos = [good, implode('deleted text'.encode('cp866')), None, implode(b'second, "nul" row'),
             good[:len(good) // 2]]
    rows = [(b' ', BOX.encode('cp866'), b'12.50', b'19960825', b'T'),
            (b'*', b'gone', b'1.00', b'20000101', b'F'),
            (b' ', b'blank', b'', b'', b'?'),
            (b' ', b'ab\0cd', b'-0.50', b'20261222', b'F'),
            (b' ', b'broken', b'0', b'19991231', b' ')]
    block_size = 64
    memo_file = bytearray(512)
    references = []
    for memo in memos:
        if memo is None:
            references.append(b'')
            continue
        references.append(str(len(memo_file) // block_size).encode())
        body = struct.pack('>II', 1, len(memo)) + memo
        body += bytes(-len(body) % block_size)
        memo_file += body
    memo_file[0:4] = struct.pack('>I', len(memo_file) // block_size)
    memo_file[6:8] = struct.pack('>H', block_size)
    record_length = 1 + sum(f[2] for f in fields)
    header_length = 32 + 32 * len(fields) + 1
    table = bytearray(struct.pack('<BBBBIHH', 0xF5, 126, 12, 22, len(rows), header_length,
                                  record_length) + bytes(20))
    offset = 1
    for name, kind, length, decimals in fields:
        table += name.encode().ljust(11, b'\0') + kind.encode() + struct.pack('<I', offset) + \
            bytes([length, decimals]) + bytes(14)
        offset += length
    table += b'\r'
    for (mark, name, amount, born, ok), reference in zip(rows, references):
        table += mark + name.ljust(16) + amount.rjust(8) + born.ljust(8) + ok + reference.rjust(10)
    table += b'\x1a'
    with open(os.path.join(directory, 'CASES.DBF'), 'wb') as f:
        f.write(table)
    with open(os.path.join(directory, 'CASES.FPT'), 'wb') as f:
        f.write(memo_file)
    return os.path.join(directory, 'CASES.DBF'), good


# recno: (deleted, NAME, AMOUNT, BORN, OK, TEXT); TEXT None for the damaged memo
CASES = {
    1: (False, BOX, 12.5, '1996-08-25', True, MEMO_TEXT),
    2: (True, 'gone', 1.0, '2000-01-01', False, 'deleted text'),
    3: (False, 'blank', None, None, None, None),
    4: (False, 'ab\0cd', -0.5, '2026-12-22', False, 'second, "nul" row'),
    5: (False, 'broken', 0, '1999-12-31', None, 'damaged'),
}


class Cases(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp()
        self.table, self.good_stream = write_case_table(self.scratch)

    def tearDown(self):
        shutil.rmtree(self.scratch)

    def expected(self, recno, with_deleted=False):
        deleted, name, amount, born, ok, text = CASES[recno]
        row = {'NAME': name, 'AMOUNT': amount, 'BORN': born, 'OK': ok, 'TEXT': text}
        if with_deleted:
            row = {'_deleted': deleted, **row}
        return row

    def check(self, rows, with_deleted, where):
        numbers = [1, 2, 3, 4, 5] if with_deleted else [1, 3, 4, 5]
        self.assertEqual(len(rows), len(numbers), where)
        for row, recno in zip(rows, numbers):
            want = self.expected(recno, with_deleted)
            got = dict(row)
            damaged = got.pop('TEXT_damaged', False)
            self.assertEqual(damaged in (True, 1, 'true'), recno == 5, '%s record %d' % (where, recno))
            if recno == 5:
                self.assertTrue(base64.b64decode(got.pop('TEXT')).startswith(self.good_stream[:4]))
                want.pop('TEXT')
            self.assertEqual(got, want, '%s record %d' % (where, recno))

    def test_every_case_through_every_format(self):
        for options in ([], ['--deleted']):
            jsonl, with_csv, in_sqlite, in_postgres = exports(self.table, *options)
            with_deleted = bool(options)
            self.check(jsonl, with_deleted, 'jsonl %s' % options)
            typed_csv = []
            for row in with_csv:
                typed = {}
                for k, v in row.items():
                    if v == '':
                        v = None
                    elif k == 'AMOUNT':
                        v = float(v)
                    elif v in ('true', 'false') and k != 'NAME':
                        v = v == 'true'
                    typed[k] = v
                typed_csv.append(typed)
            self.check(typed_csv, with_deleted, 'csv %s' % options)
            self.check([{k: (bool(v) if k in ('OK', '_deleted') and v is not None else v)
                         for k, v in r.items()} for r in in_sqlite], with_deleted, 'sqlite %s' % options)
            pg = [{k: (v.replace('\u2400', '\0') if isinstance(v, str) else v) for k, v in r.items()}
                  for r in in_postgres]
            self.check(pg, with_deleted, 'postgresql %s' % options)

    def test_warnings_name_table_record_and_field_and_the_export_goes_on(self):
        done = run('export', self.table, ok=(1,))
        self.assertEqual(len(done.stdout.splitlines()), 4)
        lines = done.stderr.decode().splitlines()
        self.assertIn('CASES.DBF: record 5 TEXT: memo does not explode', lines[0])
        self.assertTrue(lines[0].startswith('dorva-tool export: '), lines[0])
        self.assertEqual(len(lines), 2)  # the warning and the count

    def test_dump_json_is_typed_like_export_with_record_marks(self):
        dumped = [json.loads(l) for l in run('dump', self.table, '--json', ok=(1,)).stdout.splitlines()]
        exported = [json.loads(l) for l in
                    run('export', self.table, '--deleted', ok=(1,)).stdout.splitlines()]
        self.assertEqual([(r['recno'], r['deleted']) for r in dumped],
                         [(n, CASES[n][0]) for n in CASES])
        for d, e in zip(dumped, exported):
            self.assertEqual(d.pop('deleted'), e.pop('_deleted'))
            d.pop('recno')
            self.assertEqual(d, e)
        self.assertEqual(dumped[3]['NAME'], 'ab\0cd')

    def test_options_choose_fields_and_raw_memos(self):
        rows = [json.loads(l) for l in run('export', self.table, '--fields', 'ok,name').stdout.splitlines()]
        self.assertEqual(list(rows[0].keys()), ['OK', 'NAME'])
        raw = [json.loads(l) for l in run('export', self.table, '--raw-memos').stdout.splitlines()]
        self.assertEqual(base64.b64decode(raw[0]['TEXT']), self.good_stream)
        self.assertNotIn('TEXT_damaged', raw[3])
        output = os.path.join(self.scratch, 'out.csv')
        run('export', self.table, '--format', 'csv', '-o', output, ok=(1,))
        with open(output, newline='', encoding='utf-8') as f:
            self.assertEqual(len(list(csv.reader(f))), 5)
        self.assertFalse(os.path.exists(output + '.part'))
        # a link planted under the draft's name is never written through; a link the user
        # names is, as cp writes
        outside = os.path.join(self.scratch, 'outside')
        with open(outside, 'wb') as f:
            f.write(b'not yours')
        planted = os.path.join(self.scratch, 'planted.csv')
        os.symlink(outside, planted + '.part')
        run('export', self.table, '--format', 'csv', '-o', planted, ok=(1,))
        self.assertEqual(open(outside, 'rb').read(), b'not yours')
        self.assertEqual(open(planted, 'rb').read(), open(output, 'rb').read())
        linked = os.path.join(self.scratch, 'linked.csv')
        os.symlink(outside, linked)
        run('export', self.table, '--format', 'csv', '-o', linked, ok=(1,))
        self.assertTrue(os.path.islink(linked))
        self.assertEqual(open(outside, 'rb').read(), open(output, 'rb').read())
        # a device is written where it is, never replaced by a renamed draft
        fifo = os.path.join(self.scratch, 'pipe')
        os.mkfifo(fifo)
        reader = subprocess.Popen(['cat', fifo], stdout=subprocess.PIPE)
        run('export', self.table, '--fields', 'NAME', '-o', fifo)
        self.assertEqual(len(reader.communicate(timeout=30)[0].splitlines()), 4)
        self.assertTrue(stat.S_ISFIFO(os.stat(fifo).st_mode))
        self.assertFalse(os.path.exists(fifo + '.part'))
        for args in (['--fields', 'NOPE'], ['--format', 'xml'], ['--dialect', 'postgresql'],
                     ['--format', 'sql', '--dialect', 'oracle'], ['--tag', 'X', '--tag', 'Y']):
            with self.subTest(args=args):
                done = run('export', self.table, *args, ok=(1,))
                self.assertEqual(done.stdout, b'')
                self.assertTrue(done.stderr.startswith(b'dorva-tool export: '))
        # a missing index is said, not passed over
        done = run('export', self.table, '--tag', 'NAME', ok=(2,))
        self.assertIn(b'CASES.CDX: no structural index', done.stderr)
        # the table's own files are never the output, nor a name that is one of them to DOS
        before = open(self.table, 'rb').read()
        run('export', self.table, '-o', self.table, ok=(1,))
        self.assertEqual(open(self.table, 'rb').read(), before)
        folder, name = os.path.split(self.table)
        stem = os.path.splitext(name)[0]
        for twin in (stem.lower() + '.fpt', stem.swapcase() + '.Dbf', stem.lower() + '.cdx'):
            with self.subTest(twin=twin):
                done = run('export', self.table, '-o', os.path.join(folder, twin), ok=(1,))
                self.assertIn(b'is one of the table\'s own files', done.stderr)
                self.assertFalse(os.path.exists(os.path.join(folder, twin)))
        os.mkdir(os.path.join(self.scratch, 'other'))
        elsewhere = os.path.join(self.scratch, 'other', stem.lower() + '.fpt')
        run('export', self.table, '-o', elsewhere, ok=(1,))  # record 5's memo is not clean
        self.assertTrue(os.path.exists(elsewhere))

    def test_memo_command(self):
        self.assertEqual(run('memo', self.table, '1', 'TEXT').stdout.decode(), MEMO_TEXT)
        self.assertEqual(run('memo', self.table, '1', 'text', '--raw').stdout, MEMO_TEXT.encode('cp866'))
        self.assertEqual(run('memo', self.table, '1', 'TEXT', '--stream').stdout, self.good_stream)
        self.assertEqual(run('memo', self.table, '2', 'TEXT').stdout, b'deleted text')
        self.assertEqual(run('memo', self.table, '3', 'TEXT').stdout, b'')
        cut = run('memo', self.table, '5', 'TEXT', ok=(1,))
        self.assertTrue(MEMO_TEXT.startswith(cut.stdout.decode()))
        self.assertIn(b'record 5 TEXT: memo does not explode', cut.stderr)
        for args, status in ((['9', 'TEXT'], 1), (['1', 'NAME'], 1), (['x', 'TEXT'], 1),
                             (['1', 'NOPE'], 1), (['0', 'TEXT'], 1)):
            with self.subTest(args=args):
                done = run('memo', self.table, *args, ok=(status,))
                self.assertTrue(done.stderr.startswith(b'dorva-tool memo: '), done.stderr)


def write_other_writers_table(directory):
    """OTHER.DBF and OTHER.FPT as Visual FoxPro lays them out, in code page 1252 (driver 03):
    a text memo kept as typed, a binary (G) memo and a memo that is not there."""
    block_size = 64
    memo_file = bytearray(512)
    references = []
    for kind, body in ((1, 'Crème brûlée, "served"\r\n'.encode('cp1252')), (2, bytes(range(256)))):
        references.append(len(memo_file) // block_size)
        memo_file += struct.pack('>II', kind, len(body)) + body
        memo_file += bytes(-len(memo_file) % block_size)
    memo_file[0:4] = struct.pack('>I', len(memo_file) // block_size)
    memo_file[6:8] = struct.pack('>H', block_size)
    fields = [('NAME', 'C', 8), ('NOTE', 'M', 4), ('PIC', 'G', 4)]
    record_length = 1 + sum(f[2] for f in fields)
    header_length = 32 + 32 * len(fields) + 1 + 263
    table = bytearray(struct.pack('<BBBBIHH', 0x30, 126, 12, 22, 2, header_length, record_length) +
                      bytes(17) + b'\x03' + bytes(2))
    offset = 1
    for name, kind, length in fields:
        table += name.encode().ljust(11, b'\0') + kind.encode() + struct.pack('<I', offset) + \
            bytes([length, 0]) + bytes(14)
        offset += length
    table += b'\r' + bytes(263)
    table += b' ' + 'Café'.encode('cp1252').ljust(8) + struct.pack('<II', *references)
    table += b' ' + b'empty'.ljust(8) + struct.pack('<II', 0, 0)
    table += b'\x1a'
    with open(os.path.join(directory, 'OTHER.DBF'), 'wb') as f:
        f.write(table)
    with open(os.path.join(directory, 'OTHER.FPT'), 'wb') as f:
        f.write(memo_file)
    return os.path.join(directory, 'OTHER.DBF')


class OtherWriters(unittest.TestCase):
    """A table of another writer through export, dump --json and memo: texts in its own code
    page (or the one --encoding names), a memo kept as typed given as it stands, a binary memo
    in base64; dbfread reads the same values."""

    def setUp(self):
        self.scratch = tempfile.mkdtemp()
        self.table = write_other_writers_table(self.scratch)

    def tearDown(self):
        shutil.rmtree(self.scratch)

    def test_texts_memos_and_binary_memos_in_every_command(self):
        theirs = list(dbfread.DBF(self.table, encoding='cp1252', load=True))
        self.assertEqual(theirs[0]['NOTE'], 'Crème brûlée, "served"\r\n')
        rows = [json.loads(line) for line in run('export', self.table).stdout.splitlines()]
        self.assertEqual(rows, [{'NAME': 'Café', 'NOTE': theirs[0]['NOTE'],
                                 'PIC': base64.b64encode(bytes(range(256))).decode()},
                                {'NAME': 'empty', 'NOTE': None, 'PIC': None}])
        dumped = [json.loads(line) for line in run('dump', self.table, '--json').stdout.splitlines()]
        self.assertEqual([{k: v for k, v in r.items() if k not in ('recno', 'deleted')}
                          for r in dumped], rows)
        self.assertEqual(run('memo', self.table, '1', 'NOTE').stdout.decode(), theirs[0]['NOTE'])
        self.assertEqual(run('memo', self.table, '1', 'NOTE', '--raw').stdout,
                         theirs[0]['NOTE'].encode('cp1252'))
        self.assertEqual(run('memo', self.table, '1', 'PIC').stdout, bytes(range(256)))
        in_sqlite = sqlite_rows(run('export', self.table, '--format', 'sql').stdout)
        self.assertEqual(in_sqlite[0]['note'], theirs[0]['NOTE'])
        # memos kept as typed have no marker column: no memo of theirs is a compressed stream
        header = run('export', self.table, '--format', 'csv').stdout.splitlines()[0]
        self.assertEqual(header, b'NAME,NOTE,PIC')

    def test_encoding_names_the_code_page_of_every_command(self):
        latin = 'Crème brûlée, "served"\r\n'.encode('cp1252')
        for args, expected in (
                (['export', self.table, '--fields', 'NAME,NOTE', '--encoding', 'CP866'],
                 'Café'.encode('cp1252').decode('cp866')),
                (['dump', self.table, '--json', '--encoding', 'CP866'],
                 'Café'.encode('cp1252').decode('cp866'))):
            with self.subTest(args=args):
                row = json.loads(run(*args).stdout.splitlines()[0])
                self.assertEqual(row['NAME'], expected)
                self.assertEqual(row['NOTE'], latin.decode('cp866'))
        self.assertEqual(run('memo', self.table, '1', 'NOTE', '--encoding', 'CP866').stdout.decode(),
                         latin.decode('cp866'))
        for command in (['export', self.table], ['memo', self.table, '1', 'NOTE'],
                        ['dump', self.table]):
            with self.subTest(command=command[0]):
                done = run(*command, '--encoding', 'NO-SUCH-PAGE', ok=(1,))
                self.assertEqual(done.stdout, b'')
                self.assertIn(b'NO-SUCH-PAGE', done.stderr)


class SqlScripts(unittest.TestCase):
    """The SQL an export writes loads into sqlite3 and PostgreSQL, and loads once: the table
    is made afresh (or, with --append, added to); its names are in lower case, quoted only
    where they must be, its columns sized as their fields."""

    def setUp(self):
        self.scratch = tempfile.mkdtemp()
        self.table, _ = write_case_table(self.scratch)

    def tearDown(self):
        shutil.rmtree(self.scratch)

    def sqlite(self, *scripts):
        database = os.path.join(self.scratch, 'db.sqlite')
        for script in scripts:
            subprocess.run(['sqlite3', '-bail', database], input=script, check=True,
                           capture_output=True)
        connection = sqlite3.connect(database)
        cursor = connection.execute('SELECT * FROM cases')
        names = [d[0] for d in cursor.description]
        count = len(cursor.fetchall())
        connection.close()
        os.remove(database)
        return names, count

    def test_a_script_loaded_twice_holds_the_rows_once_unless_it_appends(self):
        script = run('export', self.table, '--format', 'sql', ok=(1,)).stdout
        self.assertEqual(self.sqlite(script, script),
                         (['name', 'amount', 'born', 'ok', 'text', 'text_damaged'], 4))
        appended = run('export', self.table, '--format', 'sql', '--append', ok=(1,)).stdout
        self.assertEqual(self.sqlite(appended, appended)[1], 8)
        kept = run('export', self.table, '--format', 'sql', '--keep-case', ok=(1,)).stdout
        self.assertIn(b'CREATE TABLE "CASES" ("NAME" VARCHAR(16), ', kept)
        postgresql = run('export', self.table, '--format', 'sql', '--dialect', 'postgresql',
                         ok=(1,)).stdout
        postgres.psql(input=postgresql)
        postgres.psql(input=postgresql)
        self.assertEqual(postgres.psql('-At', '-c', 'SELECT count(*) FROM cases').strip(), b'4')
        columns = postgres.psql('-At', '-c', "SELECT column_name, data_type, "
                                "character_maximum_length, numeric_precision, numeric_scale FROM "
                                "information_schema.columns WHERE table_name = 'cases' "
                                "ORDER BY ordinal_position").decode().splitlines()
        self.assertEqual(columns, ['name|character varying|16||', 'amount|numeric||8|2',
                                   'born|date|||', 'ok|boolean|||', 'text|text|||',
                                   'text_damaged|boolean|||'])
        postgres.psql('-c', 'DROP TABLE cases')
        for args in (['--append'], ['--keep-case']):
            done = run('export', self.table, *args, ok=(1,))
            self.assertIn(b'goes with --format sql', done.stderr)

    def test_names_that_need_quotes_have_them(self):
        table = os.path.join(self.scratch, 'ORDER.DBF')
        xbase_files.table(table, [('FROM', 'C', 4, 0), ('2ND', 'N', 3, 1), ('NAME', 'C', 2, 0)],
                          [(b'abcd', b'1.5', b'xy')])
        script = run('export', table, '--format', 'sql').stdout
        self.assertIn(b'CREATE TABLE "order" ("from" VARCHAR(4), "2nd" NUMERIC(3,1), '
                      b'name VARCHAR(2));', script)
        database = os.path.join(self.scratch, 'order.sqlite')
        subprocess.run(['sqlite3', '-bail', database], input=script, check=True, capture_output=True)
        postgres.psql(input=run('export', table, '--format', 'sql', '--dialect', 'postgresql').stdout)
        self.assertEqual(postgres.psql('-At', '-c', 'SELECT "from", "2nd", name FROM "order"'),
                         b'abcd|1.5|xy\n')
        postgres.psql('-c', 'DROP TABLE "order"')

    def test_a_table_without_fields_gives_no_sql(self):
        table = os.path.join(self.scratch, 'POLYGON.DBF')
        xbase_files.table(table, [], [(), ()])
        for dialect in ('sqlite', 'postgresql'):
            done = run('export', table, '--format', 'sql', '--dialect', dialect, ok=(1,))
            self.assertEqual(done.stdout, b'')
            self.assertIn(b'POLYGON.DBF: has no fields', done.stderr)
        self.assertEqual(run('export', table).stdout, b'{}\n{}\n')


if __name__ == '__main__':
    unittest.main(argv=sys.argv[:1])
