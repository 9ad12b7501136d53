#!/usr/bin/python3
"""dorva-tool repair on the damage crashes leave, each case on a fresh copy of the sample
installation's NETMAIL base: `dorva-convert --check` foresees what the run does and changes
nothing; the converter on the damaged copy loses no record (it refuses the base and leaves it
as it was, or converts every record); repair reports the damage, changes
nothing with --dry-run, keeps a backup of every file it changes, and leaves a table that
Debian's dbfread reads as the undamaged one (less what the damage destroyed), that passes
`dorva-tool check`, and that the converter then converts. A damaged index of the areas table
and of a message base is rebuilt.
usage: repair_test.py BIN_DIR SAMPLE_DIR"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile

import dbfread

bin_dir, sample = sys.argv[1], sys.argv[2]
tool = os.path.join(bin_dir, 'dorva-tool')
converter = os.path.join(bin_dir, 'dorva-convert')
faults = []

HEADER_LENGTH, RECORD_LENGTH, RECORDS = 322, 162, 12  # the sample's NETMAIL.DBF


def patch(path, offset, data):
    with open(path, 'r+b') as f:
        f.seek(offset)
        f.write(data)


def record_offset(n):
    return HEADER_LENGTH + (n - 1) * RECORD_LENGTH


def memo_reference(base, n):
    with open(os.path.join(base, 'NETMAIL.DBF'), 'rb') as f:
        f.seek(record_offset(n) + 1 + 25 + 35 + 52 + 8 + 8 + 1)
        return f.read(10)


def set_count(n):
    return lambda base: patch(os.path.join(base, 'NETMAIL.DBF'), 4, struct.pack('<I', n))


def cut_record(base):
    path = os.path.join(base, 'NETMAIL.DBF')
    with open(path, 'r+b') as f:
        f.truncate(record_offset(RECORDS) + 50)


def drop_end_mark(base):
    path = os.path.join(base, 'NETMAIL.DBF')
    with open(path, 'r+b') as f:
        f.truncate(record_offset(RECORDS + 1))


def point_memo(record, block):
    def damage(base):
        patch(os.path.join(base, 'NETMAIL.DBF'), record_offset(record) + 130,
              ('%10s' % block).encode())
    return damage


def share_memo(base):  # record 5 names record 4's memo
    patch(os.path.join(base, 'NETMAIL.DBF'), record_offset(5) + 130, memo_reference(base, 4))


def lower_next_free(base):
    patch(os.path.join(base, 'NETMAIL.FPT'), 0, struct.pack('>I', 100))


# name, damage, a line repair must print, the records lost to the damage, the memos blanked
CASES = [
    ('count too low', set_count(RECORDS - 2), 'header counts 10 records, the file holds 12', 0, []),
    ('count too high', set_count(RECORDS + 2), 'header counts 14 records, the file holds 12', 0, []),
    ('cut inside a record', cut_record, '50 bytes after the last whole record', 1, []),
    ('missing end mark', drop_end_mark, 'end-of-file mark', 0, []),
    ('memo past the end', point_memo(3, 99999), 'record 3 TEXT: memo block 99999', 0, [3]),
    ('overlapping memos', share_memo, 'record 5 TEXT: memo block', 0, [5]),
    ('next free too low', lower_next_free, 'next free block 100', 0, []),
]


class StoredBytes(dbfread.FieldParser):
    """Memo fields as the references the records hold, not the memos they name."""

    def parseM(self, field, data):
        return data


def records(base):
    table = dbfread.DBF(os.path.join(base, 'NETMAIL.DBF'), encoding='cp866', raw=True,
                        load=True, parserclass=StoredBytes)
    return table.records + table.deleted


def convert(install):
    return subprocess.run([converter], cwd=install, input=b'\r', capture_output=True)


def fresh_copy(scratch, name):
    install = os.path.join(scratch, name.replace(' ', '-'))
    shutil.copytree(sample, install)
    return install, os.path.join(install, 'BASE')


def contents(base):
    return {name: open(os.path.join(base, name), 'rb').read() for name in sorted(os.listdir(base))}


with tempfile.TemporaryDirectory() as scratch:
    original_base = os.path.join(sample, 'BASE')
    with open(os.path.join(original_base, 'NETMAIL.DBF'), 'rb') as f:
        raw = f.read()
    whole = [raw[record_offset(n):record_offset(n + 1)] for n in range(1, RECORDS + 1)]

    for name, damage, finding, lost, blanked in CASES:
        # The converter on the damaged base: refused and untouched, or every record carried.
        install, base = fresh_copy(scratch, name + '-convert')
        damage(base)
        before = contents(base)
        checked = subprocess.run([converter, '--check'], cwd=install, capture_output=True,
                                 stdin=subprocess.DEVNULL)
        if contents(base) != before:
            faults.append('%s: --check changed files' % name)
        if name == 'count too low' and (checked.returncode != 2 or
                                        b'the file holds 12' not in checked.stdout):
            faults.append('%s: --check does not report the uncounted records' % name)
        run = convert(install)
        if run.returncode != checked.returncode:
            faults.append('%s: --check foresaw status %d, the run ended %d' %
                          (name, checked.returncode, run.returncode))
        print('%s: the converter on the damaged base exits %d' % (name, run.returncode))
        if run.returncode == 2:
            for table in ('NETMAIL.DBF', 'NETMAIL.FPT'):
                if contents(base).get(table) != before[table]:
                    faults.append('%s: the refused base %s was changed' % (name, table))
        elif run.returncode == 0:
            undeleted = sum(1 for r in whole[:RECORDS - lost] if r[:1] != b'*')
            if len(records(base)) != undeleted:
                faults.append('%s: converted %d records of %d' % (name, len(records(base)),
                                                                  undeleted))
        else:
            faults.append('%s: converter exit %d' % (name, run.returncode))

        # --dry-run reports and changes nothing.
        install, base = fresh_copy(scratch, name)
        damage(base)
        before = contents(base)
        dry = subprocess.run([tool, 'repair', os.path.join(base, 'NETMAIL.DBF'), '--dry-run'],
                             capture_output=True)
        if dry.returncode != 1 or finding.encode() not in dry.stdout:
            faults.append('%s: dry run exit %d: %s' % (name, dry.returncode, dry.stdout))
        if contents(base) != before:
            faults.append('%s: the dry run changed files' % name)

        # repair mends, keeping the files as they were.
        fixed = subprocess.run([tool, 'repair', os.path.join(base, 'NETMAIL.DBF')],
                               capture_output=True)
        if fixed.returncode != 1 or finding.encode() not in fixed.stdout:
            faults.append('%s: repair exit %d: %s %s' % (name, fixed.returncode, fixed.stdout,
                                                         fixed.stderr))
            continue
        for table, bytes_before in before.items():
            backup = os.path.join(base, table + '.bak')
            if os.path.exists(backup) and open(backup, 'rb').read() != bytes_before:
                faults.append('%s: %s.bak is not the file as it was' % (name, table))
        if lost and open(os.path.join(base, 'NETMAIL.DBF.cut'), 'rb').read() != \
                whole[RECORDS - 1][:50]:
            faults.append('%s: the cut record is not kept in NETMAIL.DBF.cut' % name)
        theirs = [bytes(b''.join(r.values())) for r in records(base)]
        wanted = whole[:RECORDS - lost]
        for n in blanked:
            wanted[n - 1] = wanted[n - 1][:130] + b' ' * 10 + wanted[n - 1][140:]
        if sorted(theirs) != sorted(w[1:] for w in wanted):
            faults.append('%s: dbfread reads other records after the repair' % name)
        again = subprocess.run([tool, 'repair', os.path.join(base, 'NETMAIL.DBF')],
                               capture_output=True)
        if again.returncode != 0:
            faults.append('%s: a second repair found %s' % (name, again.stdout))
        checked = subprocess.run([tool, 'check', os.path.join(base, 'NETMAIL.DBF')],
                                 capture_output=True)
        if checked.returncode != 0:
            faults.append('%s: check fails the repaired table: %s' % (name, checked.stdout))
        for leftover in ('NETMAIL.DBF.bak', 'NETMAIL.FPT.bak', 'NETMAIL.CDX.bak',
                         'NETMAIL.DBF.cut'):
            if os.path.exists(os.path.join(base, leftover)):
                os.remove(os.path.join(base, leftover))
        if convert(install).returncode != 0:
            faults.append('%s: the converter does not complete on the repaired base' % name)

    # A backup never replaces an older one.
    install, base = fresh_copy(scratch, 'old backup')
    set_count(RECORDS - 2)(base)
    with open(os.path.join(base, 'NETMAIL.DBF.bak'), 'wb') as f:
        f.write(b'an older backup')
    refused = subprocess.run([tool, 'repair', os.path.join(base, 'NETMAIL.DBF')],
                             capture_output=True)
    if refused.returncode != 2 or b'exists already' not in refused.stderr or \
            open(os.path.join(base, 'NETMAIL.DBF.bak'), 'rb').read() != b'an older backup':
        faults.append('an older backup: exit %d %s' % (refused.returncode, refused.stderr))

    # A table that is a link is mended nowhere: repair is refused before any backup, the
    # link's target left as it was.
    install, base = fresh_copy(scratch, 'linked table')
    set_count(RECORDS - 2)(base)
    target = os.path.join(scratch, 'linked-NETMAIL.DBF')
    shutil.move(os.path.join(base, 'NETMAIL.DBF'), target)
    os.symlink(target, os.path.join(base, 'NETMAIL.DBF'))
    damaged = open(target, 'rb').read()
    refused = subprocess.run([tool, 'repair', os.path.join(base, 'NETMAIL.DBF')],
                             capture_output=True)
    lines = refused.stderr.decode().splitlines()
    if refused.returncode != 2 or len(lines) != 1 or \
            not lines[0].endswith('NETMAIL.DBF: Too many levels of symbolic links'):
        faults.append('a linked table: exit %d %s' % (refused.returncode, refused.stderr))
    if open(target, 'rb').read() != damaged or \
            any(name.endswith('.bak') for name in os.listdir(base)):
        faults.append('a linked table: its target was changed or a backup was made')

    # An index is derived from its table: one whose node headers are damaged so that check
    # faults it (or cannot read it) is rebuilt, from the tag definitions it still holds or else
    # from the tags the areas table and a message base have, the damaged file kept as .bak;
    # the rebuilt file is the one reindex makes of the sound index, and check passes it. Damage
    # check does not see leaves nothing to repair.
    index_cases = rebuilt = 0
    for table in ('DORVA', 'NETMAIL'):
        install, base = fresh_copy(scratch, table + ' reindexed')
        subprocess.run([tool, 'reindex', os.path.join(base, table + '.DBF')], capture_output=True,
                       check=True)
        reindexed = open(os.path.join(base, table + '.CDX'), 'rb').read()
        sound = open(os.path.join(original_base, table + '.CDX'), 'rb').read()
        for page in range(0, len(sound), 512):
            for at in (0, 2, 4, 8):  # the attributes, the key count, the two sibling links
                index_cases += 1
                where = '%s.CDX byte %d' % (table, page + at)
                install, base = fresh_copy(scratch, '%s %d' % (table, page + at))
                damaged = bytearray(sound)
                damaged[page + at] ^= 0xFF
                index = os.path.join(base, table + '.CDX')
                with open(index, 'wb') as f:
                    f.write(damaged)
                dbf = os.path.join(base, table + '.DBF')
                checked = subprocess.run([tool, 'check', dbf], capture_output=True)
                fixed = subprocess.run([tool, 'repair', dbf], capture_output=True)
                # A flip in an expression leaves a tag check cannot evaluate, and so does not
                # check (status 1): no damage of the tree either.
                walked_clean = checked.returncode == 1 and b'not checked' in checked.stdout and \
                    b' fault' not in checked.stdout
                if checked.returncode == 0 or walked_clean:
                    if fixed.returncode != 0 or b'nothing to repair' not in fixed.stdout:
                        faults.append('%s: check passes it, repair exit %d: %s' %
                                      (where, fixed.returncode, fixed.stdout))
                    continue
                rebuilt += 1
                if fixed.returncode != 1 or b'index damaged' not in fixed.stdout:
                    faults.append('%s: repair exit %d: %s %s' % (where, fixed.returncode,
                                                                 fixed.stdout, fixed.stderr))
                    continue
                if open(index + '.bak', 'rb').read() != damaged:
                    faults.append('%s: %s.CDX.bak is not the damaged file' % (where, table))
                if open(index, 'rb').read() != reindexed:
                    faults.append('%s: the rebuilt index differs from the reindexed one' % where)
                if subprocess.run([tool, 'check', dbf], capture_output=True).returncode != 0:
                    faults.append('%s: check fails the rebuilt index' % where)
    if rebuilt < 8:
        faults.append('only %d of %d index flips were faulted by check' % (rebuilt, index_cases))
    print('%d index node-header flips, %d rebuilt by repair' % (index_cases, rebuilt))

for fault in faults:
    print('FAULT:', fault)
print('%d damage cases, %d faults' % (len(CASES), len(faults)))
sys.exit(1 if faults else 0)
