'use strict';

// The progress bar: on a terminal (run here under a pseudo-terminal made by
// `script`), one line on standard error that the summary replaces; nothing
// of it when the output is not a terminal or under CI.

const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const { BIN, makeTree, run } = require('./helpers.js');

const PAGES = Object.fromEntries(Array.from({ length: 40 }, (_, i) => [`docs/p${i}.md`, `# Page ${i}\n`]));
const hasScript = spawnSync('script', ['--version']).status === 0;

function underTerminal(cwd, env) {
  const command = `${JSON.stringify(process.execPath)} ${JSON.stringify(BIN)} build docs --out dist -j 2`;
  return spawnSync('script', ['-qec', command, '/dev/null'], { cwd, encoding: 'utf8', env: { ...process.env, ...env } });
}

test('a terminal shows a progress line that the summary replaces', { skip: !hasScript && 'no script(1)' }, (t) => {
  const cwd = makeTree(t, PAGES);
  const result = underTerminal(cwd, { CI: '' });
  assert.equal(result.status, 0, result.stdout);
  assert.match(result.stdout, /\r\x1b\[K\[[#-]{24}\] 0\/40 pages, \d+ pages\/s/);
  // The bar is cleared, then the summary follows on the same line.
  assert.match(result.stdout, /\r\x1b\[Kbuilt 40 pages in [\d.]+ s/);
});

test('no progress line under CI or when not on a terminal', { skip: !hasScript && 'no script(1)' }, (t) => {
  const cwd = makeTree(t, PAGES);
  const ci = underTerminal(cwd, { CI: 'true' });
  assert.equal(ci.status, 0, ci.stdout);
  assert.doesNotMatch(ci.stdout, /pages, \d+ pages\/s|\x1b\[K/);
  assert.match(ci.stdout, /built 40 pages/);
  const piped = run(['build', 'docs', '--out', 'dist'], { cwd });
  assert.doesNotMatch(piped.stderr, /pages, \d+ pages\/s|\x1b\[K|\r/);
});
