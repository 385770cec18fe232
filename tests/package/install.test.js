'use strict';

// Packs both tarballs with the release script, then installs them into fresh
// apps the way users do (npm's default layout, no network: the one
// dependency comes from a local stand-in registry) and uses the package from
// CommonJS and from an ES module: the prebuilt with and without install
// scripts, and the source build when no prebuilt package is there.

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync, spawnSync } = require('node:child_process');
const platforms = require('../../lib/platform.js');
const { startRegistry, runNpm } = require('./local_registry.js');

const repoRoot = path.join(__dirname, '..', '..');
const manifest = JSON.parse(fs.readFileSync(path.join(repoRoot, 'package.json'), 'utf8'));
const platform = platforms.currentPlatform();
const platformPackage = platforms.packageName(platform);
const skip = platforms.PREBUILT_PLATFORMS.includes(platform) ? false : `no prebuilt package for ${platform}`;

// What a prebuilt module may need from the system: glibc's own libraries.
const GLIBC_LIBRARIES = ['libc.so.6', 'libm.so.6', 'libpthread.so.0', 'libdl.so.2', 'librt.so.1', 'ld-linux-x86-64.so.2'];

let tmp;
let registry;
let mainTarball;
let platformTarball;

// The environment of the installs and of the apps: none of the caller's npm
// settings or module overrides.
const env = Object.fromEntries(
  Object.entries(process.env).filter(([key]) => !/^npm_/i.test(key) && key !== 'TAVELLE_MDX_ADDON'),
);

before(async () => {
  if (skip) return;
  tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'tavelle-mdx-install-'));
  const dist = path.join(tmp, 'dist');
  execFileSync(process.execPath, [path.join(repoRoot, 'scripts', 'package.js'), '--out', dist], {
    stdio: ['ignore', 'ignore', 'inherit'],
  });
  mainTarball = path.join(dist, `${manifest.name}-${manifest.version}.tgz`);
  platformTarball = path.join(dist, `${platformPackage}-${manifest.version}.tgz`);
  fs.writeFileSync(path.join(tmp, 'npmrc'), '');
  registry = await startRegistry(tmp);
});

after(async () => {
  if (registry) await registry.close();
  if (tmp) fs.rmSync(tmp, { recursive: true, force: true });
});

function unpack(tarball) {
  const dir = fs.mkdtempSync(path.join(tmp, 'unpacked-'));
  execFileSync('tar', ['-xzf', tarball, '-C', dir]);
  return path.join(dir, 'package');
}

function filesIn(dir, prefix = '') {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const name = prefix + entry.name;
    return entry.isDirectory() ? filesIn(path.join(dir, entry.name), `${name}/`) : [name];
  });
}

// Every file a manifest field points at: main, types, bin and the exports map.
function namedFiles(pkg) {
  const targets = [pkg.main, pkg.types, ...Object.values(pkg.bin || {})];
  const walk = (value) => {
    if (typeof value === 'string') targets.push(value);
    else if (value && typeof value === 'object') Object.values(value).forEach(walk);
  };
  walk(pkg.exports);
  return targets.filter(Boolean).map((file) => path.posix.normalize(file));
}

function dynamicSection(file) {
  const lines = execFileSync('readelf', ['-d', '-W', file], { encoding: 'utf8' }).split('\n');
  const values = (tag) =>
    lines.filter((line) => line.includes(`(${tag})`)).map((line) => /\[(.*)\]/.exec(line)[1]);
  return { needed: values('NEEDED'), runpath: values('RUNPATH'), rpath: values('RPATH') };
}

async function install(name, args) {
  const app = path.join(tmp, name);
  fs.mkdirSync(app);
  fs.writeFileSync(path.join(app, 'package.json'), JSON.stringify({ name, version: '1.0.0', private: true }));
  const run = await runNpm(
    ['install', '--registry', registry.url, '--cache', path.join(tmp, 'npm-cache'), '--userconfig',
      path.join(tmp, 'npmrc'), '--no-audit', '--no-fund', '--no-update-notifier', ...args],
    { cwd: app, env },
  );
  assert.equal(run.status, 0, run.output);
  return { app, seconds: run.seconds };
}

const mdPage = { value: '# Hello\n\nSee [the guide](./guide.md).\n', filepath: 'docs/hello.md', development: false, root: 'docs' };
const mdxPage = {
  value: 'import {Note} from "./note.js"\n\n# Components\n\n<Note kind="tip">Hi</Note>\n',
  filepath: 'docs/components.mdx',
  development: false,
  root: 'docs',
};

// Compiles a Markdown and an MDX page through require and through import,
// and reports which native files the process mapped.
function useFromBothModuleSystems(app) {
  const report = `
    const maps = require('node:fs').readFileSync('/proc/self/maps', 'utf8').split('\\n')
      .map((line) => line.split(/\\s+/)[5]).filter((file) => /tavelle_mdx\\.node|libmimalloc/.test(file || ''));
    process.stdout.write(JSON.stringify({ md, mdx, same, maps: [...new Set(maps)].sort() }));`;
  const scripts = {
    'use.cjs': `
      const tavelle = require('tavelle-mdx');
      const md = tavelle.compileSync(${JSON.stringify(mdPage)});
      tavelle.compile(${JSON.stringify(mdxPage)}).then((mdx) => {
        const same = typeof tavelle.compile === 'function';
        ${report}
      });`,
    'use.mjs': `
      import { createRequire } from 'node:module';
      import tavelle, { compile, compileSync } from 'tavelle-mdx';
      import * as namespace from 'tavelle-mdx';
      const md = compileSync(${JSON.stringify(mdPage)});
      const mdx = await compile(${JSON.stringify(mdxPage)});
      const require = createRequire(import.meta.url);
      const required = require('tavelle-mdx');
      const named = Object.keys(namespace).filter((name) => name !== 'default');
      const same = tavelle === required &&
        named.length === Object.keys(required).length && named.every((name) => namespace[name] === required[name]);
      ${report}`,
  };
  const results = {};
  for (const [file, source] of Object.entries(scripts)) {
    fs.writeFileSync(path.join(app, file), source);
    const run = spawnSync(process.execPath, [file], { cwd: app, env, encoding: 'utf8' });
    assert.equal(run.status, 0, `${file}: ${run.stderr}`);
    results[file] = JSON.parse(run.stdout);
  }
  const cjs = results['use.cjs'];
  const esm = results['use.mjs'];
  assert.equal(cjs.md.title, 'Hello');
  assert.match(cjs.md.html, /<h1[^>]*>.*Hello/);
  assert.deepEqual(cjs.md.links, ['#hello', '/guide']);
  assert.match(cjs.mdx.code, /^import \{Note\} from "\.\/note\.js";$/m);
  assert.match(cjs.mdx.code, /<Note kind="tip">/);
  assert.match(cjs.mdx.code, /^export default MDXContent;$/m);
  assert.equal(cjs.mdx.title, 'Components');
  assert.ok(esm.same, 'import gives every function of require, named and as the default export');
  assert.deepEqual({ md: esm.md, mdx: esm.mdx }, { md: cjs.md, mdx: cjs.mdx });
  assert.deepEqual(esm.maps, cjs.maps);
  return cjs.maps;
}

// The command and the bundler plugins of the installed package: every
// runtime file they need came along.
function useCommandAndPlugins(app) {
  fs.mkdirSync(path.join(app, 'docs'));
  fs.writeFileSync(path.join(app, 'docs', 'index.md'), '# Home\n\n## Start\n\nSee [start](#start).\n');
  const check = spawnSync(path.join(app, 'node_modules', '.bin', 'tavelle-mdx'), ['check', 'docs', '-j', '2'], {
    cwd: app, env, encoding: 'utf8',
  });
  assert.equal(check.status, 0, check.stdout + check.stderr);
  assert.match(check.stdout + check.stderr, /checked 1 page/);
  const plugins = spawnSync(process.execPath, ['-e', `
    for (const name of ['esbuild', 'rollup', 'webpack']) {
      if (typeof require('tavelle-mdx/' + name) !== 'function') throw new Error(name + ' is not a function');
    }`], { cwd: app, env, encoding: 'utf8' });
  assert.equal(plugins.status, 0, plugins.stderr);
}

test('the main tarball holds what a user needs and nothing that only works in a clone', { skip }, () => {
  const dir = unpack(mainTarball);
  const files = filesIn(dir);
  const pkg = JSON.parse(fs.readFileSync(path.join(dir, 'package.json'), 'utf8'));
  const required = ['package.json', 'README.md', 'LICENSE', 'index.js', 'index.mjs', 'index.d.ts', 'lib/platform.js', 'scripts/install.js',
    'CMakeLists.txt', 'cmake/addon.cmake', 'src/binding/module.cc', ...namedFiles(pkg)];
  for (const file of required) assert.ok(files.includes(file), `${file} is missing from the tarball`);
  const cloneOnly = files.filter((file) =>
    /^(tests|bench|tools|examples|build[^/]*|dist|node_modules|\.ci)\//.test(file) ||
    (file.startsWith('scripts/') && file !== 'scripts/install.js') ||
    file === 'package-lock.json');
  assert.deepEqual(cloneOnly, []);

  assert.deepEqual(pkg.exports['.'], { types: './index.d.ts', import: './index.mjs', require: './index.js' });
  assert.deepEqual(pkg.scripts, { install: 'node scripts/install.js' });
  assert.equal(pkg.devDependencies, undefined);
  assert.deepEqual(pkg.dependencies, manifest.dependencies);
  assert.deepEqual(
    pkg.optionalDependencies,
    Object.fromEntries(platforms.PREBUILT_PLATFORMS.map((p) => [platforms.packageName(p), manifest.version])),
  );
});

test('the prebuilt module needs only glibc and the mimalloc that ships beside it', { skip }, () => {
  const dir = unpack(platformTarball);
  const pkg = JSON.parse(fs.readFileSync(path.join(dir, 'package.json'), 'utf8'));
  assert.deepEqual(
    { name: pkg.name, version: pkg.version, main: pkg.main, os: pkg.os, cpu: pkg.cpu, libc: pkg.libc },
    { name: platformPackage, version: manifest.version, main: 'tavelle_mdx.node', os: ['linux'], cpu: ['x64'], libc: ['glibc'] },
  );
  assert.deepEqual(filesIn(dir).sort(),
    ['LICENSE', 'README.md', 'THIRD-PARTY-NOTICES', 'libmimalloc.so.2', 'package.json', 'tavelle_mdx.node']);

  const module = dynamicSection(path.join(dir, 'tavelle_mdx.node'));
  assert.deepEqual(module.needed.filter((name) => !GLIBC_LIBRARIES.includes(name)), ['libmimalloc.so.2']);
  assert.deepEqual(module.runpath, ['$ORIGIN']);
  assert.deepEqual(module.rpath, []);
  const mimalloc = dynamicSection(path.join(dir, 'libmimalloc.so.2'));
  assert.deepEqual(mimalloc.needed.filter((name) => !GLIBC_LIBRARIES.includes(name)), []);

  // ICU, libfyaml and the C++ runtime stay inside: the module exports its
  // registration entry and nothing else.
  const exported = execFileSync('nm', ['-D', '--defined-only', path.join(dir, 'tavelle_mdx.node')], { encoding: 'utf8' })
    .split('\n').filter(Boolean).map((line) => line.split(' ').pop());
  assert.deepEqual(exported, ['napi_register_module_v1']);
});

let prebuiltApp;

for (const scripts of [[], ['--ignore-scripts']]) {
  const how = scripts.length ? ` ${scripts.join(' ')}` : '';
  test(`npm install${how} of the two tarballs uses the prebuilt module, compiling nothing`, { skip }, async (t) => {
    const { app, seconds } = await install(`prebuilt${scripts.length}`, [...scripts, mainTarball, platformTarball]);
    t.diagnostic(`npm install${how}: ${seconds.toFixed(1)} s`);
    prebuiltApp = prebuiltApp || app;
    assert.ok(!fs.existsSync(path.join(app, 'node_modules', manifest.name, 'build')), 'nothing was built');
    const prebuiltDir = path.join(app, 'node_modules', platformPackage);
    const mapped = useFromBothModuleSystems(app);
    assert.deepEqual(mapped, [path.join(prebuiltDir, 'libmimalloc.so.2'), path.join(prebuiltDir, 'tavelle_mdx.node')]);
    useCommandAndPlugins(app);
  });
}

test('the installed prebuilt compiles every fixture page as the build of this checkout does', { skip }, () => {
  const snapshot = (addon) => {
    const run = spawnSync(process.execPath, [path.join(repoRoot, 'scripts', 'snapshot-outputs.js')], {
      env: addon ? { ...env, TAVELLE_MDX_ADDON: addon } : env,
      encoding: 'utf8',
      maxBuffer: 1 << 28,
    });
    assert.equal(run.status, 0, run.stderr);
    return run;
  };
  const local = snapshot(null);
  const prebuilt = snapshot(path.join(prebuiltApp, 'node_modules', platformPackage, 'tavelle_mdx.node'));
  assert.ok(local.stdout.split('\n').length > 1000, 'the snapshot covers the fixture pages');
  // On a difference, name the first page whose result differs (a line is
  // the case, the mode and a digest), not a wall of digests.
  const firstDifference = (a, b) => {
    const left = a.split('\n');
    const right = b.split('\n');
    const i = left.findIndex((line, k) => line !== right[k]);
    return `line ${i + 1}: prebuilt ${JSON.stringify(left[i])}, this build ${JSON.stringify(right[i])}`;
  };
  assert.ok(prebuilt.stdout === local.stdout,
    `the results of the prebuilt module differ from those of this build, first at ${firstDifference(prebuilt.stdout, local.stdout)}`);
  assert.ok(prebuilt.stderr === local.stderr,
    `the messages of the prebuilt module differ from those of this build, first at ${firstDifference(prebuilt.stderr, local.stderr)}`);
});

test('without a prebuilt package the install builds the addon from source, finding the hoisted node-api-headers', { skip }, async (t) => {
  const { app, seconds } = await install('source', [mainTarball]);
  t.diagnostic(`npm install with a source build: ${seconds.toFixed(1)} s`);
  const modules = path.join(app, 'node_modules');
  assert.ok(fs.existsSync(path.join(modules, 'node-api-headers', 'package.json')), 'node-api-headers is hoisted');
  assert.ok(!fs.existsSync(path.join(modules, manifest.name, 'node_modules')), 'nothing is nested');
  assert.ok(!fs.existsSync(path.join(modules, platformPackage)));
  const build = path.join(modules, manifest.name, 'build');
  assert.ok(!fs.existsSync(path.join(build, 'bin')), 'only the addon is built: no tools or tests');
  assert.deepEqual(useFromBothModuleSystems(app).filter((file) => file.endsWith('.node')), [path.join(build, 'tavelle_mdx.node')]);
});
