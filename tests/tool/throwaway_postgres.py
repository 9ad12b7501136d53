"""A PostgreSQL server for a test: made in a temporary directory, run as the postgres
user, reached through its socket there, and removed when stopped."""

import glob
import json
import os
import shutil
import subprocess
import tempfile


class Postgres:
    """A throwaway server in a temporary directory, run as the postgres user."""

    def __init__(self):
        bins = sorted(glob.glob('/usr/lib/postgresql/*/bin/initdb'))
        if not bins:
            raise AssertionError('PostgreSQL is missing: scripts/deps installs it')
        self.bin = os.path.dirname(bins[-1])
        self.dir = tempfile.mkdtemp(prefix='dorva-pg-')
        os.chmod(self.dir, 0o777)
        self.data = os.path.join(self.dir, 'data')
        self.as_postgres(['initdb', '-D', self.data, '-U', 'postgres', '--auth=trust',
                          '-E', 'UTF8', '--locale=C.UTF-8'])
        self.as_postgres(['pg_ctl', '-D', self.data, '-w', '-l', os.path.join(self.dir, 'log'),
                          '-o', "-k %s -c listen_addresses=''" % self.dir, 'start'])

    def as_postgres(self, command):
        program = os.path.join(self.bin, command[0])
        wrapper = ['runuser', '-u', 'postgres', '--'] if os.geteuid() == 0 else []
        subprocess.run(wrapper + [program, *command[1:]], check=True, capture_output=True)

    def psql(self, *args, input=None):
        return subprocess.run(['psql', '-X', '-q', '-h', self.dir, '-U', 'postgres', '-d',
                               'postgres', '-v', 'ON_ERROR_STOP=1', *args], input=input,
                              capture_output=True, check=True).stdout

    def rows(self, sql, table):
        quoted = '"%s"' % table.replace('"', '""')
        self.psql('-c', 'DROP TABLE IF EXISTS %s' % quoted)
        self.psql(input=sql)
        out = self.psql('-At', '-c', 'SELECT coalesce(json_agg(t ORDER BY ctid), \'[]\') FROM %s t' % quoted)
        return json.loads(out)

    def stop(self):
        self.as_postgres(['pg_ctl', '-D', self.data, '-m', 'immediate', 'stop'])
        shutil.rmtree(self.dir, ignore_errors=True)
