'use strict';

// Hostile pages must never take the host process down: deep nesting, long
// runs of markup characters and odd characters all come back as a complete
// result (or, for a page the system cannot read, as an ordinary Error).

const test = require('node:test');
const assert = require('node:assert/strict');
const { compile, compileSync } = require('../../index.js');

const FIELDS = ['code', 'links', 'html', 'title', 'toc', 'languages', 'frontmatter'];
const DEPTH = 100000;

const pages = {
  'block quotes': '> '.repeat(DEPTH) + 'deep',
  'list items': Array.from({ length: 2000 }, (_, i) => ' '.repeat(i * 2) + '- item').join('\n'),
  'nested list markers': '- '.repeat(DEPTH) + 'x',
  emphasis: '*'.repeat(DEPTH) + 'a' + '*'.repeat(DEPTH),
  'strong runs': '*a**'.repeat(DEPTH / 4),
  brackets: '['.repeat(DEPTH) + 'a' + ']'.repeat(DEPTH),
  'link openers': '[a]('.repeat(DEPTH / 4),
  backticks: '`'.repeat(DEPTH),
  'angle brackets': '<a'.repeat(DEPTH / 2),
  'character references': '&'.repeat(DEPTH),
  'jsx elements': '<A>'.repeat(DEPTH / 3) + '</A>'.repeat(DEPTH / 3),
  braces: '{'.repeat(DEPTH) + '}'.repeat(DEPTH),
  'open braces': '{'.repeat(DEPTH),
  tildes: '~'.repeat(DEPTH),
  'table columns': '|' + ' a |'.repeat(5000) + '\n|' + ' - |'.repeat(5000) + '\n' + ('|' + ' b |'.repeat(5000) + '\n').repeat(20),
  'odd characters': '\u0000\uD800\uDFFF\uFFFD\u2028\u2029\r\r\n\t\u00A0e\u0301 \uD83C\uDF89 \u202E',
  'frontmatter sequences': '---\na: ' + '['.repeat(DEPTH) + '\n---\n',
  'esm lines': 'import a from "a"\n'.repeat(5000),
};

for (const [name, value] of Object.entries(pages)) {
  for (const filepath of ['page.md', 'page.mdx']) {
    test(`${name} (${filepath}) gives a complete result or a clear error`, async () => {
      const options = { value, filepath, development: false, root: '/' };
      const check = (result) => {
        assert.deepEqual(Object.keys(result), FIELDS);
      };
      let syncError = null;
      try {
        check(compileSync(options));
      } catch (error) {
        syncError = error;
        assert.ok(error instanceof Error && error.message.length > 0);
      }
      // The same page on a thread-pool thread, whose stack is smaller.
      try {
        check(await compile(options));
        assert.equal(syncError, null, 'compile and compileSync disagree');
      } catch (error) {
        assert.ok(syncError, `only compile failed: ${error.message}`);
        assert.equal(error.message, syncError.message);
      }
    });
  }
}

// A process whose main thread has a small stack (`ulimit -s 256`): deep
// embedded code is rejected with the parser's message where the stack would
// run out, on the JavaScript thread as on the thread pool, and the process
// lives on.
test('deep embedded code on a 256 KiB main stack is rejected, not a crash', () => {
  const { spawnSync } = require('node:child_process');
  const path = require('node:path');
  const child = `
    const { compile, compileSync } = require(${JSON.stringify(path.join(__dirname, '..', '..', 'index.js'))});
    const pages = [
      '{' + '('.repeat(261) + '1' + ')'.repeat(261) + '}\\n',
      '{' + '['.repeat(264) + ']'.repeat(264) + '}\\n',
      'export const a = ' + '('.repeat(259) + '1' + ')'.repeat(259) + '\\n',
      '{' + '['.repeat(5000) + ']'.repeat(5000) + '}\\n',
    ];
    (async () => {
      for (const value of pages) {
        const options = { value, filepath: 'page.mdx', development: false, root: '/' };
        compileSync(options);
        await compile(options);
      }
      process.stdout.write('done');
    })();
  `;
  const run = spawnSync('/bin/sh', ['-c', 'ulimit -s 256 && exec "$0" -e "$1"', process.execPath, child], {
    encoding: 'utf8',
  });
  assert.equal(run.signal, null, `ended by ${run.signal}`);
  assert.equal(run.status, 0, run.stderr);
  assert.equal(run.stdout, 'done');
  assert.match(run.stderr, /Nesting too deep/);
});
