'use strict';

// `build` over a real temporary tree: one module per page at its route, a
// manifest, modules a bundler accepts, and files left alone when their
// content would not change.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const esbuild = require('esbuild');
const { makeTree, run, writeFiles } = require('./helpers.js');
const { FILES, FAULTS, PNG } = require('./fixture.js');

const MODULES = ['guide/components.jsx', 'guide/index.jsx', 'guide/install.jsx', 'index.jsx'];

function outputFiles(dir) {
  const files = [];
  const walk = (abs, rel) => {
    for (const entry of fs.readdirSync(abs, { withFileTypes: true })) {
      const childRel = rel ? `${rel}/${entry.name}` : entry.name;
      if (entry.isDirectory()) walk(path.join(abs, entry.name), childRel);
      else files.push(childRel);
    }
  };
  walk(dir, '');
  return files.sort();
}

function mtimes(dir) {
  return Object.fromEntries(outputFiles(dir).map((file) => [file, fs.statSync(path.join(dir, file)).mtimeMs]));
}

test('build writes one module per page at its route and a manifest', (t) => {
  const cwd = makeTree(t, FILES);
  const result = run(['build', 'docs', '--out', 'dist', '-j', '2'], { cwd });
  assert.equal(result.status, 0, result.stderr);
  assert.equal(result.stdout, '');
  // The checks across pages run too, as warnings.
  const lines = result.stderr.trim().split('\n');
  assert.deepEqual(lines.slice(0, -1), FAULTS.map((line) => line.replace(': error: ', ': warning: ')));
  assert.match(lines.at(-1), /^built 4 pages in .* into dist \(4 written, 0 unchanged\): 6 warnings$/);

  const dist = path.join(cwd, 'dist');
  // The local images the modules import are copied beside them.
  assert.deepEqual(outputFiles(dist), [...MODULES, 'guide/shot.png', 'manifest.json'].sort());
  assert.deepEqual(fs.readFileSync(path.join(dist, 'guide/shot.png')), PNG);
  const manifest = JSON.parse(fs.readFileSync(path.join(dist, 'manifest.json'), 'utf8'));
  assert.deepEqual(manifest.pages.map(({ source, route, module, title }) => [source, route, module, title]), [
    ['guide/components.mdx', '/guide/components', 'guide/components.jsx', 'Components'],
    ['guide/index.md', '/guide/', 'guide/index.jsx', 'Guide'],
    ['guide/install.md', '/guide/install', 'guide/install.jsx', 'Installation'],
    ['index.md', '/', 'index.jsx', 'Welcome'],
  ]);
  const home = manifest.pages[3];
  assert.deepEqual(home.frontmatter, { title: 'Home', tags: ['a', 'b'] });
  assert.deepEqual(home.links.slice(1, 5), ['/guide/', '/guide/install#requirements', '/nowhere', '/guide/install#nope']);
  assert.deepEqual(manifest.pages[2].toc, [{ text: 'Requirements', id: 'requirements', depth: 2 }]);
  assert.deepEqual(manifest.pages[2].languages, []);
  assert.deepEqual(manifest.pages[2].assets, ['guide/shot.png']);

  for (const module of MODULES) {
    const code = fs.readFileSync(path.join(dist, module), 'utf8');
    assert.match(code, /export default MDXContent/);
    assert.doesNotThrow(() => esbuild.transformSync(code, { loader: 'jsx', format: 'esm' }), module);
  }
});

test('a second build rewrites only what changed and removes what is gone', (t) => {
  const cwd = makeTree(t, FILES);
  const dist = path.join(cwd, 'dist');
  assert.equal(run(['build', 'docs', '--out', 'dist'], { cwd }).status, 0);
  const first = mtimes(dist);

  const again = run(['build', 'docs', '--out', 'dist'], { cwd });
  assert.match(again.stderr, /\(0 written, 4 unchanged\)/);
  assert.deepEqual(mtimes(dist), first);

  // The page no longer shows the image: it goes with the deleted page.
  writeFiles(cwd, { 'docs/guide/install.md': '# Installation\n\nNew text.\n' });
  fs.rmSync(path.join(cwd, 'docs/guide/components.mdx'));
  const changed = run(['build', 'docs', '--out', 'dist'], { cwd });
  assert.match(changed.stderr, /built 3 pages .*\(1 written, 2 unchanged, 2 removed\)/);
  const after = mtimes(dist);
  assert.deepEqual(Object.keys(after), ['guide/index.jsx', 'guide/install.jsx', 'index.jsx', 'manifest.json']);
  assert.notEqual(after['guide/install.jsx'], first['guide/install.jsx']);
  assert.equal(after['index.jsx'], first['index.jsx']);
  assert.equal(after['guide/index.jsx'], first['guide/index.jsx']);
  const manifest = JSON.parse(fs.readFileSync(path.join(dist, 'manifest.json'), 'utf8'));
  assert.deepEqual(manifest.pages.map((page) => page.source), ['guide/index.md', 'guide/install.md', 'index.md']);
});

test('one job and several give the same files and the same report', (t) => {
  const cwd = makeTree(t, FILES);
  const one = run(['build', 'docs', '--out', 'one', '-j', '1'], { cwd });
  const four = run(['build', 'docs', '--out', 'four', '-j', '4'], { cwd });
  const report = (text) => text.replace(/ in .* into \w+/, '');
  assert.equal(report(one.stderr), report(four.stderr));
  for (const file of [...MODULES, 'manifest.json']) {
    assert.equal(fs.readFileSync(path.join(cwd, 'one', file), 'utf8'), fs.readFileSync(path.join(cwd, 'four', file), 'utf8'), file);
  }
});

test('--strict makes the problems across pages errors', (t) => {
  const cwd = makeTree(t, FILES);
  const result = run(['build', 'docs', '--out', 'dist', '--strict'], { cwd });
  assert.equal(result.status, 1);
  assert.deepEqual(result.stderr.trim().split('\n').slice(0, -1), FAULTS);
});

test('pages that would make the same module: the first is built, the other reported', (t) => {
  const cwd = makeTree(t, { 'docs/a.md': '# A from md\n', 'docs/a.mdx': '# A from mdx\n', 'docs/b.md': '[a](./a.md)\n' });
  const result = run(['build', 'docs', '--out', 'dist'], { cwd });
  assert.equal(result.status, 0, result.stderr);
  assert.match(result.stderr, /^docs\/a\.mdx: warning: the page docs\/a\.md has the same route \/a; only that page is built$/m);
  const manifest = JSON.parse(fs.readFileSync(path.join(cwd, 'dist/manifest.json'), 'utf8'));
  assert.deepEqual(manifest.pages.map((page) => [page.source, page.title]), [['a.md', 'A from md'], ['b.md', '']]);
});

test('--root: routes and links are taken from the root, modules from the tree', (t) => {
  const cwd = makeTree(t, {
    'site/docs/guide/a.md': '# A\n\n[b](./b.md) [home](/index.md) [up](../../other.md)\n',
    'site/docs/guide/b.md': '# B\n',
    'site/index.md': '# Home\n',
  });
  const result = run(['build', 'site/docs', '--root', 'site', '--out', 'dist'], { cwd });
  const manifest = JSON.parse(fs.readFileSync(path.join(cwd, 'dist/manifest.json'), 'utf8'));
  assert.deepEqual(manifest.pages.map((page) => [page.module, page.route]), [
    ['guide/a.jsx', '/docs/guide/a'],
    ['guide/b.jsx', '/docs/guide/b'],
  ]);
  // /index is a page of the root, though outside the tree built.
  assert.deepEqual(result.stderr.trim().split('\n').filter((line) => line.includes(': warning: ')), [
    'site/docs/guide/a.md:3:31: warning: no page has the route /other (link "../../other.md")',
  ]);
});

test('an image outside the tree is neither copied nor written outside the output', (t) => {
  const cwd = makeTree(t, {
    'site/docs/a.md': '# A\n\n![up](../../secret.png) ![side](../other/b.png)\n',
    'site/other/b.png': PNG,
    'secret.png': PNG,
  });
  const result = run(['build', 'site/docs', '--root', 'site', '--out', 'dist'], { cwd });
  assert.equal(result.status, 0, result.stderr);
  assert.deepEqual(result.stderr.trim().split('\n').slice(0, -1), [
    'site/docs/a.md:3:1: warning: the image ../../secret.png lies outside the tree and is not copied to the output',
    'site/docs/a.md:3:25: warning: the image ../other/b.png lies outside the tree and is not copied to the output',
  ]);
  assert.deepEqual(outputFiles(path.join(cwd, 'dist')), ['a.jsx', 'manifest.json']);
  assert.deepEqual(fs.readdirSync(cwd).sort(), ['dist', 'secret.png', 'site']);
});

test('a page that cannot be compiled keeps its module and entry of the last build', (t) => {
  for (const jobs of ['1', '2']) {
    const cwd = makeTree(t, { 'docs/a.md': '# A\n', 'docs/b.md': '# B\n' });
    assert.equal(run(['build', 'docs', '--out', 'dist', '-j', jobs], { cwd }).status, 0);
    const module = fs.readFileSync(path.join(cwd, 'dist/a.jsx'), 'utf8');
    writeFiles(cwd, { 'docs/a.md': '---\ntitle: x\nbad: [\n---\n# A\n' });
    const result = run(['build', 'docs', '--out', 'dist', '-j', jobs], { cwd });
    assert.equal(result.status, 1, jobs);
    assert.match(result.stderr, /^docs\/a\.md:4:1: error: /m, jobs);
    assert.equal(fs.readFileSync(path.join(cwd, 'dist/a.jsx'), 'utf8'), module, jobs);
    const manifest = JSON.parse(fs.readFileSync(path.join(cwd, 'dist/manifest.json'), 'utf8'));
    assert.deepEqual(manifest.pages.map((page) => page.title), ['A', 'B'], jobs);
  }
});
