'use strict';

// The example site built with the Vite plugin for the browser and for the
// server, served on the loopback interface and opened in headless Chromium:
// every page hydrates without a console error or warning, and every link of
// its table of contents lands on the element with that id.

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { pathToFileURL } = require('node:url');

const repo = path.join(__dirname, '..', '..');
const app = path.join(__dirname, 'browser');
const out = path.join(repo, 'build', 'browser-test');
const mdx = require('tavelle-mdx/rollup');

// Chromium from a setting, or the one on PATH (Debian's package).
function chromiumPath() {
  if (process.env.TAVELLE_CHROMIUM) return process.env.TAVELLE_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('which', [name], { encoding: 'utf8' }).trim();
    } catch {
      // not this name
    }
  }
  throw new Error('no chromium on PATH: run scripts/setup.sh, or set TAVELLE_CHROMIUM');
}

function serve(dir) {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.png': 'image/png', '.css': 'text/css' };
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    const file = path.join(dir, path.normalize(name));
    if (!file.startsWith(dir + path.sep) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'content-type': types[path.extname(file)] ?? 'application/octet-stream' });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

let server;
let browser;
let site;

before(async () => {
  fs.rmSync(out, { recursive: true, force: true });
  const { build } = await import('vite');
  // Development builds of React: they are the ones that report markup the
  // browser would change, such as text inside a table row.
  const common = {
    configFile: false,
    root: app,
    mode: 'development',
    define: { 'process.env.NODE_ENV': JSON.stringify('development') },
    logLevel: 'silent',
    plugins: [mdx({ root: path.join(repo, 'examples') })],
  };
  const start = Date.now();
  await build({ ...common, build: { outDir: path.join(out, 'client'), minify: false, assetsInlineLimit: 0 } });
  const clientMs = Date.now() - start;
  await build({
    ...common,
    build: { ssr: path.join(app, 'server.jsx'), outDir: path.join(out, 'server'), minify: false, assetsInlineLimit: 0,
      rollupOptions: { output: { entryFileNames: '[name].mjs' } } },
  });
  site = { clientMs, serverMs: Date.now() - start - clientMs };
  const server_ = await import(pathToFileURL(path.join(out, 'server', 'server.mjs')).href);
  const template = fs.readFileSync(path.join(out, 'client', 'index.html'), 'utf8');
  for (const name of server_.names) {
    const html = template.replace('__PAGE__', name).replace('<!--app-->', server_.render(name));
    fs.writeFileSync(path.join(out, 'client', `${name}.html`), html);
  }
  site.names = server_.names;
  site.tocOf = server_.tocOf;
  server = await serve(path.join(out, 'client'));

  const { chromium } = require('playwright-core');
  browser = await chromium.launch({
    executablePath: chromiumPath(),
    // The sandbox cannot start as root; everyone else keeps it.
    chromiumSandbox: process.getuid?.() !== 0,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
});

after(async () => {
  await browser?.close();
  await new Promise((resolve) => (server ? server.close(resolve) : resolve()));
});

// Opens every page at `urlOf(name)` and checks its hydration and its table
// of contents.
async function checkPages(urlOf, names, tocOf) {
  for (const name of names) {
    const page = await browser.newPage();
    const problems = [];
    page.on('console', (m) => {
      if (m.type() === 'error' || m.type() === 'warning') problems.push(`${m.type()}: ${m.text()}`);
    });
    page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
    page.on('response', (r) => r.status() >= 400 && problems.push(`${r.status()}: ${r.url()}`));
    await page.goto(urlOf(name));
    const hydrated = await page
      .waitForSelector('html[data-hydrated="yes"]', { timeout: 15000 })
      .then(() => true, () => false);
    assert.deepEqual(problems, [], name);
    assert.ok(hydrated, `${name}: no hydration`);
    assert.ok(await page.$('main table, main h1'), name);

    const toc = tocOf(name);
    const links = await page.$$eval('nav.toc a', (as) => as.map((a) => a.getAttribute('href')));
    assert.deepEqual(links, toc.map((item) => `#${item.id}`), name);
    for (const item of toc) {
      await page.click(`nav.toc a[href="#${item.id}"]`);
      const target = await page.evaluate(() => document.querySelector(':target')?.id);
      assert.equal(target, item.id, `${name}: ${item.id}`);
    }
    await page.close();
  }
}

test('every example page hydrates cleanly and its table of contents lands on its headings', async (t) => {
  t.diagnostic(`vite client build: ${site.clientMs} ms, server build: ${site.serverMs} ms`);
  const base = `http://127.0.0.1:${server.address().port}`;
  await checkPages((name) => `${base}/${name}.html`, site.names, site.tocOf);
});

test('the same from the Vite dev server, rendered on request', async () => {
  const { createServer } = await import('vite');
  // Pages at /page/NAME: rendered by the server entry, hydrated by the
  // client entry, both through the dev server's module pipeline.
  const pages = {
    name: 'pages',
    configureServer(dev) {
      dev.middlewares.use(async (request, response, next) => {
        const match = /^\/page\/(\w+)$/.exec(request.url);
        if (!match) return next();
        try {
          const entry = await dev.ssrLoadModule('/server.jsx');
          const template = await dev.transformIndexHtml(request.url, fs.readFileSync(path.join(app, 'index.html'), 'utf8'));
          const html = template.replace('__PAGE__', match[1]).replace('<!--app-->', entry.render(match[1]));
          response.writeHead(200, { 'content-type': 'text/html' }).end(html);
        } catch (error) {
          next(error);
        }
      });
    },
  };
  const dev = await createServer({
    configFile: false,
    root: app,
    logLevel: 'silent',
    plugins: [mdx({ root: path.join(repo, 'examples') }), pages],
    server: { host: '127.0.0.1', port: 0, strictPort: false },
    // The dependency scan does not read the Markdown pages, so the imports
    // their compiled modules add would be found on the first request, and the
    // optimizer's rerun then answers that request with 504: bundle them first.
    optimizeDeps: {
      include: ['react', 'react/jsx-runtime', 'react/jsx-dev-runtime', 'react-dom/client', '@mdx-js/react'],
    },
  });
  await dev.listen();
  try {
    const base = dev.resolvedUrls.local[0].replace(/\/$/, '');
    const entry = await dev.ssrLoadModule('/server.jsx');
    await checkPages((name) => `${base}/page/${name}`, entry.names, entry.tocOf);
  } finally {
    await dev.close();
  }
});
