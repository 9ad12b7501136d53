// Explodes every file named on the command line into FILE.out with node-pkware, an
// implementation independent of ours. Exits non-zero when any stream fails.
import { readFileSync, writeFileSync } from 'node:fs';
import { explode } from 'node-pkware/simple';

let failed = 0;
for (const name of process.argv.slice(2)) {
  try {
    const out = explode(readFileSync(name));
    writeFileSync(`${name}.out`, Buffer.from(out));
  } catch (error) {
    console.error(`${name}: ${error.message}`);
    failed += 1;
  }
}
process.exit(failed ? 1 : 0);
