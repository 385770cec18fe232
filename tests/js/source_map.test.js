'use strict';

// compilePage({ sourceMap: true }): the source map of the code back to the
// page, read with Node's own source map reader (the one behind
// --enable-source-maps).

const test = require('node:test');
const assert = require('node:assert/strict');
const { SourceMap } = require('node:module');
const { compile, compilePage, compilePageSync, compileSync } = require('../../index.js');

// Where a token of the code comes from: `at` UTF-16 units into the first
// line that holds `needle`. Lines from 1, columns from 0, as source maps
// count them.
function origin(page, needle, at = 0) {
  const lines = page.code.split('\n');
  const line = lines.findIndex((text) => text.includes(needle));
  assert.notEqual(line, -1, `${needle} not in\n${page.code}`);
  const entry = new SourceMap(page.map).findEntry(line, lines[line].indexOf(needle) + at);
  if (entry.originalLine === undefined) return null;
  return { line: entry.originalLine + 1, column: entry.originalColumn, ...(entry.name ? { name: entry.name } : {}) };
}

const value = [
  'import {Chart} from "./chart.js"',
  '',
  '# Ünïcode 😀 heading',
  '',
  'Ça va 😀 [the guide](./guide.md) and more.',
  '',
  '<Chart data={props.values} title="t" />',
  '',
].join('\n');

test('the map names the page and holds it; each token maps to its page place', () => {
  const page = compilePageSync({ value, filepath: 'docs/a.mdx', root: 'docs', sourceMap: true });
  assert.deepEqual(page.messages, []);
  const { mappings, names, ...rest } = page.map;
  assert.deepEqual(rest, { version: 3, sources: ['docs/a.mdx'], sourcesContent: [value] });
  assert.deepEqual(names, ['Chart', 'props', 'values']);
  assert.equal(typeof mappings, 'string');
  // "Ça va 😀 " is 9 UTF-16 code units (12 bytes): the link is at column 9.
  const cases = [
    ['import {Chart}', 0, { line: 1, column: 0 }],
    ['import {Chart}', 8, { line: 1, column: 8, name: 'Chart' }],
    ['"./chart.js"', 0, { line: 1, column: 20 }],
    ['<_components.h1', 0, { line: 3, column: 0 }],
    ['{"Ünïcode 😀 heading"}', 0, { line: 3, column: 2 }],
    ['<_components.p>{"Ça va', 0, { line: 5, column: 0 }],
    ['<_components.a href="/guide">', 0, { line: 5, column: 9 }],
    ['{"the guide"}', 0, { line: 5, column: 10 }],
    ['{" and more."}', 0, { line: 5, column: 32 }],
    ['<Chart data=', 0, { line: 7, column: 0 }],
    ['props.values', 0, { line: 7, column: 13, name: 'props' }],
    ['props.values', 6, { line: 7, column: 19, name: 'values' }],
    ['import {useMDXComponents', 0, null],
    ['function MDXContent', 0, null],
    ['export default MDXContent', 0, null],
  ];
  for (const [needle, at, expected] of cases) assert.deepEqual(origin(page, needle, at), expected, `${needle} +${at}`);
});

test('asked for by compilePage only, and the same code either way', async () => {
  const options = { value, filepath: 'docs/a.mdx', root: 'docs' };
  const plain = compilePageSync(options);
  assert.equal('map' in plain, false);
  const mapped = await compilePage({ ...options, sourceMap: true });
  assert.equal(mapped.code, plain.code);
  assert.deepEqual(mapped, compilePageSync({ ...options, sourceMap: true }));
  assert.equal('map' in compilePageSync({ ...options, sourceMap: false }), false);
  // compile and compileSync keep their seven fields, whatever the options hold.
  const seven = ['code', 'links', 'html', 'title', 'toc', 'languages', 'frontmatter'];
  const full = { ...options, development: false, sourceMap: true };
  assert.deepEqual(Object.keys(compileSync(full)), seven);
  assert.deepEqual(Object.keys(await compile(full)), seven);
  // A page that stops the compilation has no map, as it has no code.
  const stopped = compilePageSync({ value: '---\nbad: [\n---\n', filepath: 'a.md', sourceMap: true });
  assert.equal(stopped.messages[0].fatal, true);
  assert.equal('map' in stopped, false);
  for (const call of [compilePageSync, compilePage]) {
    assert.throws(
      () => call({ ...options, sourceMap: 'yes' }),
      (error) => error.code === 'BooleanExpected' && / on CompileOptions\.sourceMap$/.test(error.message),
    );
  }
});
