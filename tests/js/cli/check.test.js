'use strict';

// `check`: the compiler's problems and the checks across pages, with their
// places, as lines or as JSON, and the exit status.

const test = require('node:test');
const assert = require('node:assert/strict');
const { makeTree, run } = require('./helpers.js');
const { FILES, FAULTS } = require('./fixture.js');

test('check finds exactly the planted faults, with their places', (t) => {
  const cwd = makeTree(t, FILES);
  const result = run(['check', 'docs'], { cwd });
  assert.equal(result.status, 1);
  assert.equal(result.stdout, FAULTS.join('\n') + '\n');
  assert.match(result.stderr, /^checked 4 pages in [\d.]+ s \(\d+ pages\/s\): 6 errors\n$/);
});

test('check --json prints the same problems as an array', (t) => {
  const cwd = makeTree(t, FILES);
  const result = run(['check', 'docs', '--json'], { cwd });
  assert.equal(result.status, 1);
  const problems = JSON.parse(result.stdout);
  assert.deepEqual(problems.map((p) => `${p.file}:${p.line}:${p.column}: ${p.severity}: ${p.message}`), FAULTS);
  assert.deepEqual(problems.map((p) => p.rule),
    ['missing-image', 'missing-image', 'missing-file', 'missing-page', 'missing-anchor', 'missing-anchor']);
  assert.ok(problems.every((p) => p.source === 'links'));
});

test('links reach pages in every form a site accepts', (t) => {
  const cwd = makeTree(t, {
    'docs/index.md': '# Home\n',
    'docs/guide/index.md': '# Guide\n\n## Über uns\n',
    'docs/guide/b.mdx': '# B\n\n## Part two {#two}\n\n<div id="box" />\n',
    'docs/guide/a.md': [
      '# A [^n]',
      '',
      '[1](./b.mdx) [2](./b.html) [3](./b.mdx#two) [4](guide/b.mdx) [4b](./x/../b.mdx) [5](/guide/b) [6](/guide/b/)',
      '[7](./index.md) [8](./) [9](../guide/) [10](/guide/index.html) [11](/) [12](../index.md)',
      '[13](./b.mdx?tab=1#two) [14](./index.md#über-uns) [15](./index.md#%C3%BCber-uns) [16](#a)',
      '[17](./b.mdx#box) [18](#fn-n) [19](https://example.com/x#y) [20](mailto:a@b.c) [21](./LICENSE)',
      '',
      '[^n]: Note.',
      '',
    ].join('\n'),
    'docs/guide/LICENSE': 'MIT\n',
  });
  const result = run(['check', 'docs'], { cwd });
  assert.equal(result.stdout, '');
  assert.equal(result.status, 0, result.stderr);
  assert.match(result.stderr, /checked 4 pages .*: no problems/);
});

test('compiler errors are reported with their places and fail the check', (t) => {
  const cwd = makeTree(t, {
    'docs/good.md': '# Good\n\n[bad](./bad.mdx)\n',
    'docs/bad.mdx': '# Bad\n\nText {oops\n',
  });
  const result = run(['check', 'docs', '--json'], { cwd });
  assert.equal(result.status, 1);
  const [problem, ...rest] = JSON.parse(result.stdout);
  assert.deepEqual(rest, []);
  assert.equal(problem.file, 'docs/bad.mdx');
  assert.equal(problem.severity, 'error');
  assert.equal(problem.line, 3);
  assert.equal(typeof problem.column, 'number');
  assert.notEqual(problem.source, 'links');
  // And as a line: file:line:column: error: message.
  const lines = run(['check', 'docs'], { cwd });
  assert.match(lines.stdout, /^docs\/bad\.mdx:3:\d+: error: \S/);
});
