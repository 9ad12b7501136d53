#!/usr/bin/python3
"""dorva-tool on the tables of other xBase writers (a folder given at configure time, listed
in its INDEX.tsv): every table that Debian's dbfread reads must give, through `dump --json`
and through `export`, the same records with the same typed values (in the code page the tool
chose), memos as their texts or, binary ones, as their bytes in base64; every structural
index that XBase::Index walks must give the same tag order through `dump --tag`, `check`
must not fail to read it, and `reindex` must either rebuild tags that then check or stop with
status 1 naming a tag, leaving no file behind; a rebuilt index keeps the order of its tags
(the place of their headers, read here from the file) and every tag that checked clean before
checks clean after; every table the tool does not read must be refused with status 2 and
lines naming the file; the SQL an export writes of every table read loads into sqlite3 and
PostgreSQL, twice over with the rows once. Prints the counts.
A table whose memo file is missing is read by both, its memos null (dbfread told to ignore
the file); Mazovia, which Python lacks, is given to dbfread as code page 437 with its Polish
letters. Where dbfread and the tool differ, Debian's XBase decides: dbfread reads dBASE IV memos past
their length and stops at a record whose deletion mark is 00, and it knows nothing of
_NullFlags, so a null there stands against its value; a numeric field that overflowed into
asterisks is shown as stored where dbfread gives None.
(_NullFlags also holds the bits that say a V field is shorter than its width.)
Without the folder it says so and exits with status 77, which ctest reports as skipped.
usage: wild_tables_test.py DORVA_TOOL ORACLES_DIR [WILD_TABLES_DIR]"""

import base64
import codecs
import datetime
import decimal
import json
import multiprocessing
import os
import shutil
import subprocess
import sys
import tempfile

import dbfread

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xbase_files  # noqa: E402
from throwaway_postgres import Postgres  # noqa: E402

if len(sys.argv) < 4:
    print('skipped: no wild tables (-DDORVA_WILD_TABLES=DIR)')
    sys.exit(77)
tool, oracles, wild = sys.argv[1], sys.argv[2], sys.argv[3]
faults = []

# Headers that dbfread reads records from although XBase refuses them (and python3-dbf too):
# a record length that leaves no room for the deletion mark, so that every record is read
# one byte off, and a header length of 0.
DBFREAD_MISREADS = {
    'tmontaigu+dbase-rs/tests/data/stations_with_deleted.dbf',
    'jferard+JxBase/src/test/111.dbf',
}


def run(*args):
    return subprocess.run([tool, *args], capture_output=True, timeout=60)


def code_page(path):
    for line in run('dump', path).stdout.decode('utf-8', 'replace').splitlines():
        if line.startswith('Code page '):
            return line.split()[2].lower()
    return 'cp866'


MAZOVIA = {0x86: 'ą', 0x8D: 'ć', 0x8F: 'Ą', 0x90: 'Ę', 0x91: 'ę', 0x92: 'ł', 0x95: 'Ć',
           0x98: 'Ś', 0x9C: 'Ł', 0x9E: 'ś', 0xA0: 'Ź', 0xA1: 'Ż', 0xA3: 'Ó', 0xA4: 'ń',
           0xA5: 'Ń', 0xA6: 'ź', 0xA7: 'ż'}


def mazovia_codec(name):
    if name != 'mazovia':
        return None
    table = ''.join(MAZOVIA.get(b, bytes([b]).decode('cp437')) for b in range(256))
    return codecs.CodecInfo(name='mazovia', encode=None,
                            decode=lambda data, errors='strict': codecs.charmap_decode(data, errors, table))


codecs.register(mazovia_codec)


def dbfread_worker(path, encoding, results):
    try:
        table = dbfread.DBF(path, encoding=encoding, char_decode_errors='replace',
                            recfactory=list, load=True, ignore_missing_memofile=True)
        results.put((table.records, table.deleted, [f.type for f in table.fields]))
    except Exception:
        results.put(None)


def read_with_dbfread(path, encoding):
    """dbfread's records and deleted records, or None when it fails (or hangs: one fuzzed
    header sends it into an endless read)."""
    results = multiprocessing.Queue()
    worker = multiprocessing.Process(target=dbfread_worker, args=(path, encoding, results))
    worker.start()
    try:
        return results.get(timeout=30)
    except Exception:
        return None
    finally:
        worker.kill()
        worker.join()


def xbase_records(path):
    """XBase's records: (deleted, [value length or -1 for each field])."""
    done = subprocess.run(['perl', os.path.join(oracles, 'xbase_records.pl'), path],
                          capture_output=True, timeout=60)
    records = []
    for line in done.stdout.decode().splitlines():
        numbers = [int(word) for word in line.split()]
        records.append((numbers[0] == 1, numbers[1:]))
    return records


NOT_COMPARED = object()


def same(mine, theirs, xbase_length, nulls_recorded, memo):
    """Our JSON value against dbfread's typed one."""
    if mine is NOT_COMPARED:
        return True
    if memo and isinstance(theirs, bytes):  # a binary memo, in base64
        return isinstance(mine, str) and base64.b64decode(mine) == theirs
    if memo and isinstance(mine, str) and isinstance(theirs, str) and mine != theirs:
        # dbfread reads a dBASE IV memo by other bounds than the length its block header gives
        return len(mine.encode(CODE_PAGE, 'replace')) == xbase_length()
    if isinstance(mine, str) and isinstance(theirs, str) and mine == theirs.replace('\0', ' ').rstrip():
        return True
    if nulls_recorded and (mine is None or (isinstance(theirs, str) and isinstance(mine, str)
                                            and theirs.startswith(mine))):
        return True  # a null, or a varying length, that _NullFlags records
    if theirs is None:
        return mine is None or (isinstance(mine, str) and mine != '' and set(mine) == {'*'})
    if mine is None and WARNED:
        return True  # a value its type cannot read, warned of
    if isinstance(theirs, bool):
        return mine is theirs
    if isinstance(theirs, (int, float, decimal.Decimal)):
        return isinstance(mine, (int, float)) and abs(float(mine) - float(theirs)) <= \
            1e-9 * max(1.0, abs(float(theirs)))
    if isinstance(theirs, datetime.datetime):
        return isinstance(mine, str) and datetime.datetime.fromisoformat(mine) == theirs
    if isinstance(theirs, datetime.date):
        return mine == theirs.isoformat()
    if isinstance(theirs, bytes):
        return isinstance(mine, str) and base64.b64decode(mine) == theirs
    return mine == theirs


def compare(relative):
    global CODE_PAGE
    path = os.path.join(wild, relative)
    CODE_PAGE = code_page(path)
    theirs = read_with_dbfread(path, CODE_PAGE)
    dumped = run('dump', path, '--json')
    # A value its type cannot read is null with a warning (status 1), a compressed memo
    # that does not explode comes as its stored bytes, marked damaged, and a header that
    # gets something wrong reading can go past is read, with a warning.
    warned = dumped.returncode == 1 and dumped.stdout and all(
        any(mark in line for mark in (b'given as', b'; read '))
        for line in dumped.stderr.splitlines())
    if theirs is None or relative in DBFREAD_MISREADS:
        errors = dumped.stderr.decode('utf-8', 'replace').splitlines()
        if dumped.returncode == 0 or warned:
            return 'read'
        stem = os.path.splitext(os.path.basename(relative))[0]
        if dumped.returncode != 2 or not errors or any(stem not in e for e in errors):
            faults.append('%s: refused with status %d and %r' % (relative, dumped.returncode, errors))
        return 'refused'
    if dumped.returncode != 0 and not warned:
        faults.append('%s: dbfread reads it, dump exits %d: %s'
                      % (relative, dumped.returncode, dumped.stderr.decode(errors='replace')))
        return 'different'
    dumped_rows = [json.loads(line) for line in dumped.stdout.decode().splitlines()]
    exported = run('export', path, '--deleted')
    exported_rows = [json.loads(line) for line in exported.stdout.decode().splitlines()]
    if exported.returncode != dumped.returncode or len(exported_rows) != len(dumped_rows):
        faults.append('%s: export exits %d with %d rows, dump %d with %d'
                      % (relative, exported.returncode, len(exported_rows), dumped.returncode,
                         len(dumped_rows)))
        return 'different'
    # the export's rows take the dump's record numbers; the deletion mark is their own
    exported_rows = [{'recno': d['recno'], 'deleted': e.pop('_deleted'), **e}
                     for d, e in zip(dumped_rows, exported_rows)]
    global WARNED
    WARNED = warned
    before = len(faults)
    for source, ours in (('dump', dumped_rows), ('export', exported_rows)):
        compare_records('%s (%s)' % (relative, source), path, ours, theirs)
    return 'same' if len(faults) == before else 'different'


def compare_records(where, path, ours, theirs):
    """One command's records against dbfread's (live, deleted and field types)."""
    for record in ours:
        for name in [k for k in record if k.endswith('_damaged')]:
            if record.pop(name):
                record[name[:-len('_damaged')]] = NOT_COMPARED
    xbase = []
    live, gone, types = theirs
    records = live + gone
    nulls_recorded = bool(records) and any(name == '_NullFlags' for name, _ in records[0])
    with open(path, 'rb') as table:
        visual_foxpro = table.read(1)[0] in (0x30, 0x31, 0x32)
    memo_columns = [t in 'MGPW' or (t == 'B' and not visual_foxpro) for t in types if t != '0']
    for deleted, records in zip((False, True), (live, gone)):
        mine = [r for r in ours if r['deleted'] == deleted]
        if len(mine) != len(records):
            xbase = xbase or xbase_records(path)
            if len(mine) == len([r for r in xbase if r[0] == deleted]):
                continue
            faults.append('%s: %d records deleted=%s, dbfread %d'
                          % (where, len(mine), deleted, len(records)))
            continue
        for record, their_record in zip(mine, records):
            values = [(k, v) for k, v in record.items() if k not in ('recno', 'deleted')]
            their_values = [(k, v) for k, v in their_record if k != '_NullFlags']
            if len(values) != len(their_values):
                faults.append('%s: %d fields, dbfread %d' % (where, len(values), len(their_values)))
                break
            for column, ((name, mine_value), (_, their_value)) in enumerate(zip(values, their_values)):
                def xbase_length(recno=record['recno'], column=column):
                    nonlocal xbase
                    xbase = xbase or xbase_records(path)
                    return xbase[recno - 1][1][column] if recno <= len(xbase) else None
                if not same(mine_value, their_value, xbase_length, nulls_recorded,
                            memo_columns[column]):
                    faults.append('%s record %d %s: %.200r, dbfread %.200r'
                                  % (where, record['recno'], name, mine_value, their_value))


def load_sql(relative, path):
    """The export's SQL loaded twice into a fresh sqlite3 database: the table holds each row
    once. A table with no fields gives no SQL, with status 1."""
    exported = run('export', path, '--format', 'sql')
    if exported.returncode == 1 and b'has no fields' in exported.stderr:
        return
    with tempfile.TemporaryDirectory() as scratch:
        database = os.path.join(scratch, 'db.sqlite')
        for _ in range(2):
            loaded = subprocess.run(['sqlite3', '-bail', database], input=exported.stdout,
                                    capture_output=True)
            if loaded.returncode != 0:
                faults.append('%s: its SQL does not load: %s' % (relative, loaded.stderr[:300]))
                return
        counted = subprocess.run(['sqlite3', database, "SELECT count(*) FROM sqlite_master"],
                                 capture_output=True).stdout
        rows = subprocess.run(['sqlite3', database, 'SELECT name FROM sqlite_master'],
                              capture_output=True).stdout.decode().splitlines()
        dumped = run('export', path).stdout.count(b'\n')
        held = subprocess.run(['sqlite3', database, 'SELECT count(*) FROM "%s"' % rows[0]],
                              capture_output=True).stdout.strip() if rows else b''
        if counted.strip() != b'1' or held != str(dumped).encode():
            faults.append('%s: loaded twice, its SQL holds %r rows of %d' % (relative, held, dumped))
    script = run('export', path, '--format', 'sql', '--dialect', 'postgresql').stdout
    try:
        for _ in range(2):
            postgres.psql(input=script)
        tables = postgres.psql('-At', '-c', "SELECT tablename FROM pg_tables WHERE "
                               "schemaname = 'public'").decode().splitlines()
        held = postgres.psql('-At', '-c', 'SELECT count(*) FROM "%s"' % tables[0]).strip()
        postgres.psql('-c', 'DROP TABLE "%s"' % tables[0])
        if len(tables) != 1 or held != str(dumped).encode():
            faults.append('%s: loaded twice into PostgreSQL, %s hold %r rows of %d'
                          % (relative, tables, held, dumped))
    except subprocess.CalledProcessError as error:
        faults.append('%s: its SQL does not load into PostgreSQL: %s' % (relative, error.stderr[:300]))


def tags_of(path):
    """The tags `dump` lists: name and key type letter."""
    lines = run('dump', path).stdout.decode('utf-8', 'replace').splitlines()
    if not any(line.startswith('Tags in ') for line in lines):
        return []
    start = next(i for i, line in enumerate(lines) if line.startswith('Tags in ')) + 2
    tags = []
    for line in lines[start:]:
        words = line.split()
        if not words:
            break
        tags.append((words[1], words[2]))
    return tags


def index_of(path):
    """The compound index beside a table, found without regard to case."""
    folder = os.path.dirname(path)
    stem = os.path.splitext(os.path.basename(path))[0].upper()
    return next(os.path.join(folder, name) for name in sorted(os.listdir(folder))
                if name.upper() == stem + '.CDX')


def walk_in_xbase_order(relative, path, tags, label, outcome):
    """Each tag of the table at `path` (a copy of `relative`) that `dump --tag` walks in the
    order XBase::Index walks it; counted in `outcome` under `label`."""
    index = index_of(path)
    for tag, letter in tags:
        spec = tag + (':num' if letter in 'ND' else '')
        theirs = subprocess.run(['perl', os.path.join(oracles, 'tag_order.pl'), index, spec],
                                capture_output=True, timeout=60)
        if theirs.returncode != 0:
            continue
        outcome[label + 'walked'] += 1
        mine = run('dump', path, '--tag', tag, '--json')
        walked = [str(json.loads(line)['recno']) for line in mine.stdout.decode().splitlines()]
        if walked == theirs.stdout.decode().split():
            outcome[label + 'same order'] += 1
        else:
            faults.append('%s tag %s: %sorder %s, XBase::Index %s'
                          % (relative, tag, label, walked[:8], theirs.stdout.decode().split()[:8]))


def clean_tags(output):
    """The tags `check` finds sound."""
    return {line.split()[0] for line in output.decode('utf-8', 'replace').splitlines()[2:]
            if line.startswith('  ') and not line.startswith('   ') and line.endswith('  ok')}


def check_index(relative):
    """Tag order against XBase::Index, then check and reindex on a scratch copy, and the
    rebuilt tags' order against XBase::Index again."""
    path = os.path.join(wild, relative)
    tags = tags_of(path)
    if not tags:
        return None
    outcome = {'walked': 0, 'same order': 0, 'rebuilt walked': 0, 'rebuilt same order': 0}
    walk_in_xbase_order(relative, path, tags, '', outcome)
    with tempfile.TemporaryDirectory() as scratch:
        folder = os.path.dirname(path)
        stem = os.path.splitext(os.path.basename(path))[0].upper()
        for name in os.listdir(folder):
            if os.path.splitext(name)[0].upper() == stem:
                shutil.copy(os.path.join(folder, name), scratch)
                os.chmod(os.path.join(scratch, name), 0o600)
        copy = os.path.join(scratch, os.path.basename(path))
        before = sorted(os.listdir(scratch))
        checked = run('check', copy)
        outcome['check'] = checked.returncode
        if checked.returncode not in (0, 1):
            faults.append('%s: check exits %d: %s' % (relative, checked.returncode, checked.stderr))
        tag_order = xbase_files.tag_order(index_of(copy))
        rebuilt = run('reindex', copy)
        outcome['reindex'] = rebuilt.returncode
        if rebuilt.returncode == 0:
            rechecked = run('check', copy)
            if rechecked.returncode != 0:
                faults.append('%s: the reindexed tags do not check' % relative)
            lost = clean_tags(checked.stdout) - clean_tags(rechecked.stdout)
            if lost:
                faults.append('%s: tags %s checked clean before reindex, not after' % (relative, lost))
            if xbase_files.tag_order(index_of(copy)) != tag_order:
                faults.append('%s: reindex changed the tag order from %s to %s'
                              % (relative, tag_order, xbase_files.tag_order(index_of(copy))))
            walk_in_xbase_order(relative, copy, tags_of(copy), 'rebuilt ', outcome)
        elif rebuilt.returncode != 1 or b'tag ' not in rebuilt.stderr:
            faults.append('%s: reindex exits %d: %s' % (relative, rebuilt.returncode, rebuilt.stderr))
        if sorted(os.listdir(scratch)) != before:
            faults.append('%s: reindex left %s' % (relative, sorted(os.listdir(scratch))))
    return outcome


CODE_PAGE = 'cp866'
WARNED = False
with open(os.path.join(wild, 'INDEX.tsv')) as index:
    tables = [line.split('\t')[0] for line in index.read().splitlines()[1:]]
counts = {}
indexes = []
postgres = Postgres()
try:
    for relative in tables:
        outcome = compare(relative)
        counts[outcome] = counts.get(outcome, 0) + 1
        if outcome in ('same', 'read'):
            load_sql(relative, os.path.join(wild, relative))
            indexed = check_index(relative)
            if indexed:
                indexes.append((relative, indexed))
finally:
    postgres.stop()

# --encoding overrides the language driver byte: naming the page the byte names changes
# nothing, another page changes the texts, and a name iconv lacks is a usage error.
cyrillic = os.path.join(wild, 'infused+dbf/spec/fixtures/cp1251.dbf')
chosen = run('dump', cyrillic, '--json').stdout
if run('dump', cyrillic, '--json', '--encoding', 'CP1251').stdout != chosen or \
        run('dump', cyrillic, '--json', '--encoding', 'CP866').stdout == chosen:
    faults.append('--encoding does not decide the code page')
unknown = run('dump', cyrillic, '--encoding', 'NO-SUCH-PAGE')
if unknown.returncode != 1 or b'NO-SUCH-PAGE' not in unknown.stderr:
    faults.append('an unknown --encoding: exit %d %s' % (unknown.returncode, unknown.stderr))

for relative, outcome in indexes:
    print('index of %s: %s' % (relative, outcome))
for fault in faults:
    print('FAULT:', fault)
print('%d tables: %s; %d faults' % (len(tables), ', '.join('%s %d' % c for c in sorted(counts.items())),
                                    len(faults)))
sys.exit(1 if faults else 0)
