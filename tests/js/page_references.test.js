'use strict';

// compilePage({references: true}): where each link and local image stands,
// as written, and every id the page's elements get; only when asked for.

const test = require('node:test');
const assert = require('node:assert/strict');
const { compilePage, compilePageSync } = require('../../index.js');

const page = {
  value: '# Intro\n\nSee [setup](./setup.md#install).[^1]\n\n##### Deep\n\n![shot](./shot.png)\n\n[^1]: Note.\n',
  filepath: 'docs/guide/start.md',
  root: 'docs',
};

test('references come only when asked for', async () => {
  assert.equal('references' in compilePageSync(page), false);
  assert.equal('references' in compilePageSync({ ...page, references: false }), false);
  const sync = compilePageSync({ ...page, references: true });
  assert.deepEqual(await compilePage({ ...page, references: true }), sync);
  const { references, links } = sync;
  assert.deepEqual(references.ids, ['intro', 'fnref-1', 'deep', 'footnote-label', 'fn-1']);
  assert.deepEqual(links, ['#intro', '/guide/setup#install', '#fn-1', '#deep', '#fnref-1']);
  assert.deepEqual(references.links, [
    { url: '#intro' },
    { url: './setup.md#install', line: 3, column: 5, offset: 13 },
    { url: '#fn-1' },
    { url: '#deep' },
    { url: '#fnref-1' },
  ]);
  assert.deepEqual(references.images, [{ src: './shot.png', line: 7, column: 1, offset: 59 }]);
});

test('a references option that is not a boolean is refused', () => {
  assert.throws(() => compilePageSync({ ...page, references: 'yes' }), (error) => error.code === 'BooleanExpected' && /CompileOptions\.references$/.test(error.message));
});
