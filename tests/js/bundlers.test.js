'use strict';

// The bundler plugins, each in a real build of a small docs tree: the pages
// are bundled for the server, imported and rendered with react-dom/server,
// and a page with a syntax error must fail the build at its place.

const { test, before } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const React = require('react');
const { renderToStaticMarkup } = require('react-dom/server');

const repo = path.join(__dirname, '..', '..');
const site = path.join(__dirname, 'site');
const docs = path.join(site, 'docs');
// Bundles go below the repository, so that the packages they leave out
// (react, @mdx-js/react) resolve from its node_modules.
const out = path.join(repo, 'build', 'bundler-tests');
const external = ['react', 'react-dom', 'react/jsx-runtime', '@mdx-js/react'];

// Through the package's own exports, as users name them.
const esbuildPlugin = require('tavelle-mdx/esbuild');
const rollupPlugin = require('tavelle-mdx/rollup');
const webpackLoader = require.resolve('tavelle-mdx/webpack');

before(() => fs.rmSync(out, { recursive: true, force: true }));

async function timed(t, name, build) {
  const start = process.hrtime.bigint();
  try {
    return await build();
  } finally {
    t.diagnostic(`${name} build: ${Number((process.hrtime.bigint() - start) / 1000000n)} ms`);
  }
}

// Each bundler: `bundle(entry, dir)` builds `entry` for the server into
// `dir` and gives the path of the module to load and the texts of the
// build's warnings; a failed build throws.
const bundlers = {
  async esbuild(entry, dir) {
    const esbuild = require('esbuild');
    const result = await esbuild.build({
      entryPoints: [entry],
      outdir: dir,
      bundle: true,
      format: 'esm',
      platform: 'node',
      outExtension: { '.js': '.mjs' },
      jsx: 'automatic',
      loader: { '.png': 'file' },
      external,
      logLevel: 'silent',
      plugins: [esbuildPlugin({ root: docs })],
    });
    const warnings = result.warnings.map((w) => `${w.location.file}:${w.location.line}:${w.location.column}: ${w.text}`);
    return { file: path.join(dir, path.basename(entry, '.jsx') + '.mjs'), warnings };
  },
  async vite(entry, dir) {
    const { build } = await import('vite');
    const warnings = [];
    await build({
      configFile: false,
      root: site,
      logLevel: 'silent',
      plugins: [rollupPlugin({ root: docs })],
      ssr: { external, noExternal: [] },
      build: { ssr: entry, outDir: dir, emptyOutDir: true, minify: false, ssrEmitAssets: true, assetsInlineLimit: 0,
        rollupOptions: { output: { entryFileNames: '[name].mjs' }, onwarn: (w) => warnings.push(warningText(w)) } },
    });
    return { file: path.join(dir, path.basename(entry, '.jsx') + '.mjs'), warnings };
  },
  async rollup(entry, dir) {
    const { rollup } = await import('rollup');
    // Rollup has no asset handling of its own: a small stand-in for an
    // asset plugin copies the image and exports its URL.
    const images = {
      name: 'images',
      load(id) {
        if (!id.endsWith('.png')) return null;
        const ref = this.emitFile({ type: 'asset', name: path.basename(id), source: fs.readFileSync(id) });
        return `export default import.meta.ROLLUP_FILE_URL_${ref};`;
      },
    };
    const warnings = [];
    const bundle = await rollup({
      input: entry,
      external,
      plugins: [rollupPlugin({ root: docs }), images],
      onwarn: (w) => warnings.push(warningText(w)),
    });
    try {
      await bundle.write({ dir, format: 'es', entryFileNames: '[name].mjs' });
    } finally {
      await bundle.close();
    }
    return { file: path.join(dir, path.basename(entry, '.jsx') + '.mjs'), warnings };
  },
  async webpack(entry, dir) {
    const webpack = require('webpack');
    const jsx = { loader: 'esbuild-loader', options: { loader: 'jsx', jsx: 'automatic' } };
    const config = {
      mode: 'production',
      devtool: false,
      cache: false,
      context: site,
      entry,
      target: 'node',
      output: { path: dir, filename: 'main.js', library: { type: 'commonjs2' }, publicPath: '/assets/' },
      externals: ['react', 'react-dom', 'react/jsx-runtime'],
      optimization: { minimize: false },
      module: {
        rules: [
          { test: /\.jsx$/, use: [jsx] },
          { test: /\.mdx?$/, use: [jsx, { loader: webpackLoader, options: { root: docs } }] },
          { test: /\.png$/, type: 'asset/resource' },
        ],
      },
    };
    const stats = await new Promise((resolve, reject) =>
      webpack(config, (error, result) => (error ? reject(error) : resolve(result))),
    );
    if (stats.hasErrors()) throw new Error(stats.toString({ all: false, errors: true, colors: false }));
    return { file: path.join(dir, 'main.js'), warnings: stats.compilation.warnings.map((w) => w.message) };
  },
};

function warningText(w) {
  return w.loc ? `${w.loc.file}:${w.loc.line}:${w.loc.column}: ${w.message}` : w.message;
}

async function load(file) {
  return file.endsWith('.js') ? require(file) : import(pathToFileURL(file).href);
}

function render(Page) {
  return renderToStaticMarkup(React.createElement(Page));
}

// What the bundler's error says, whatever its form.
function errorText(error) {
  const parts = [error.message];
  for (const e of error.errors ?? []) {
    parts.push(e.text, e.location && `${e.location.file}:${e.location.line}:${e.location.column}`);
  }
  if (error.loc) parts.push(`${error.loc.file}:${error.loc.line}:${error.loc.column}`);
  return parts.filter(Boolean).join('\n');
}

for (const [name, bundle] of Object.entries(bundlers)) {
  test(`${name}: the pages bundle, render and carry their exports`, async (t) => {
    const dir = path.join(out, name);
    const { file, warnings } = await timed(t, name, () => bundle(path.join(site, 'server.jsx'), dir));
    const { pages } = await load(file);

    // The link that climbs out of the docs tree is the build's one warning,
    // placed at the link (line 9, column 43 counted from 1).
    assert.equal(warnings.length, 1, warnings.join('\n'));
    assert.match(warnings[0], /The link is invalid: \.\.\/\.\.\/outside\.md because the target path is out of the root dir/);
    assert.match(warnings[0], /intro\.mdx:9:(42|43)\b/);

    const index = render(pages.index.default);
    assert.match(index, /<h1 id="welcome">Welcome<a class="header-anchor" aria-hidden="true" href="#welcome">#<\/a><\/h1>/);
    assert.match(index, /<a href="\/guide\/intro#usage">guide<\/a>/);
    assert.match(index, /<a href="\/guide\/own">/);
    assert.match(index, /<table><thead><tr><th[^>]*>Feature<\/th>/);
    assert.match(index, /<div class="tavelle-directive tip"><div class="tavelle-directive-title">Before you start<\/div><div class="tavelle-directive-content"><p>Node\.js 18 or later\.\s*<\/p><\/div><\/div>/);
    // The image is the bundler's: a file it wrote, under the URL it chose.
    const src = /<img src="([^"]+)" alt="Logo"\/>/.exec(index)?.[1];
    assert.ok(src && src !== './logo.png', index);
    assert.ok(fs.existsSync(path.join(dir, path.basename(src))) || fs.existsSync(path.join(dir, 'assets', path.basename(src))), src);

    assert.deepEqual(pages.index.frontmatter, { title: 'Front page', order: 1 });
    assert.equal(pages.index.title, 'Welcome');
    assert.deepEqual(pages.index.toc, [{ text: 'Features', id: 'features', depth: 2 }]);

    const intro = render(pages.intro.default);
    assert.match(intro, /<aside class="note note-info">Pages use <strong>components<\/strong>\.<\/aside>/);
    assert.match(intro, /<a href="\/index">front page<\/a>/);
    assert.match(intro, /Two plus two is 4/);
    assert.deepEqual(pages.intro.toc, [{ text: 'Usage', id: 'usage', depth: 2 }]);

    // A page that exports one of the names keeps its own; the others are added.
    assert.deepEqual(pages.own.frontmatter, { title: 'Set by the page' });
    assert.equal(pages.own.title, 'Own exports');
    assert.match(render(pages.own.default), /<h1 id="own-exports">/);
  });

  test(`${name}: a page with a syntax error fails the build at its place`, async (t) => {
    const dir = path.join(out, `${name}-broken`);
    const error = await timed(t, `${name} failing`, () => bundle(path.join(site, 'broken.jsx'), dir)).then(
      () => assert.fail('the build succeeded'),
      (e) => e,
    );
    const text = errorText(error);
    assert.match(text, /Unexpected character `d` \(U\+0064\) before attribute value/, text);
    // Line 5, column 8 counted from 1 (7 where the bundler counts from 0).
    assert.match(text, /broken[/\\]bad\.mdx:5:[78]\b/, text);
  });
}

// Vite's dev server runs plugins module by module, not as a bundle: the
// pages load through it, and a broken page is an error at its place.
test('vite dev server: the pages load, and a syntax error is placed', async (t) => {
  const { createServer } = await import('vite');
  const start = Date.now();
  const server = await createServer({
    configFile: false,
    root: site,
    logLevel: 'silent',
    plugins: [rollupPlugin({ root: docs })],
    server: { middlewareMode: true, hmr: false, ws: false },
    appType: 'custom',
  });
  try {
    const { pages } = await server.ssrLoadModule('/server.jsx');
    t.diagnostic(`vite dev server load: ${Date.now() - start} ms`);
    assert.match(render(pages.intro.default), /<aside class="note note-info">Pages use <strong>components<\/strong>\.<\/aside>/);
    assert.equal(pages.own.title, 'Own exports');
    const client = await server.transformRequest('/docs/index.md');
    assert.doesNotMatch(client.code, /<_components\./);
    const error = await server.ssrLoadModule('/broken.jsx').then(() => assert.fail('it loaded'), (e) => e);
    assert.match(errorText(error), /Unexpected character `d`/);
    assert.match(errorText(error), /broken[/\\]bad\.mdx:5:[78]\b/);
  } finally {
    await server.close();
  }
});
