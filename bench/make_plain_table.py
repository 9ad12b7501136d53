#!/usr/bin/python3
"""Writes a FoxPro 2.x table of RECORDS records through python3-dbf, an xBase engine
independent of this tree: NAME C(40), AMOUNT N(12,2), DAY D, OK L and NOTE M, a plain-text
memo in two records of three (the third left empty), the same every run.

usage: make_plain_table.py TABLE RECORDS
"""
import datetime
import random
import sys

import dbf

WORDS = ['routing', 'question', 'echo', 'link', 'zmodem', 'resume', 'nodelist', 'hold',
         'flags', 'point', 'setup', 'mailer']


def main():
    path, records = sys.argv[1], int(sys.argv[2])
    # FoxPro 2.x keeps nothing between the field list and the records.
    dbf.FpTable._dbfTableHeaderExtra = b''
    table = dbf.Table(path, 'NAME C(40); AMOUNT N(12,2); DAY D; OK L; NOTE M', dbf_type='fp',
                      codepage='cp866')
    table.open(dbf.READ_WRITE)
    rnd = random.Random(1)
    first_day = datetime.date(2000, 1, 1)
    for n in range(records):
        name = ' '.join(rnd.choice(WORDS) for _ in range(rnd.randint(1, 4)))[:40]
        note = ' '.join(rnd.choice(WORDS) for _ in range(rnd.randint(6, 26))) if n % 3 != 2 else ''
        day = first_day + datetime.timedelta(days=rnd.randint(0, 9000))
        table.append((name, rnd.randint(0, 10**9) / 100, day, n % 2 == 0, note))
    table.close()


if __name__ == '__main__':
    main()
