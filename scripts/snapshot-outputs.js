#!/usr/bin/env node
'use strict';

// Compiles every page of the parser fixtures (both modes where the case has
// one, production and development) and prints one line per compilation:
// the case, the mode and a digest of the whole result. Two runs, before and
// after a change, compare with `diff`; `--full` prints the results
// themselves instead of digests, to see what changed. `--maps` compiles with
// compilePageSync and a source map instead, so the digests cover the map, the
// export names and the messages too.
//
//   node scripts/snapshot-outputs.js [--full] [--maps] [--fixtures DIR] > after.tsv 2> after.err
//
// Page problems go to standard error as the module writes them, in the order
// of the pages, so the error streams of two runs compare too. The module
// writes its link warnings straight to file descriptor 1, so the digests are
// written there too, synchronously (process.stdout may queue a write on a full
// pipe and let a later warning overtake it).

const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const { compileSync, compilePageSync } = require('../index.js');

let full = false;
let maps = false;
let dir = path.join(__dirname, '..', '..', 'shared', 'fixtures', 'mdast');
const args = process.argv.slice(2);
for (let i = 0; i < args.length; i++) {
  if (args[i] === '--full') full = true;
  else if (args[i] === '--maps') maps = true;
  else if (args[i] === '--fixtures' && i + 1 < args.length) dir = args[++i];
  else {
    process.stderr.write('usage: snapshot-outputs.js [--full] [--maps] [--fixtures DIR]\n');
    process.exit(2);
  }
}

const files = fs.readdirSync(dir).filter((f) => f.endsWith('.jsonl')).sort();
if (files.length === 0) {
  process.stderr.write(`snapshot-outputs: no fixture files in ${dir}\n`);
  process.exit(1);
}

for (const file of files) {
  const lines = fs.readFileSync(path.join(dir, file), 'utf8').split('\n');
  for (const line of lines) {
    if (!line) continue;
    const c = JSON.parse(line);
    const base = c.name.replace(/\.(md|mdx)$/, '');
    const filepath = `docs/${base}.${c.mode === 'mdx' ? 'mdx' : 'md'}`;
    for (const development of [false, true]) {
      const label = `${file}\t${c.name}\t${development ? 'dev' : 'prod'}`;
      let text;
      try {
        const options = { value: c.source, filepath, development, root: 'docs' };
        text = JSON.stringify(maps ? compilePageSync({ ...options, sourceMap: true }) : compileSync(options));
      } catch (error) {
        text = `threw ${error.code}: ${error.message}`;
      }
      const shown = full ? text : crypto.createHash('sha256').update(text).digest('hex').slice(0, 16);
      fs.writeSync(1, `${label}\t${shown}\n`);
    }
  }
}
