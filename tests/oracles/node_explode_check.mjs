// Implodes texts with dorva-tool in every setting and checks that node-pkware's explode
// gives each text back byte for byte. Arguments: the dorva-tool binary, the fixtures
// directory, the make_messages program (2000 generated messages).
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { explode } from 'node-pkware/simple';

const [tool, fixtures, makeMessages] = process.argv.slice(2);
const settings = [[], ['-d', '2048'], ['-d', '1024'], ['-a'], ['-a', '-d', '2048'], ['-a', '-d', '1024']];

function seeded(seed) {
  let x = seed;
  return () => { x = (x * 1103515245 + 12345) >>> 0; return x >>> 24; };
}

const texts = [];
const vectors = join(fixtures, 'vectors', 'binary4096');
for (const name of readdirSync(vectors).filter((n) => n.endsWith('.txt')).sort()) {
  texts.push([name, readFileSync(join(vectors, name)), settings]);
}
const next = seeded(866);
texts.push(['one byte', Buffer.from('A'), settings]);
for (const run of [3, 518, 519, 4096, 70000]) texts.push([`run ${run}`, Buffer.alloc(run, 0x2d), settings]);
texts.push(['70 KiB random', Buffer.from(Array.from({ length: 71680 }, next)), settings]);
const messages = mkdtempSync(join(tmpdir(), 'node-explode-'));
execFileSync(makeMessages, [messages, '2000']);
for (const name of readdirSync(messages).sort()) {
  texts.push([name, readFileSync(join(messages, name)), [[]]]);
}
rmSync(messages, { recursive: true });

let failures = 0;
let checked = 0;
for (const [label, text, modes] of texts) {
  for (const args of modes) {
    const stream = execFileSync(tool, ['implode', ...args], { input: text, maxBuffer: 1 << 26 });
    let back;
    try {
      back = Buffer.from(explode(stream.buffer.slice(stream.byteOffset, stream.byteOffset + stream.length)));
    } catch (e) {
      back = Buffer.from(`error: ${e}`);
    }
    checked += 1;
    if (!back.equals(text)) {
      failures += 1;
      console.error(`MISMATCH ${label} ${args.join(' ')}: ${text.length} bytes in, ${back.length} back`);
    }
  }
}
console.log(`${checked} streams checked, ${failures} mismatches`);
process.exit(failures === 0 ? 0 : 1);
