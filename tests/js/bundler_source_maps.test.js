'use strict';

// Source maps through each bundler plugin: a page whose expression throws
// while it renders is bundled with source maps, rendered with
// react-dom/server under `node --enable-source-maps`, and the error's stack
// must name the page and the line of the expression.

const { test, before } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { SourceMap } = require('node:module');

const repo = path.join(__dirname, '..', '..');
const site = path.join(__dirname, 'source_maps');
const entry = path.join(site, 'entry.jsx');
// Bundles go below the repository, so that the packages they leave out
// resolve from its node_modules.
const out = path.join(repo, 'build', 'bundler-source-maps');
const external = ['react', 'react-dom', 'react/jsx-runtime', '@mdx-js/react'];
// Vite's cache of its own: the dev server here must not rewrite the
// optimized dependencies of the other tests' dev servers meanwhile.
const cacheDir = path.join(out, 'vite-cache');

const esbuildPlugin = require('tavelle-mdx/esbuild');
const rollupPlugin = require('tavelle-mdx/rollup');
const webpackLoader = require.resolve('tavelle-mdx/webpack');

// Where the page's expression throws: `new Error` on line 7 of throws.mdx,
// column 26 counted from 1 in UTF-16 code units ("Then 😀: {(() => { throw "
// is 25 units, 27 bytes).
const thrown = /throws\.mdx:7:26\)?$/;

before(() => fs.rmSync(out, { recursive: true, force: true }));

// Each bundler builds the entry for Node with source maps into `dir` and
// gives the module to load.
const bundlers = {
  async esbuild(dir) {
    await require('esbuild').build({
      entryPoints: [entry],
      outdir: dir,
      bundle: true,
      format: 'esm',
      platform: 'node',
      outExtension: { '.js': '.mjs' },
      jsx: 'automatic',
      sourcemap: true,
      external,
      logLevel: 'silent',
      plugins: [esbuildPlugin()],
    });
    return path.join(dir, 'entry.mjs');
  },
  async rollup(dir) {
    const { rollup } = await import('rollup');
    const bundle = await rollup({ input: entry, external, plugins: [rollupPlugin()], onwarn() {} });
    try {
      await bundle.write({ dir, format: 'es', entryFileNames: '[name].mjs', sourcemap: true });
    } finally {
      await bundle.close();
    }
    return path.join(dir, 'entry.mjs');
  },
  async vite(dir) {
    const { build } = await import('vite');
    await build({
      configFile: false,
      root: site,
      cacheDir,
      logLevel: 'silent',
      plugins: [rollupPlugin()],
      ssr: { external, noExternal: [] },
      build: { ssr: entry, outDir: dir, emptyOutDir: true, minify: false, sourcemap: true,
        rollupOptions: { output: { entryFileNames: '[name].mjs' } } },
    });
    return path.join(dir, 'entry.mjs');
  },
  // esbuild-loader reads its input's map from the code only; the loader
  // puts it there when esbuild-loader runs next.
  webpack(dir) {
    return webpackBuild(dir, { loader: 'esbuild-loader', options: { loader: 'jsx', jsx: 'automatic' } });
  },
  // Other JSX loaders take the map handed on beside the code.
  'webpack, map handed on'(dir) {
    return webpackBuild(dir, { loader: path.join(site, 'jsx-loader.js') });
  },
};

async function webpackBuild(dir, jsx) {
  const webpack = require('webpack');
  const stats = await new Promise((resolve, reject) =>
    webpack({
      mode: 'development',
      devtool: 'source-map',
      cache: false,
      context: site,
      entry,
      target: 'node',
      output: { path: dir, filename: 'main.js', library: { type: 'commonjs2' } },
      externals: external,
      module: { rules: [{ test: /\.mdx$/, use: [jsx, { loader: webpackLoader }] }] },
    }, (error, result) => (error ? reject(error) : resolve(result))),
  );
  if (stats.hasErrors()) throw new Error(stats.toString({ all: false, errors: true, colors: false }));
  return path.join(dir, 'main.js');
}

// Renders the bundle's page in a new Node with source maps on; gives the
// stack of the error the page threw.
function renderedStack(file) {
  const script = `
    const { createElement } = require('react');
    const { renderToString } = require('react-dom/server');
    import(require('node:url').pathToFileURL(process.argv[1]).href).then((module) => {
      const Page = module.default.default ?? module.default;
      try {
        renderToString(createElement(Page));
        console.log('rendered without an error');
      } catch (error) {
        console.log(error.stack);
      }
    });`;
  const run = spawnSync(process.execPath, ['--enable-source-maps', '-e', script, file], {
    cwd: repo,
    encoding: 'utf8',
  });
  assert.equal(run.status, 0, run.stderr);
  return run.stdout;
}

for (const [name, bundle] of Object.entries(bundlers)) {
  test(`${name}: an error thrown by a page's expression is placed on its line of the page`, async (t) => {
    const file = await bundle(path.join(out, name.replace(/\W+/g, '-')));
    const stack = renderedStack(file);
    t.diagnostic(stack.split('\n')[1].trim());
    assert.match(stack, /^Error: thrown from the page\n/, stack);
    // The first frame is the page's expression.
    assert.match(stack.split('\n')[1], thrown, stack);
  });
}

// The dev server lowers each page with Vite's own JSX transform: handed the
// page's map, it gives back a map of the lowered module to the page, for
// the server's stacks and the browser's debugger.
test('vite dev server: the lowered page maps back to it', async () => {
  const { createServer } = await import('vite');
  const server = await createServer({
    configFile: false,
    root: site,
    cacheDir,
    logLevel: 'silent',
    plugins: [rollupPlugin()],
    server: { middlewareMode: true, hmr: false, ws: false },
    appType: 'custom',
  });
  try {
    const client = await server.transformRequest('/throws.mdx');
    const lines = client.code.split('\n');
    const line = lines.findIndex((text) => text.includes('throw new Error'));
    assert.notEqual(line, -1, client.code);
    const found = new SourceMap(client.map).findEntry(line, lines[line].indexOf('new Error'));
    assert.equal(path.resolve(site, found.originalSource), path.join(site, 'throws.mdx'));
    assert.deepEqual([found.originalLine + 1, found.originalColumn], [7, 25]);

    const { default: Page } = await server.ssrLoadModule('/entry.jsx');
    const React = require('react');
    const { renderToString } = require('react-dom/server');
    const error = (() => {
      try {
        renderToString(React.createElement(Page));
      } catch (e) {
        return e;
      }
      return assert.fail('rendered without an error');
    })();
    server.ssrFixStacktrace(error);
    assert.match(error.stack.split('\n')[1], thrown, error.stack);
  } finally {
    await server.close();
  }
});
