'use strict';

// What a page with a syntax problem writes on standard error, and what it
// gets back. Each case runs in a child process so that its standard error
// can be read whole.

const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const path = require('node:path');

const index = path.join(__dirname, '..', '..', 'index.js');

function compileInChild(options) {
  const script =
    `const {compileSync} = require(${JSON.stringify(index)});` +
    `const options = JSON.parse(process.argv[1]);` +
    `process.stdout.write(JSON.stringify(compileSync(options)));`;
  const run = spawnSync(process.execPath, ['-e', script, JSON.stringify(options)], { encoding: 'utf8' });
  assert.equal(run.status, 0, run.stderr);
  return { result: JSON.parse(run.stdout), stderr: run.stderr };
}

const base = { development: false, root: '/' };

test('a rejected MDX page writes one message and gives the result of an empty page', () => {
  const { result, stderr } = compileInChild({ ...base, value: '# Title\n\nText {unclosed\n', filepath: 'docs/a.mdx' });
  assert.match(stderr, /^File: "docs\/a\.mdx"\nError: "3:\d+: Unexpected [^\n]+"\n$/);
  const empty = compileInChild({ ...base, value: '', filepath: 'docs/a.mdx' });
  assert.equal(empty.stderr, '');
  assert.deepEqual(result, empty.result);
  assert.deepEqual([result.title, result.html, result.frontmatter], ['', '', '{}']);
});

test('a faulty expression keeps html, toc and title but gives the code of an empty page', () => {
  const value = '# Title\n\n## Part\n\nSum: {1 +}\n';
  const { result, stderr } = compileInChild({ ...base, value, filepath: 'b.mdx' });
  assert.match(stderr, /^File: "b\.mdx"\nError: "5:\d+: Could not parse expression with [^\n]+"\n$/);
  assert.equal(result.title, 'Title');
  assert.deepEqual(result.toc.map((item) => item.id), ['part']);
  assert.match(result.html, /<h2 id="part">/);
  assert.equal(result.code, compileInChild({ ...base, value: '', filepath: 'b.mdx' }).result.code);
});

test('the path is escaped in a parse failure and written raw in a processing failure', () => {
  const filepath = 'we"ird\npath\u0301.mdx';
  const parse = compileInChild({ ...base, value: '{', filepath });
  assert.ok(parse.stderr.startsWith('File: "we\\"ird\\npath\\u{301}.mdx"\nError: "'), parse.stderr);
  const layouts = 'export default function A() {}\n\nexport default function B() {}\n';
  const processing = compileInChild({ ...base, value: layouts, filepath });
  assert.equal(processing.stderr, `Failed to process file: ${filepath}\n`);
  assert.doesNotMatch(processing.result.code, /function A|function B/);
});

test('the same syntax in a Markdown page is no error', () => {
  const { stderr, result } = compileInChild({ ...base, value: 'Text {unclosed\n\n<div>x</div>\n', filepath: 'a.md' });
  assert.equal(stderr, '');
  assert.match(result.html, /Text \{unclosed/);
});
