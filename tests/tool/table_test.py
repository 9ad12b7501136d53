#!/usr/bin/env python3
"""dorva-tool's table commands against Debian's dbfread on every fixture table: dump --json
must give every record's deletion mark and typed fields as dbfread reads them; check
must pass a freshly reindexed table and fail a tampered one.
usage: table_test.py DORVA_TOOL FIXTURES_DIR"""

import glob
import json
import os
import shutil
import subprocess
import sys
import tempfile

import dbfread

tool, fixtures = sys.argv[1], sys.argv[2]
tool_source = os.path.abspath(__file__)
faults = []


def run(*args):
    return subprocess.run([tool, *args], capture_output=True)


def compare_dump(path):
    dumped = run('dump', path, '--json')
    if dumped.returncode not in (0, 1):
        faults.append('%s: dump exit %d %s' % (path, dumped.returncode, dumped.stderr))
        return
    ours = [json.loads(line) for line in dumped.stdout.decode().splitlines()]
    typed = dbfread.DBF(path, encoding='cp866', load=True)
    for deleted, values in ((False, typed.records), (True, typed.deleted)):
        mine = [r for r in ours if r['deleted'] == deleted]
        if len(mine) != len(values):
            faults.append('%s: %d records deleted=%s, dbfread %d' % (path, len(mine), deleted, len(values)))
            continue
        for record, value_record in zip(mine, values):
            for field in typed.fields:
                theirs = value_record[field.name]
                if field.type == 'M':  # a memo is there or not; its text is export's test
                    if (record[field.name] is None) != (theirs is None):
                        faults.append('%s record %d %s: memo %r, dbfread %r'
                                      % (path, record['recno'], field.name, record[field.name], theirs))
                    continue
                if field.type == 'D' and theirs is not None:
                    theirs = theirs.isoformat()
                if record[field.name] != theirs:
                    faults.append('%s record %d %s: %r, dbfread %r'
                                  % (path, record['recno'], field.name, record[field.name], theirs))


# The engine-written fixtures; the tables of other libraries have a test of their own.
tables = sorted(glob.glob(os.path.join(fixtures, '**', '*.DBF'), recursive=True))
for table in tables:
    compare_dump(table)

with tempfile.TemporaryDirectory() as scratch:
    for name in ('MSGLARGE.DBF', 'MSGLARGE.CDX'):
        shutil.copy(os.path.join(fixtures, 'cdx-large', name), scratch)
    table = os.path.join(scratch, 'MSGLARGE.DBF')
    os.chmod(table, 0o600)
    os.chmod(os.path.join(scratch, 'MSGLARGE.CDX'), 0o600)
    if run('check', table).returncode != 0:
        faults.append('check fails the fixture cdx-large: %s' % run('check', table).stdout)
    if run('reindex', table).returncode != 0 or run('check', table).returncode != 0:
        faults.append('reindex or check after it failed')
    tag_order = os.path.join(os.path.dirname(tool_source), '..', '..', 'tests', 'oracles',
                             'tag_order.pl')
    for tag in ('SUBJ', 'FROM'):  # the rebuilt tags as XBase::Index walks them
        walked = [json.loads(line)['recno'] for line in
                  run('dump', table, '--tag', tag, '--json').stdout.decode().splitlines()]
        theirs = subprocess.run(['perl', tag_order, os.path.join(scratch, 'MSGLARGE.CDX'), tag],
                                capture_output=True).stdout.decode().split()
        if [str(n) for n in walked] != theirs:
            faults.append('rebuilt tag %s: XBase::Index walks another order' % tag)
    if os.listdir(scratch) != ['MSGLARGE.DBF', 'MSGLARGE.CDX'] and \
            sorted(os.listdir(scratch)) != ['MSGLARGE.CDX', 'MSGLARGE.DBF']:
        faults.append('reindex left files behind: %s' % os.listdir(scratch))
    with open(table, 'r+b') as f:  # a changed subject leaves the tags stale
        f.seek(32 + 32 * 2 + 2 + 1)
        f.write(b'ZZZZ')
    stale = run('check', table)
    if stale.returncode != 1 or b'differs' not in stale.stdout or b' 1 fault\n' not in stale.stdout:
        faults.append('check passed a stale tag, or miscounted: %s' % stale.stdout)
    # several tables at once; a table without an index is said, and the worst status wins
    basic = os.path.join(fixtures, 'cdx-basic', 'AREAS95.DBF')
    shutil.copy(os.path.join(fixtures, 'cdx-basic', 'AREAS95.DBF'), scratch)
    bare = os.path.join(scratch, 'AREAS95.DBF')
    several = run('check', basic, bare)
    if several.returncode != 2 or several.stdout.count(b'Index ') != 1 or \
            several.stderr != b'dorva-tool check: %s: no structural index (%s is not there)\n' \
            % (bare.encode(), bare[:-4].encode() + b'.CDX'):
        faults.append('check of two tables, one without index: %r %r' % (several.stdout, several.stderr))
    both = run('check', basic, os.path.join(fixtures, 'cdx-extra-tags', 'EXTRA.DBF'))
    if both.returncode != 0 or both.stdout.count(b'Index ') != 2:
        faults.append('check of two sound tables: %r' % both.stdout)
    rebuilt = run('reindex', table)
    if not rebuilt.stdout.startswith(b'Index ' + os.path.join(scratch, 'MSGLARGE.CDX').encode()):
        faults.append('reindex does not name its index: %r' % rebuilt.stdout[:200])
    with open(os.path.join(scratch, 'MSGLARGE.CDX'), 'rb') as f:
        index_bytes = f.read()
    with open(os.path.join(scratch, 'MSGLARGE.CDX'), 'wb') as f:  # a function no engine has
        f.write(index_bytes.replace(b'UPPER(SUBJ)', b'UPPEX(SUBJ)'))
    refused = run('reindex', table)
    with open(os.path.join(scratch, 'MSGLARGE.CDX'), 'rb') as f:
        untouched = f.read() == index_bytes.replace(b'UPPER(SUBJ)', b'UPPEX(SUBJ)')
    if refused.returncode != 1 or b'tag SUBJ' not in refused.stderr or not untouched or \
            sorted(os.listdir(scratch)) != ['AREAS95.DBF', 'MSGLARGE.CDX', 'MSGLARGE.DBF']:
        faults.append('reindex of an unevaluable tag: exit %d %s, files %s'
                      % (refused.returncode, refused.stderr, sorted(os.listdir(scratch))))
    for args, status in ((['dump'], 1), (['dump', '--help'], 0), (['check', '/no/such.dbf'], 2),
                         (['dump', table, '--tag', 'NOSUCH'], 1), (['dump', table, '--bad'], 1)):
        got = run(*args).returncode
        if got != status:
            faults.append('dorva-tool %s: exit %d, not %d' % (' '.join(args), got, status))



def dump_on_terminal(table, columns, *options):
    """dump's standard output as a terminal `columns` wide shows it."""
    import fcntl, pty, struct, termios
    leader, follower = pty.openpty()
    fcntl.ioctl(follower, termios.TIOCSWINSZ, struct.pack('HHHH', 25, columns, 0, 0))
    attributes = termios.tcgetattr(follower)
    attributes[1] &= ~termios.ONLCR
    termios.tcsetattr(follower, termios.TCSANOW, attributes)
    process = subprocess.Popen([tool, 'dump', table, *options], stdout=follower,
                               stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
    os.close(follower)
    out = b''
    while True:
        try:
            chunk = os.read(leader, 65536)
        except OSError:
            break
        if not chunk:
            break
        out += chunk
    process.wait()
    os.close(leader)
    return out.decode()


areas = os.path.join(fixtures, 'cdx-basic', 'AREAS95.DBF')
narrow = dump_on_terminal(areas, 60)
rows = narrow.split('Records in record order\n', 1)[1].splitlines()
if not rows[0].startswith('(fields from ') or any(len(r) > 60 for r in rows[1:]):
    faults.append('dump on a 60-column terminal: %r' % rows[:3])
wide = dump_on_terminal(areas, 60, '--wide').split('Records in record order\n', 1)[1]
if wide.splitlines() != run('dump', areas).stdout.decode().split('Records in record order\n', 1)[1].splitlines():
    faults.append('dump --wide on a terminal differs from dump into a pipe')

for fault in faults:
    print('FAULT:', fault)
print('%d tables compared, %d faults' % (len(tables), len(faults)))
sys.exit(1 if faults else 0)
