#!/ usr / bin / python3
"""dorva-tool's table commands against Debian's dbfread on every fixture table: dump --json
must give every record's deletion mark, typed field values and memo sizes as dbfread reads
them; check
must pass a freshly reindexed table and fail a tampered one.
usage: tool_table_test.py DORVA_TOOL SHARED_DIR"""

import glob
import json
import os
import shutil
import subprocess
import sys
import tempfile

import dbfread

tool, shared = sys.argv[1], sys.argv[2]
tool_source = os.path.abspath(__file__)
faults = []


def run(*args):
    return subprocess.run([tool, *args], capture_output=True)


def same_value(mine, theirs):
    if isinstance(theirs, bool) or theirs is None:
        return mine is theirs
    if isinstance(theirs, (int, float)):
        return isinstance(mine, (int, float)) and abs(mine - theirs) <= 1e-9 * max(1, abs(theirs))
    if hasattr(theirs, 'isoformat'):
        return mine == theirs.isoformat()
    return mine == theirs


def compare_dump(path):
    dumped = run('dump', path, '--json')
    if dumped.returncode != 0:
        faults.append('%s: dump exit %d %s' % (path, dumped.returncode, dumped.stderr))
        return
    ours = [json.loads(line) for line in dumped.stdout.decode().splitlines()]
    raw = dbfread.DBF(path, encoding='cp866', raw=True, load=True)
    typed = dbfread.DBF(path, encoding='cp866', load=True)
    for deleted, raws, values in ((False, raw.records, typed.records),
                                  (True, raw.deleted, typed.deleted)):
        mine = [r for r in ours if r['deleted'] == deleted]
        if len(mine) != len(raws):
            faults.append('%s: %d records deleted=%s, dbfread %d' % (path, len(mine), deleted, len(raws)))
            continue
        for record, raw_record, value_record in zip(mine, raws, values):
            for name, stored in raw_record.items():
                if isinstance(record[name], dict):
                    memo = value_record[name]
                    size = len(memo.encode('cp866')) if memo else 0
                    if record[name]['size'] != size:
                        faults.append('%s record %d %s: size %s, dbfread %d'
                                      % (path, record['recno'], name, record[name]['size'], size))
                elif not same_value(record[name], value_record[name]):
                    faults.append('%s record %d %s: %r, dbfread %r'
                                  % (path, record['recno'], name, record[name], value_record[name]))


# The engine-written fixtures; the tables of other libraries under wild/ have a test of their own.
tables = sorted(t for t in glob.glob(os.path.join(shared, 'fixtures', '**', '*.DBF'), recursive=True)
                if os.sep + 'wild' + os.sep not in t)
for table in tables:
    compare_dump(table)

with tempfile.TemporaryDirectory() as scratch:
    for name in ('MSGLARGE.DBF', 'MSGLARGE.CDX'):
        shutil.copy(os.path.join(shared, 'fixtures', 'cdx-large', name), scratch)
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
    if stale.returncode != 1 or b'differs' not in stale.stdout:
        faults.append('check passed a stale tag: %s' % stale.stdout)
    with open(os.path.join(scratch, 'MSGLARGE.CDX'), 'rb') as f:
        index_bytes = f.read()
    with open(os.path.join(scratch, 'MSGLARGE.CDX'), 'wb') as f:  # a function no engine has
        f.write(index_bytes.replace(b'UPPER(SUBJ)', b'UPPEX(SUBJ)'))
    refused = run('reindex', table)
    with open(os.path.join(scratch, 'MSGLARGE.CDX'), 'rb') as f:
        untouched = f.read() == index_bytes.replace(b'UPPER(SUBJ)', b'UPPEX(SUBJ)')
    if refused.returncode != 1 or b'tag SUBJ' not in refused.stderr or not untouched or \
            sorted(os.listdir(scratch)) != ['MSGLARGE.CDX', 'MSGLARGE.DBF']:
        faults.append('reindex of an unevaluable tag: exit %d %s, files %s'
                      % (refused.returncode, refused.stderr, sorted(os.listdir(scratch))))
    for args, status in ((['dump'], 1), (['dump', '--help'], 0), (['check', '/no/such.dbf'], 2),
                         (['dump', table, '--tag', 'NOSUCH'], 1), (['dump', table, '--bad'], 1)):
        got = run(*args).returncode
        if got != status:
            faults.append('dorva-tool %s: exit %d, not %d' % (' '.join(args), got, status))

for fault in faults:
    print('FAULT:', fault)
print('%d tables compared, %d faults' % (len(tables), len(faults)))
sys.exit(1 if faults else 0)
