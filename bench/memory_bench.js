#!/usr/bin/env node
'use strict';

// Resident memory of a process that compiles page after page, as a build in
// watch mode does: the RSS after every 1,000 calls up to 10,000, for
// compileSync and for compile() (8 at a time on the thread pool), over the
// fixture pages and over a page whose frontmatter once leaked. Memory that
// levels off after the first thousands shows that nothing accumulates.
//
//   node bench/memory_bench.js [CALLS]

const fs = require('node:fs');
const path = require('node:path');
const { compile, compileSync } = require('..');

const calls = Number(process.argv[2] || 10000);
const step = Math.max(1, Math.floor(calls / 10));
const fixtures = path.join(__dirname, '..', '..', 'shared', 'fixtures', 'mdast');

function loadPages() {
  const pages = [];
  const take = { 'site.jsonl': 1, 'pages-mdxdocs.jsonl': 1, 'pages-vue.jsonl': 1, 'random-mdx.jsonl': 40, 'random-gfm.jsonl': 40 };
  for (const [file, stride] of Object.entries(take)) {
    const lines = fs.readFileSync(path.join(fixtures, file), 'utf8').split('\n').filter(Boolean);
    lines.forEach((line, i) => {
      if (i % stride !== 0) return;
      const c = JSON.parse(line);
      pages.push({ value: c.source, filepath: c.mode === 'mdx' ? 'docs/page.mdx' : 'docs/page.md' });
    });
  }
  return pages;
}

const leakingPage = { value: "---\na: 'x''''''''''y'\nb: '''''''''''''\n---\n\n# T\n", filepath: 'docs/page.md' };

function rssMiB() {
  if (global.gc) global.gc();
  return process.memoryUsage().rss / 1048576;
}

async function measure(name, pages, call) {
  const row = [];
  let done = 0;
  await call(pages[0]); // load everything once before the first figure
  const base = rssMiB();
  while (done < calls) {
    for (let i = 0; i < step; ++i, ++done) await call(pages[done % pages.length]);
    row.push(rssMiB());
  }
  const early = row[1] ?? row[0];
  const last = row[row.length - 1];
  report(
    `${name.padEnd(28)} ${base.toFixed(1).padStart(6)}  ` +
      row.map((v) => v.toFixed(1).padStart(6)).join(' ') +
      `   ${step * 2}->${calls}: ${(last - early >= 0 ? '+' : '') + (last - early).toFixed(1)} MiB`,
  );
}

async function main() {
  const pages = loadPages();
  // A page whose frontmatter cannot be read throws; its error path counts too.
  const sync = async (page) => {
    try {
      compileSync({ ...page, development: false, root: 'docs' });
    } catch {}
  };
  // compile(): 8 in flight at a time, as a build tool's worker loop keeps them.
  const async8 = (() => {
    let inFlight = [];
    return async (page) => {
      inFlight.push(compile({ ...page, development: false, root: 'docs' }).catch(() => {}));
      if (inFlight.length >= 8) {
        await Promise.all(inFlight);
        inFlight = [];
      }
    };
  })();
  report(`RSS in MiB: before, then after every ${step} calls (${pages.length} fixture pages in turn)`);
  await measure('compileSync, fixture pages', pages, sync);
  await measure('compile(), fixture pages', pages, async8);
  await measure('compileSync, leaking page', [leakingPage], sync);
  await measure('compile(), leaking page', [leakingPage], async8);
}

// The measuring runs in a child process whose standard output and error are
// dropped: native code writes pages' syntax errors and link warnings there.
// The figures come back as messages.
function report(line) {
  process.send(line);
}

if (process.argv.includes('--child')) {
  main().then(
    () => process.disconnect(),
    (error) => {
      process.send(`failed: ${error.stack}`);
      process.exit(1);
    },
  );
} else {
  const child = require('node:child_process').fork(__filename, [String(calls), '--child'], {
    execArgv: ['--expose-gc'],
    stdio: ['ignore', 'ignore', 'ignore', 'ipc'],
  });
  child.on('message', (line) => console.log(line));
  child.on('exit', (code) => process.exit(code ?? 1));
}
