'use strict';

// compilePage and compilePageSync: the problems of a page come back as
// `messages`, placed in the page, and nothing is written to either stream.

const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const path = require('node:path');
const { compilePage, compilePageSync, compileSync } = require('../../index.js');

const index = path.join(__dirname, '..', '..', 'index.js');

// One row per kind of problem: the page, and the message it gives.
const problems = [
  {
    name: 'MDX syntax',
    value: '# T\n\nText {unclosed\n',
    filepath: 'docs/a.mdx',
    message: { severity: 'error', source: 'markdown', fatal: false, line: 3, column: 15, offset: 19 },
    reason: /^Unexpected end of file in expression/,
  },
  {
    name: 'ESM',
    value: 'import {a} from "b"\nexport const = 1\n\n# x\n',
    filepath: 'docs/a.mdx',
    message: { severity: 'error', source: 'esm', fatal: false, line: 2, column: 14, offset: 33 },
    reason: /^Could not parse esm with /,
  },
  {
    name: 'bad expression',
    value: '# T\n\nSum: {1 +}\n',
    filepath: 'docs/a.mdx',
    message: { severity: 'error', source: 'expression', fatal: false, line: 3, column: 10, offset: 14 },
    reason: /^Could not parse expression with /,
  },
  {
    name: 'two layouts',
    value: 'export default function A() {}\n\nexport default function B() {}\n',
    filepath: 'docs/a.mdx',
    message: {
      severity: 'error', source: 'layout', fatal: false, line: 3, column: 1, offset: 32,
      endLine: 3, endColumn: 31, endOffset: 62,
    },
    reason: /^Cannot specify multiple layouts \(previous: 1:1-1:31\)$/,
  },
  {
    name: 'bad frontmatter',
    value: '---\ntitle: x\nbad: [\n---\n# T\n',
    filepath: 'docs/a.md',
    message: { severity: 'error', source: 'frontmatter', fatal: true, line: 4, column: 1, offset: 20 },
    reason: /^Failed to parse yaml: title: x\nbad: \[\u3002/,
  },
  {
    name: 'link above the root',
    value: 'Text [up](../x.md) here\n',
    filepath: 'docs/a.md',
    message: {
      severity: 'warning', source: 'link', fatal: false, line: 1, column: 6, offset: 5,
      endLine: 1, endColumn: 19, endOffset: 18,
    },
    reason: /^The link is invalid: \.\.\/x\.md because the target path is out of the root dir: docs$/,
  },
];

const resultFields = ['code', 'links', 'html', 'title', 'toc', 'languages', 'frontmatter', 'exports'];

test('each kind of problem is one message with its place', async () => {
  for (const c of problems) {
    const options = { value: c.value, filepath: c.filepath, root: 'docs' };
    const result = compilePageSync(options);
    assert.equal(result.messages.length, 1, c.name);
    const [message] = result.messages;
    assert.match(message.reason, c.reason, c.name);
    const expected = { endLine: undefined, endColumn: undefined, endOffset: undefined, ...c.message, file: c.filepath };
    for (const [key, value] of Object.entries(expected)) assert.equal(message[key], value, `${c.name}: ${key}`);
    // A stopping problem leaves no result fields; any other leaves all seven.
    for (const field of resultFields) assert.equal(field in result, !c.message.fatal, `${c.name}: ${field}`);
    assert.deepEqual(await compilePage(options), result, c.name);
  }
});

test('the result fields are those of compileSync, and a clean page has no messages', () => {
  const value = '# Title\n\n## Part\n\n[a](./b.md)\n\n```js\nx\n```\n';
  const options = { value, filepath: '/docs/guide/a.md', development: true, root: '/docs' };
  const { messages, exports, ...fields } = compilePageSync(options);
  assert.deepEqual(messages, []);
  assert.deepEqual(exports, []);
  assert.deepEqual(fields, compileSync(options));
  const own = compilePageSync({ value: 'export const title = "T", {toc} = {}\n\n# x\n', filepath: 'a.mdx' });
  assert.deepEqual(own.exports, ['title', 'toc']);
});

test('development defaults to false and root to the empty path', () => {
  const value = '# Hi\n\n[b](./b.md)\n';
  const page = compilePageSync({ value, filepath: 'docs/a.mdx' });
  assert.deepEqual(page.links, ['#hi', '/docs/b']);
  const { messages, exports, ...fields } = page;
  assert.deepEqual(fields, compileSync({ value, filepath: 'docs/a.mdx', development: false, root: '' }));
});

test('options that are missing or mistyped still throw', () => {
  const cases = [
    [{}, 'InvalidArg', /^Missing field `value`$/],
    [{ value: '' }, 'InvalidArg', /^Missing field `filepath`$/],
    [{ value: '', filepath: 'a.md', development: 'yes' }, 'BooleanExpected', / on CompileOptions\.development$/],
    [{ value: '', filepath: 'a.md', root: 1 }, 'StringExpected', / on CompileOptions\.root$/],
  ];
  for (const [options, code, message] of cases) {
    for (const call of [compilePageSync, compilePage]) {
      assert.throws(() => call(options), (error) => error.code === code && message.test(error.message));
    }
  }
});

test('nothing is written to standard output or standard error', () => {
  const script =
    `const {compilePage, compilePageSync} = require(${JSON.stringify(index)});` +
    `const pages = JSON.parse(process.argv[1]);` +
    `const sync = pages.map((p) => compilePageSync(p).messages.length);` +
    `Promise.all(pages.map((p) => compilePage(p))).then((all) => {` +
    `  require('node:fs').writeFileSync(3, JSON.stringify([sync, all.map((r) => r.messages.length)]));` +
    `});`;
  const pages = problems.map(({ value, filepath }) => ({ value, filepath, root: 'docs' }));
  const run = spawnSync(process.execPath, ['-e', script, JSON.stringify(pages)], {
    encoding: 'utf8',
    stdio: ['ignore', 'pipe', 'pipe', 'pipe'],
  });
  assert.equal(run.status, 0, run.stderr);
  assert.equal(run.stdout, '');
  assert.equal(run.stderr, '');
  const counts = JSON.parse(run.output[3]);
  assert.deepEqual(counts, [pages.map(() => 1), pages.map(() => 1)]);
});
