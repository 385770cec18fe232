'use strict';

// Which native module the loader picks, what it says when there is none,
// and what the install script says when a source build cannot start. Each
// case runs on a copy of the package in a directory of its own, outside this
// checkout, so that no build or package of the checkout is in reach.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const platforms = require('../../lib/platform.js');

const repoRoot = path.join(__dirname, '..', '..');
const builtModule = path.join(repoRoot, 'build', 'tavelle_mdx.node');
const env = Object.fromEntries(
  Object.entries(process.env).filter(([key]) => !/^npm_/i.test(key) && key !== 'TAVELLE_MDX_ADDON'),
);

const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'tavelle-mdx-loader-'));
test.after(() => fs.rmSync(tmp, { recursive: true, force: true }));

// node_modules/tavelle-mdx in a fresh directory: the package's JavaScript,
// and its build files when `withSources`.
function copyPackage(name, withSources = false) {
  const dir = path.join(tmp, name, 'node_modules', 'tavelle-mdx');
  const entries = ['package.json', 'index.js', 'index.mjs', 'lib', 'scripts/install.js'];
  if (withSources) entries.push('CMakeLists.txt', 'cmake', 'src');
  for (const entry of entries) fs.cpSync(path.join(repoRoot, entry), path.join(dir, entry), { recursive: true });
  return dir;
}

function addPrebuiltPackage(packageDir, platform, moduleFile) {
  const dir = path.join(packageDir, '..', platforms.packageName(platform));
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, 'package.json'), JSON.stringify({ name: platforms.packageName(platform), main: 'tavelle_mdx.node' }));
  if (moduleFile) fs.copyFileSync(moduleFile, path.join(dir, 'tavelle_mdx.node'));
  else fs.writeFileSync(path.join(dir, 'tavelle_mdx.node'), 'not a shared object');
  return dir;
}

function node(args, options = {}) {
  return spawnSync(process.execPath, args, { env, encoding: 'utf8', ...options });
}

// Loads the package and prints the native module files the process mapped.
function loadedModules(dir) {
  const run = node(['-e', `require(${JSON.stringify(dir)});
    const maps = require('node:fs').readFileSync('/proc/self/maps', 'utf8').split('\\n')
      .map((line) => line.split(/\\s+/)[5]).filter((file) => /\\.node$/.test(file || ''));
    process.stdout.write(JSON.stringify([...new Set(maps)]));`]);
  assert.equal(run.status, 0, run.stderr);
  return JSON.parse(run.stdout);
}

test('without any native module, require and import fail with what is missing and how to get it', () => {
  const dir = copyPackage('none');
  const platform = platforms.currentPlatform();
  const app = path.join(dir, '..', '..');
  fs.writeFileSync(path.join(app, 'use.cjs'), "require('tavelle-mdx');\n");
  fs.writeFileSync(path.join(app, 'use.mjs'), "import 'tavelle-mdx';\n");
  for (const file of ['use.cjs', 'use.mjs']) {
    const run = node([file], { cwd: app });
    assert.notEqual(run.status, 0);
    assert.match(run.stderr, new RegExp(`tavelle-mdx: no native module loads on this platform \\(${platform}\\)`));
    assert.match(run.stderr, new RegExp(`Prebuilt packages exist for: ${platforms.PREBUILT_PLATFORMS.join(', ')}`));
    assert.match(run.stderr, /libicu-dev libfyaml-dev libmimalloc-dev/);
    assert.match(run.stderr, /npm rebuild tavelle-mdx/);
    assert.doesNotMatch(run.stderr, /Cannot find module|Require stack|    at /);
  }
  const caught = node(['-e', `try { require(${JSON.stringify(dir)}) } catch (error) { process.stdout.write(error.code) }`]);
  assert.equal(caught.stdout, 'ERR_TAVELLE_MDX_NO_BINARY');
});

test('a prebuilt package that does not load is named in the error, and the source build is used instead', () => {
  const dir = copyPackage('broken-prebuilt');
  const [first] = platforms.candidatePlatforms();
  addPrebuiltPackage(dir, first, null);
  const run = node(['-e', `require(${JSON.stringify(dir)})`]);
  assert.notEqual(run.status, 0);
  assert.match(run.stderr, new RegExp(`the prebuilt package ${platforms.packageName(first)} is installed but does not load here: .*`));

  fs.mkdirSync(path.join(dir, 'build'));
  fs.copyFileSync(builtModule, path.join(dir, 'build', 'tavelle_mdx.node'));
  assert.deepEqual(loadedModules(dir), [path.join(dir, 'build', 'tavelle_mdx.node')]);
});

test('a prebuilt package that loads comes before the source build', () => {
  const dir = copyPackage('both');
  const [first] = platforms.candidatePlatforms();
  const prebuilt = addPrebuiltPackage(dir, first, builtModule);
  fs.mkdirSync(path.join(dir, 'build'));
  fs.copyFileSync(builtModule, path.join(dir, 'build', 'tavelle_mdx.node'));
  assert.deepEqual(loadedModules(dir), [path.join(prebuilt, 'tavelle_mdx.node')]);
});

test('a source build that cannot start names the missing tool or library and its Debian package', () => {
  const dir = copyPackage('no-tools', true);
  // Only node on PATH: the first tool looked for is missing.
  const bin = path.join(tmp, 'only-node');
  fs.mkdirSync(bin);
  fs.symlinkSync(process.execPath, path.join(bin, 'node'));
  const noTools = node([path.join(dir, 'scripts', 'install.js')], { env: { ...env, PATH: bin } });
  assert.equal(noTools.status, 1);
  assert.equal(noTools.stderr.trim().split('\n').pop(), 'tavelle-mdx: cmake not found; install the Debian package cmake');

  // pkg-config finds no libraries: the build's own check names libfyaml.
  const empty = path.join(tmp, 'no-pkg-config-files');
  fs.mkdirSync(empty);
  const noLibrary = node([path.join(dir, 'scripts', 'install.js')], {
    env: { ...env, PKG_CONFIG_LIBDIR: empty, PKG_CONFIG_PATH: empty },
  });
  assert.equal(noLibrary.status, 1);
  assert.equal(noLibrary.stderr.trim().split('\n').pop(), 'tavelle-mdx: libfyaml not found; install the Debian package libfyaml-dev');
  assert.ok(!fs.existsSync(path.join(dir, 'build', 'tavelle_mdx.node')));
});
