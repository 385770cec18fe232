'use strict';

// --watch: edits, added and deleted pages are picked up, the pages that
// link to them are checked again, a syntax error is reported and the watch
// goes on, and Ctrl-C ends it cleanly. Every step waits for the output it
// expects (with a time limit), never for a fixed time.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { makeTree, start, writeFiles } = require('./helpers.js');

// The summary line that ends each round of changes.
const ROUND = /in [\d.]+ s; \d+ pages?: [^\n]*\n/;

async function step(watch, change, expected) {
  const from = watch.output().length;
  change();
  const text = await watch.waitFor((output) => expected.every((part) => output.includes(part)) && ROUND.test(output), { from });
  return text;
}

test('check --watch follows edits, added and deleted pages and survives a syntax error', async (t) => {
  const cwd = makeTree(t, {
    'docs/index.md': '# Home\n\n[a](./a.md) [b](./b.md#part)\n',
    'docs/a.md': '# A\n',
  });
  const watch = start(['check', 'docs', '--watch', '-j', '2'], { cwd });
  t.after(() => watch.child.kill('SIGKILL'));
  const first = await watch.waitFor((output) => output.includes('watching docs for changes'));
  assert.match(first, /^docs\/index\.md:3:13: error: no page has the route \/b \(link "\.\/b\.md#part"\)$/m);

  // An added page: the page linking to it is checked again.
  let text = await step(watch, () => writeFiles(cwd, { 'docs/b.md': '# B\n\n## Part\n' }), ['3 pages: no problems']);
  assert.doesNotMatch(text, /error: no page has the route \/b/);

  // An edit that removes the heading the link points at.
  text = await step(watch, () => writeFiles(cwd, { 'docs/b.md': '# B\n\n## Other\n' }),
    ['docs/index.md:3:13: error: /b has no heading with the id "part" (link "./b.md#part")', '3 pages: 1 error']);

  // A deleted page.
  text = await step(watch, () => fs.rmSync(path.join(cwd, 'docs/a.md')),
    ['docs/index.md:3:1: error: no page has the route /a (link "./a.md")', '2 pages: 2 errors']);

  // A syntax error is reported; the watch goes on and sees the fix.
  text = await step(watch, () => writeFiles(cwd, { 'docs/c.mdx': '# C\n\nText {oops\n' }), ['docs/c.mdx:3:']);
  assert.match(text, /^docs\/c\.mdx:3:\d+: error: /m);
  text = await step(watch, () => writeFiles(cwd, { 'docs/c.mdx': '# C\n\nText\n' }), ['3 pages: 2 errors']);

  watch.child.kill('SIGINT');
  const { status } = await watch.exited;
  assert.equal(status, 0);
  assert.match(watch.output(), /stopped watching\n$/);
});

test('build --watch rewrites, adds and removes modules and the manifest', async (t) => {
  const cwd = makeTree(t, { 'docs/index.md': '# Home\n', 'docs/guide/a.md': '# A\n\n![i](./i.png)\n', 'docs/guide/i.png': 'one' });
  const dist = path.join(cwd, 'dist');
  const watch = start(['build', 'docs', '--out', 'dist', '--watch', '-j', '2'], { cwd });
  t.after(() => watch.child.kill('SIGKILL'));
  await watch.waitFor((output) => output.includes('watching docs for changes'));
  const manifest = () => JSON.parse(fs.readFileSync(path.join(dist, 'manifest.json'), 'utf8')).pages.map((page) => page.title);
  assert.deepEqual(manifest(), ['A', 'Home']);
  assert.equal(fs.readFileSync(path.join(dist, 'guide/i.png'), 'utf8'), 'one');

  // A changed image is copied again.
  await step(watch, () => writeFiles(cwd, { 'docs/guide/i.png': 'two' }), ['compiled 1 page']);
  assert.equal(fs.readFileSync(path.join(dist, 'guide/i.png'), 'utf8'), 'two');

  await step(watch, () => writeFiles(cwd, { 'docs/guide/a.md': '# A again\n' }), ['compiled 1 page']);
  assert.match(fs.readFileSync(path.join(dist, 'guide/a.jsx'), 'utf8'), /A again/);

  await step(watch, () => writeFiles(cwd, { 'docs/guide/deep/b.md': '# B\n' }), ['compiled 1 page', '3 pages']);
  assert.ok(fs.existsSync(path.join(dist, 'guide/deep/b.jsx')));
  assert.deepEqual(manifest(), ['A again', 'B', 'Home']);

  await step(watch, () => fs.rmSync(path.join(cwd, 'docs/guide'), { recursive: true }), ['2 pages deleted']);
  assert.deepEqual(fs.readdirSync(dist).sort(), ['index.jsx', 'manifest.json']);
  assert.deepEqual(manifest(), ['Home']);

  // A page in the directory again: its output directory is made again.
  await step(watch, () => writeFiles(cwd, { 'docs/guide/c.md': '# C\n' }), ['compiled 1 page']);
  assert.match(fs.readFileSync(path.join(dist, 'guide/c.jsx'), 'utf8'), /"C"/);

  watch.child.kill('SIGINT');
  assert.equal((await watch.exited).status, 0);
});
