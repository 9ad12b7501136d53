"""dorva-tool archive against independent readers.

The bundled sample is archived before and after its conversion (dorva-convert on a scratch
copy) and read back with Python's sqlite3: the rows the conversion keeps are the same in
both; every field equals what Debian's dbfread reads from the tables; every text equals what
`dorva-tool memo` gives (before the conversion, after the text repair written here from its
description); full-text searches in Latin and Cyrillic find the records a plain word search
of the same texts finds. A damaged memo is flagged, absent bases and unreadable tables are
warnings, a SIGKILL during the archive leaves the old archive or none, and a PostgreSQL
cluster started here (skipped where the server is not installed) holds the same rows and
finds the same searches.

usage: archive_test.py DORVA_TOOL DORVA_CONVERT MAKE_INSTALLATION SAMPLE_DIR [postgresql]
(with postgresql only the PostgreSQL cases, which exit 77 where the server is not installed)
"""
import base64
import datetime
import glob
import hashlib
import json
import os
import re
import shutil
import signal
import sqlite3
import struct
import subprocess
import sys
import tempfile
import time
import unittest

import dbfread

TOOL, CONVERT, MAKE_INSTALLATION, SAMPLE = sys.argv[1:5]
POSTGRESQL = sys.argv[5:] == ['postgresql']
SKIPPED = 77  # the test's SKIP_RETURN_CODE

MESSAGE_COLUMNS = ('area', 'deleted', 'sender', 'address', 'subject', 'date', 'project', 'new',
                   'text', 'text_damaged', 'text_stored', 'attachment', 'attachment_damaged',
                   'attachment_stored', 'extra')
AREA_COLUMNS = ('deleted', 'description', 'filename', 'last_read', 'last_order', 'message_count',
                'base', 'extra')
# Words a reader searches for, and where they stand in the sample.
SEARCHES = ('zmodem', 'ZModem', 'routing', 'ёлки', 'ЁЛКИ', 'интерлингва', 'приветствую')


def run(program, *args, ok=(0,), cwd=None, env=None):
    done = subprocess.run([program, *args], capture_output=True, stdin=subprocess.DEVNULL,
                          timeout=600, cwd=cwd, env=env)
    if done.returncode not in ok:
        raise AssertionError('%s %s: exit %d\n%s' % (os.path.basename(program), ' '.join(args),
                                                     done.returncode, done.stderr.decode()))
    return done


def archive(installation, target, ok=(0,)):
    return run(TOOL, 'archive', installation, '-o', target, ok=ok)


def remove_soft_breaks(text):
    """8D 0A pairs dropped, going on from the joined line, as the reader's pass does."""
    out = bytearray()
    for byte in text:
        if byte == 0x0A and out and out[-1] == 0x8D:
            out.pop()
        else:
            out.append(byte)
    return bytes(out)


def rewrite_brace_marks(text):
    """7B FE to 7B 3E, FE 3E 7D to FE FE 7D, left to right, the first rule first."""
    b = bytearray(text)
    p = 0
    while p < len(b):
        if b[p] == 0x7B and p + 1 < len(b) and b[p + 1] == 0xFE:
            b[p + 1] = 0x3E
        elif b[p] == 0xFE and p + 2 < len(b) and b[p + 1] == 0x3E and b[p + 2] == 0x7D:
            b[p + 1] = 0xFE
        p += 1
    return bytes(b)


def repaired(text):
    return rewrite_brace_marks(remove_soft_breaks(text))


def words(text):
    return set(re.findall(r'[^\W_]+', (text or '').lower()))


def db_rows(path, sql, parameters=()):
    connection = sqlite3.connect(path)
    try:
        return connection.execute(sql, parameters).fetchall()
    finally:
        connection.close()


def kept_rows(path):
    """The rows a conversion keeps: live areas, and the live messages of their bases."""
    areas = sorted(db_rows(path, 'SELECT %s FROM areas WHERE NOT deleted' % ', '.join(AREA_COLUMNS)))
    bases = [a[AREA_COLUMNS.index('base')] for a in areas]
    messages = db_rows(path, 'SELECT %s FROM messages WHERE NOT deleted ORDER BY id'
                       % ', '.join(MESSAGE_COLUMNS))
    return areas, [m for m in messages if m[0] in bases]


def searched(path, word):
    return sorted(db_rows(path, 'SELECT m.area, m.recno FROM messages_fts f JOIN messages m '
                                'ON m.id = f.rowid WHERE messages_fts MATCH ?', ('"%s"' % word,)))


def expected_search(path, word):
    rows = db_rows(path, 'SELECT area, recno, subject, sender, text FROM messages')
    wanted = word.lower()
    return sorted((a, r) for a, r, *texts in rows if any(wanted in words(t) for t in texts))


def dbf_records(table):
    """(recno, deleted, record) of every record, memos as their stored bytes."""
    class Stored(dbfread.field_parser.FieldParser):
        def parseM(self, field, data):
            memo = self.get_memo(self._parse_memo_index(data))
            return None if memo is None else bytes(memo)

    reader = dbfread.DBF(table, encoding='cp866', parserclass=Stored, char_decode_errors='strict')
    live, gone = iter(reader.records), iter(reader.deleted)
    with open(table, 'rb') as f:
        count, header, length = struct.unpack('<IHH', f.read(12)[4:12])
        marks = []
        for n in range(count):
            f.seek(header + n * length)
            marks.append(f.read(1) == b'*')
    return [(n + 1, mark, next(gone) if mark else next(live)) for n, mark in enumerate(marks)]


def copy_sample(scratch, name):
    target = os.path.join(scratch, name)
    shutil.copytree(SAMPLE, target)
    for root, _, files in os.walk(target):
        for f in files:
            os.chmod(os.path.join(root, f), 0o644)
    return target


class Sample(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix='dorva-archive-')
        cls.old = copy_sample(cls.scratch, 'old')
        cls.new = copy_sample(cls.scratch, 'new')
        run(CONVERT, '--yes', cwd=cls.new)
        cls.old_db = os.path.join(cls.scratch, 'old.db')
        cls.new_db = os.path.join(cls.scratch, 'new.db')
        cls.summary = archive(cls.old, cls.old_db).stdout.decode()
        archive(cls.new, cls.new_db)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def test_the_conversion_keeps_the_same_rows(self):
        old_areas, old_messages = kept_rows(self.old_db)
        new_areas, new_messages = kept_rows(self.new_db)
        self.assertEqual(old_areas, new_areas)
        self.assertEqual(len(old_messages), len(new_messages))
        for before, after in zip(old_messages, new_messages):
            self.assertEqual(before, after)
        # The deleted messages and the deleted area's base are in the old archive only.
        self.assertGreater(len(db_rows(self.old_db, 'SELECT id FROM messages')), len(old_messages))

    def test_every_field_is_what_dbfread_reads(self):
        for db, installation in ((self.old_db, self.old), (self.new_db, self.new)):
            for table in sorted(glob.glob(os.path.join(installation, 'BASE', '*.DBF'))):
                name = os.path.splitext(os.path.basename(table))[0]
                rows = db_rows(db, 'SELECT recno, deleted, sender, address, subject, date, apdate, '
                                   'project, new FROM messages WHERE area = ? ORDER BY recno', (name,))
                if name == 'DORVA' or not rows:
                    continue
                records = dbf_records(table)
                self.assertEqual(len(rows), len(records), table)
                for row, (recno, deleted, r) in zip(rows, records):
                    theirs = (recno, int(deleted), r['FROM'] or None, r['ADDR'] or None,
                              r['SUBJ'] or None, r['DATE'] and r['DATE'].isoformat(),
                              r['APDATE'] and r['APDATE'].isoformat(), r.get('PROJECT') or None,
                              None if r['NEW'] is None else int(r['NEW']))
                    self.assertEqual(row, theirs, '%s record %d' % (table, recno))

    def test_the_areas_are_the_areas_table_records(self):
        for db, installation in ((self.old_db, self.old), (self.new_db, self.new)):
            records = dbf_records(os.path.join(installation, 'BASE', 'DORVA.DBF'))
            rows = db_rows(db, 'SELECT id, deleted, description, filename, last_read, last_order, '
                               'message_count, base FROM areas ORDER BY id')
            self.assertEqual(rows, [(n, int(d), r['AREA'], r['FILENAME'], r['LASTREAD'],
                                     r['LASTORDER'], r.get('MSGCOUNT'), r['FILENAME'])
                                    for n, d, r in records])

    def test_every_text_is_the_memo_commands(self):
        for db, installation, converted in ((self.old_db, self.old, False),
                                            (self.new_db, self.new, True)):
            rows = db_rows(db, 'SELECT area, recno, text, attachment FROM messages')
            for area, recno, text, attachment in rows:
                table = os.path.join(installation, 'BASE', area + '.DBF')
                where = '%s record %d' % (table, recno)
                raw = run(TOOL, 'memo', table, str(recno), 'TEXT', '--raw').stdout
                want = raw if converted else repaired(raw)
                self.assertEqual(text, want.decode('cp866') or None, where)
                if converted:  # already repaired: the memo command's own text
                    memo = run(TOOL, 'memo', table, str(recno), 'TEXT').stdout.decode()
                    self.assertEqual(text, memo or None, where)
                fields = [f.name for f in dbfread.DBF(table, load=False).fields]
                if 'ATTACHME' in fields:
                    memo = run(TOOL, 'memo', table, str(recno), 'ATTACHME').stdout.decode()
                    self.assertEqual(attachment, memo or None, where)
        # The sample's texts do need the repair: soft breaks and brace marks.
        table = os.path.join(self.old, 'BASE', 'NETMAIL.DBF')
        raws = [run(TOOL, 'memo', table, str(n), 'TEXT', '--raw').stdout for n in range(1, 13)]
        self.assertTrue(any(b'\x8d\n' in r for r in raws) and any(b'{\xfe' in r for r in raws))

    def test_full_text_searches_find_the_records_with_the_word(self):
        for db in (self.old_db, self.new_db):
            for word in SEARCHES:
                with self.subTest(db=os.path.basename(db), word=word):
                    found = searched(db, word)
                    self.assertTrue(found)
                    self.assertEqual(found, expected_search(db, word))
        self.assertEqual(searched(self.old_db, 'ёлки'), [('RUSSIAN', 3), ('RUSSIAN', 4),
                                                         ('RUSSIAN', 9), ('RUSSIAN', 10)])

    def test_the_source_and_the_summary(self):
        source = db_rows(self.old_db, 'SELECT * FROM source')
        self.assertEqual(len(source), 1)
        installation, base, imports, extract, area_order, message_order, marker, when, by = source[0]
        self.assertEqual((installation, base, imports, extract, area_order, message_order, marker),
                         (self.old, 'BASE', 'INBOUND', 'OUTBOUND', 0, 0, 'DORVA95'))
        self.assertRegex(when, r'^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d [+-]\d{4}$')
        self.assertRegex(by, r'^dorva-tool \d+\.\d+\.\d+$')
        text = sum(len((t or '').encode()) + len((a or '').encode()) for t, a in
                   db_rows(self.old_db, 'SELECT text, attachment FROM messages'))
        self.assertEqual(self.summary, 'archived 4 areas and 34 messages (%d bytes of text) of %s '
                         'into %s\n' % (text, self.old, self.old_db))

    def test_the_databases_are_sound(self):
        for db in (self.old_db, self.new_db):
            self.assertEqual(db_rows(db, 'PRAGMA integrity_check'), [('ok',)])
            connection = sqlite3.connect(db)
            connection.execute("INSERT INTO messages_fts (messages_fts) VALUES ('integrity-check')")
            connection.close()
            self.assertEqual(db_rows(db, 'SELECT count(*) FROM sqlite_master WHERE name = '
                                         "'messages_area_date'"), [(1,)])

    def test_the_index_holds_the_words_of_sqlites_own_tokenizer(self):
        # The archive splits the words itself; the index SQLite's own unicode61 rebuilds from
        # the same rows holds every word in the same places.
        for db in (self.old_db, self.new_db):
            rebuilt = db + '.rebuilt'
            shutil.copy(db, rebuilt)
            connection = sqlite3.connect(rebuilt)
            try:
                connection.execute("INSERT INTO messages_fts (messages_fts) VALUES ('rebuild')")
                connection.commit()
                connection.execute('ATTACH ? AS archived', (db,))
                words = {}
                for schema in ('archived', 'main'):
                    connection.execute('CREATE VIRTUAL TABLE temp.words_%s USING fts5vocab(%s, '
                                       "messages_fts, 'instance')" % (schema, schema))
                    words[schema] = connection.execute(
                        'SELECT * FROM words_%s ORDER BY 1, 2, 3, 4' % schema).fetchall()
            finally:
                connection.close()
                os.remove(rebuilt)
            self.assertGreater(len(words['main']), 1000)
            self.assertIn('ёлки', {w[0] for w in words['main']})
            self.assertEqual(words['archived'], words['main'])


def memo_block(table, recno, field_offset):
    """The memo block a record's memo field names."""
    with open(table, 'rb') as f:
        count, header, length = struct.unpack('<IHH', f.read(12)[4:12])
        f.seek(header + (recno - 1) * length + field_offset)
        return int(f.read(10).decode().strip())


class Faults(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix='dorva-archive-')
        self.installation = copy_sample(self.scratch, 'install')
        self.db = os.path.join(self.scratch, 'a.db')

    def tearDown(self):
        shutil.rmtree(self.scratch, ignore_errors=True)

    def test_a_damaged_memo_is_flagged_and_the_rest_archived(self):
        table = os.path.join(self.installation, 'BASE', 'NETMAIL.DBF')
        stored = run(TOOL, 'memo', table, '6', 'TEXT', '--stream').stdout
        block = memo_block(table, 6, 1 + 25 + 35 + 52 + 8 + 8 + 1)
        with open(os.path.join(self.installation, 'BASE', 'NETMAIL.FPT'), 'r+b') as f:
            block_size = struct.unpack('>H', f.read(8)[6:8])[0]
            f.seek(block * block_size + 4)
            f.write(struct.pack('>I', len(stored) // 2))  # the stream now ends before its end
        done = archive(self.installation, self.db, ok=(1,))
        self.assertIn(table + ': record 6 TEXT: memo does not explode', done.stderr.decode())
        self.assertTrue(done.stderr.decode().endswith('dorva-tool archive: 1 warning, see above\n'))
        row = db_rows(self.db, "SELECT text, text_damaged, text_stored FROM messages "
                               "WHERE area = 'NETMAIL' AND recno = 6")
        self.assertEqual(row, [(None, 1, base64.b64encode(stored[:len(stored) // 2]).decode())])
        self.assertEqual(db_rows(self.db, 'SELECT count(*) FROM messages WHERE text_damaged'),
                         [(1,)])
        self.assertEqual(db_rows(self.db, 'SELECT count(*) FROM messages'), [(34,)])

    def test_absent_bases_and_unreadable_tables_are_warnings(self):
        base = os.path.join(self.installation, 'BASE')
        for name in glob.glob(os.path.join(base, 'TECH.*')):
            os.remove(name)
        with open(os.path.join(base, 'RUSSIAN.DBF'), 'r+b') as f:
            f.write(b'\x77' * 12)  # no table header
        done = archive(self.installation, self.db, ok=(1,))
        lines = done.stderr.decode().splitlines()
        self.assertEqual(len(lines), 3, lines)
        self.assertIn('TECH.DBF: named in the areas table, but not there', lines[0])
        self.assertIn('RUSSIAN.DBF', lines[1])
        self.assertEqual(lines[2], 'dorva-tool archive: 2 warnings, see above')
        self.assertEqual(db_rows(self.db, 'SELECT area, count(*) FROM messages GROUP BY area'),
                         [('ARCHIVE', 3), ('NETMAIL', 12)])

    def test_errors_leave_no_archive(self):
        os.remove(os.path.join(self.installation, 'READER.INI'))
        done = archive(self.installation, self.db, ok=(2,))
        self.assertEqual(done.stderr.decode(), 'dorva-tool archive: %s: No such file or directory\n'
                         % os.path.join(self.installation, 'READER.INI'))
        self.assertEqual(os.listdir(self.scratch), ['install'])
        done = archive(os.path.join(self.scratch, 'nowhere'), self.db, ok=(2,))
        self.assertEqual(os.listdir(self.scratch), ['install'])

    def test_the_installations_own_files_are_never_the_output(self):
        os.symlink('BASE/NETMAIL.FPT', os.path.join(self.installation, 'link'))
        for name in ('BASE/NETMAIL.DBF', 'BASE/NETMAIL.FPT', 'READER.INI', 'BASE/DORVA.CDX',
                     'link'):
            target = os.path.join(self.installation, name)
            with open(target, 'rb') as f:
                before = f.read()
            done = archive(self.installation, target, ok=(1,))
            self.assertIn("is one of the installation's own files", done.stderr.decode())
            with open(target, 'rb') as f:
                self.assertEqual(f.read(), before, name)
            self.assertFalse(os.path.exists(target + '.part'))
            self.assertEqual(glob.glob(glob.escape(target) + '.words*'), [])

    def test_a_base_directory_on_a_dos_drive_is_found_as_the_converter_finds_it(self):
        drive = os.path.join(self.scratch, 'c')
        reader = os.path.join(drive, 'Reader')
        os.makedirs(drive)
        os.rename(self.installation, reader)
        os.rename(os.path.join(reader, 'BASE'), os.path.join(reader, 'base'))
        with open(os.path.join(reader, 'READER.INI'), 'wb') as f:
            f.write(b'BASEDIR = C:\\READER\\BASE\\\r\nLASTUPDATE=DORVA95\r\n')
        done = archive(reader, self.db, ok=(2,))
        self.assertIn('Hint: drive C: is not mapped', done.stderr.decode())
        env = dict(os.environ, DORVA_DRIVE_C=drive)
        run(TOOL, 'archive', reader, '-o', self.db, env=env)
        plain = os.path.join(self.scratch, 'plain.db')
        archive(SAMPLE, plain)
        everything = 'SELECT * FROM messages ORDER BY id'
        self.assertEqual(db_rows(self.db, everything), db_rows(plain, everything))
        self.assertEqual(db_rows(self.db, 'SELECT base_directory, import_directory FROM source'),
                         [('C:\\READER\\BASE', None)])

    def test_fields_the_archive_does_not_know_go_into_extra(self):
        """A base of another writer: a SUBJ of another type, two fields of its own, a memo kept
        as typed, and a date that is no day of the calendar."""
        import dbf  # Debian's python3-dbf
        base = os.path.join(self.installation, 'BASE')
        for name in glob.glob(os.path.join(base, 'NETMAIL.*')):
            os.remove(name)
        odd = dbf.Table(os.path.join(base, 'NETMAIL.DBF'), 'FROM C(25); ADDR C(35); SUBJ N(5,0); '
                        'DATE D; NEW L; TEXT M; CHARSET C(8); PRIORITY N(3,0)', dbf_type='fp',
                        codepage='cp866')
        odd.open(dbf.READ_WRITE)
        odd.append(('Иван', '2:5020/1', 7, datetime.date(1996, 2, 28), True, 'typed\r\ntext',
                    'CP866', 3))
        odd.append(('Olga', '2:5020/2', 8, datetime.date(1996, 3, 1), False, '', 'KOI8', None))
        odd.close()
        table = os.path.join(base, 'NETMAIL.DBF')
        with open(table, 'r+b') as f:
            count, header, length = struct.unpack('<IHH', f.read(12)[4:12])
            f.seek(header + length + 1 + 25 + 35 + 5)
            f.write(b'19960231')
        done = archive(self.installation, self.db, ok=(1,))
        self.assertEqual(done.stderr.decode().splitlines(), [
            "dorva-tool archive: %s: record 2 DATE: '1996-02-31' is no day of the calendar, "
            'given as null' % table, 'dorva-tool archive: 1 warning, see above'])
        rows = db_rows(self.db, 'SELECT sender, subject, date, new, text, text_damaged, attachment, '
                                "extra FROM messages WHERE area = 'NETMAIL' ORDER BY recno")
        self.assertEqual([r[:7] for r in rows], [
            ('Иван', None, '1996-02-28', 1, 'typed\r\ntext', 0, None),
            ('Olga', None, None, 0, None, 0, None)])
        self.assertEqual([json.loads(r[7]) for r in rows],
                         [{'SUBJ': 7, 'CHARSET': 'CP866', 'PRIORITY': 3},
                          {'SUBJ': 8, 'CHARSET': 'KOI8', 'PRIORITY': None}])
        self.assertEqual(db_rows(self.db, "SELECT count(*) FROM messages WHERE extra IS NOT NULL"),
                         [(2,)])

    def test_a_rerun_replaces_the_archive(self):
        archive(self.installation, self.db)
        for name in glob.glob(os.path.join(self.installation, 'BASE', 'TECH.*')):
            os.remove(name)
        archive(self.installation, self.db, ok=(1,))
        self.assertEqual(db_rows(self.db, "SELECT count(*) FROM messages WHERE area = 'TECH'"),
                         [(0,)])
        self.assertFalse(os.path.exists(self.db + '.part'))
        self.assertEqual(glob.glob(glob.escape(self.db) + '.words*'), [])


def digest(path):
    with open(path, 'rb') as f:
        return hashlib.sha256(f.read()).hexdigest()


class Killed(unittest.TestCase):
    """A SIGKILL at any moment leaves the archive that was there, or none."""

    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix='dorva-archive-')
        cls.big = os.path.join(cls.scratch, 'big')
        run(MAKE_INSTALLATION, cls.big, '20000')

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def kill_after(self, target, seconds):
        """Starts an archive of the big installation and kills it; whether it was running."""
        process = subprocess.Popen([TOOL, 'archive', self.big, '-o', target],
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        time.sleep(seconds)
        running = process.poll() is None
        process.send_signal(signal.SIGKILL)
        process.wait()
        return running

    def test_a_kill_leaves_the_old_archive_or_none(self):
        target = os.path.join(self.scratch, 'archive.db')
        killed_while_running = 0
        for seconds in (0.02, 0.3, 1.5):
            with self.subTest(without_archive=seconds):
                if self.kill_after(target, seconds):
                    killed_while_running += 1
                    self.assertFalse(os.path.exists(target))
        archive(SAMPLE, target)
        old = digest(target)
        for seconds in (0.02, 0.2, 0.6, 1.2, 2.5):
            with self.subTest(with_archive=seconds):
                if self.kill_after(target, seconds):
                    killed_while_running += 1
                    self.assertEqual(digest(target), old)
        self.assertGreater(killed_while_running, 4)
        archive(self.big, target)
        self.assertEqual(db_rows(target, 'SELECT count(*) FROM messages'), [(20000,)])
        self.assertEqual(db_rows(target, 'PRAGMA integrity_check'), [('ok',)])
        self.assertFalse(os.path.exists(target + '.part'))
        self.assertEqual(glob.glob(glob.escape(target) + '.words*'), [])


class Postgres:
    """A throwaway server in a temporary directory, listening on a socket there only."""

    def __init__(self, initdb):
        self.bin = os.path.dirname(initdb)
        self.dir = tempfile.mkdtemp(prefix='dorva-pg-')
        os.chmod(self.dir, 0o777)
        self.data = os.path.join(self.dir, 'data')
        self.server(['initdb', '-D', self.data, '-U', 'postgres', '--auth=trust', '-E', 'UTF8',
                     '--locale=C.UTF-8'])
        self.server(['pg_ctl', '-D', self.data, '-w', '-l', os.path.join(self.dir, 'log'),
                     '-o', "-k %s -c listen_addresses=''" % self.dir, 'start'])
        self.conninfo = 'host=%s user=postgres dbname=postgres' % self.dir

    def server(self, command):
        # As root the server refuses to run: it runs as the postgres user, or as nobody.
        user = []
        if os.geteuid() == 0:
            known = subprocess.run(['id', 'postgres'], capture_output=True).returncode == 0
            user = ['runuser', '-u', 'postgres' if known else 'nobody', '--']
        subprocess.run(user + [os.path.join(self.bin, command[0]), *command[1:]], check=True,
                       capture_output=True)

    def query(self, sql):
        out = subprocess.run(['psql', '-X', '-q', '-At', '-h', self.dir, '-U', 'postgres', '-d',
                              'postgres', '-v', 'ON_ERROR_STOP=1', '-c', sql], capture_output=True,
                             check=True).stdout
        return json.loads(out)

    def stop(self):
        self.server(['pg_ctl', '-D', self.data, '-m', 'immediate', 'stop'])
        shutil.rmtree(self.dir, ignore_errors=True)


class InPostgresql(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix='dorva-archive-')
        cls.db = os.path.join(cls.scratch, 'sample.db')
        archive(SAMPLE, cls.db)
        cls.server = Postgres(INITDB)

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def table(self, schema, table, columns):
        return self.server.query('SELECT coalesce(json_agg(json_build_array(%s) ORDER BY id), '
                                 "'[]') FROM \"%s\".%s" % (', '.join(columns), schema, table))

    def test_the_same_rows_and_searches_as_in_sqlite(self):
        run(TOOL, 'archive', SAMPLE, '--postgresql', self.server.conninfo)
        # A rerun replaces the tables, here in a schema of a name that needs quoting.
        odd = 'Mail "archive"; 1996'
        for _ in range(2):
            run(TOOL, 'archive', SAMPLE, '--postgresql', self.server.conninfo, '--schema', odd)
        for schema in ('dorva', odd.replace('"', '""')):
            for table, columns in (('areas', ('id',) + AREA_COLUMNS),
                                   ('messages', ('id', 'recno') + MESSAGE_COLUMNS)):
                theirs = self.table(schema, table, columns)
                ours = db_rows(self.db, 'SELECT %s FROM %s ORDER BY id' % (', '.join(columns), table))
                self.assertEqual(len(theirs), len(ours))
                for pg_row, lite_row in zip(theirs, ours):
                    as_sqlite = [int(v) if isinstance(v, bool) else v for v in pg_row]
                    self.assertEqual(as_sqlite, list(lite_row), '%s %s' % (schema, table))
        for word in SEARCHES:
            with self.subTest(word=word):
                found = self.server.query(
                    "SELECT coalesce(json_agg(json_build_array(area, recno) ORDER BY area, recno), "
                    "'[]') FROM dorva.messages WHERE search @@ plainto_tsquery('simple', '%s')" % word)
                self.assertEqual([tuple(f) for f in found], searched(self.db, word))
        plan = self.server.query("SET enable_seqscan = off; EXPLAIN (FORMAT JSON) SELECT id FROM "
                                 "dorva.messages WHERE search @@ plainto_tsquery('simple', 'zmodem')")
        self.assertIn('messages_search', json.dumps(plan))


def find_initdb():
    return shutil.which('initdb') or (sorted(glob.glob('/usr/lib/postgresql/*/bin/initdb')) or
                                      [None])[-1]


if __name__ == '__main__':
    INITDB = find_initdb()
    if POSTGRESQL and not INITDB:
        print('skipped: the PostgreSQL server (initdb, pg_ctl) is not installed')
        sys.exit(SKIPPED)
    cases = (InPostgresql,) if POSTGRESQL else (Sample, Faults, Killed)
    loader = unittest.TestLoader()
    suite = unittest.TestSuite(loader.loadTestsFromTestCase(case) for case in cases)
    sys.exit(0 if unittest.TextTestRunner(verbosity=2).run(suite).wasSuccessful() else 1)
