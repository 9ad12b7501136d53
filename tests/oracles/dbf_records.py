#!/usr/bin/python3
"""Prints every record of a table as two independent readers see it, one line a record:
the reader's name, the deletion mark and every field, memos as their
length and first bytes in hex. usage: dbf_records.py dbfread|dbf TABLE"""

import sys


def show(value):
    if isinstance(value, (bytes, bytearray)):
        return 'memo:%d:%s' % (len(value), value[:4].hex())
    if value is None:
        return 'None'
    return str(value)


def with_dbfread(path):
    import dbfread
    table = dbfread.DBF(path, encoding='cp866', load=True)
    rows = [(r, False) for r in table.records] + [(r, True) for r in table.deleted]
    for record, deleted in rows:
        values = []
        for name, value in record.items():
            if name in ('TEXT', 'ATTACHME'):
                values.append(show(value.encode('cp866')) if value else 'memo:0:')
            else:
                values.append(show(value).rstrip(' '))
        print('dbfread', '*' if deleted else ' ', '|'.join(values))


def with_dbf(path):
    import dbf
    table = dbf.Table(path, codepage='cp866')
    table.open(dbf.READ_ONLY)
    for record in table:
        values = []
        for name in table.field_names:
            value = record[name]
            if name.upper() in ('TEXT', 'ATTACHME'):
                raw = value.encode('cp866') if isinstance(value, str) else (value or b'')
                values.append('memo:%d:%s' % (len(raw), raw[:4].hex()) if raw else 'memo:0:')
            else:
                values.append(show(value).rstrip(' '))
        print('dbf', '*' if dbf.is_deleted(record) else ' ', '|'.join(values))
    table.close()


(with_dbfread if sys.argv[1] == 'dbfread' else with_dbf)(sys.argv[2])
