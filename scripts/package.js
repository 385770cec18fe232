#!/usr/bin/env node
'use strict';

// Builds the prebuilt native module in Release and writes the two npm
// tarballs into dist/ (or --out DIR):
//   tavelle-mdx-<version>.tgz           the package: loader, types, command,
//                                       and the sources for a build on other platforms
//   tavelle-mdx-<platform>-<version>.tgz the module for this platform, with
//                                       ICU and libfyaml inside and mimalloc beside it
// The package lists every prebuilt platform as an optional dependency, so
// npm installs the one that fits; this machine builds its own platform's.
//
//   node scripts/package.js [--out DIR] [--build-dir DIR]     (npm run package)

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const platforms = require('../lib/platform.js');

const root = path.join(__dirname, '..');
const manifest = JSON.parse(fs.readFileSync(path.join(root, 'package.json'), 'utf8'));

let outDir = path.join(root, 'dist');
let buildDir = path.join(root, 'build-release');
const args = process.argv.slice(2);
for (let i = 0; i < args.length; i++) {
  if (args[i] === '--out' && i + 1 < args.length) outDir = path.resolve(args[++i]);
  else if (args[i] === '--build-dir' && i + 1 < args.length) buildDir = path.resolve(args[++i]);
  else {
    process.stderr.write('usage: node scripts/package.js [--out DIR] [--build-dir DIR]\n');
    process.exit(2);
  }
}

function run(command, commandArgs, options = {}) {
  return execFileSync(command, commandArgs, { cwd: root, encoding: 'utf8', stdio: ['ignore', 'pipe', 'inherit'], ...options });
}

// The module: Release, ICU and libfyaml linked in, mimalloc's shared library
// copied beside it by the build.
function buildModule() {
  run('cmake', [
    '-S', root,
    '-B', buildDir,
    '-G', 'Ninja',
    '-DCMAKE_BUILD_TYPE=Release',
    '-DTAVELLE_STATIC_DEPS=ON',
    '-DTAVELLE_TESTS=OFF',
    '-DTAVELLE_BENCH=OFF',
    '-DTAVELLE_TOOLS=OFF',
  ]);
  run('cmake', ['--build', buildDir, '--target', 'tavelle_addon'], { stdio: ['ignore', 'inherit', 'inherit'] });
  return { module: path.join(buildDir, 'tavelle_mdx.node'), mimalloc: path.join(buildDir, 'libmimalloc.so.2') };
}

// The licences of the libraries the platform package carries, as Debian
// ships them beside the files that went into it.
function thirdPartyNotices(files) {
  const parts = [];
  for (const file of files) {
    const owner = run('dpkg-query', ['--search', fs.realpathSync(file)]).split(':')[0].trim();
    const copyright = fs.readFileSync(`/usr/share/doc/${owner}/copyright`, 'utf8');
    parts.push(`${'='.repeat(78)}\n${path.basename(file)} (Debian package ${owner})\n${'='.repeat(78)}\n\n${copyright}`);
  }
  return parts.join('\n');
}

function pack(dir) {
  const [result] = JSON.parse(run('npm', ['pack', '--json', '--pack-destination', outDir], { cwd: dir }));
  return path.join(outDir, result.filename);
}

function writeJson(file, value) {
  fs.writeFileSync(file, `${JSON.stringify(value, null, 2)}\n`);
}

function stagePlatformPackage(staging, platform, built) {
  const dir = path.join(staging, platforms.packageName(platform));
  fs.mkdirSync(dir, { recursive: true });
  const [osName, cpu, libc] = platform.split('-');
  writeJson(path.join(dir, 'package.json'), {
    name: platforms.packageName(platform),
    version: manifest.version,
    description: `The ${platform} native module of tavelle-mdx`,
    main: 'tavelle_mdx.node',
    files: ['tavelle_mdx.node', 'libmimalloc.so.2', 'THIRD-PARTY-NOTICES'],
    os: [osName],
    cpu: [cpu],
    ...(libc ? { libc: [libc === 'gnu' ? 'glibc' : libc] } : {}),
    engines: manifest.engines,
    license: manifest.license,
  });
  fs.copyFileSync(built.module, path.join(dir, 'tavelle_mdx.node'));
  run('strip', ['--strip-unneeded', path.join(dir, 'tavelle_mdx.node')]);
  fs.copyFileSync(built.mimalloc, path.join(dir, 'libmimalloc.so.2'));
  fs.writeFileSync(
    path.join(dir, 'THIRD-PARTY-NOTICES'),
    thirdPartyNotices(fs.readFileSync(path.join(buildDir, 'bundled-libraries.txt'), 'utf8').split('\n').filter(Boolean)),
  );
  fs.copyFileSync(path.join(root, 'LICENSE'), path.join(dir, 'LICENSE'));
  fs.writeFileSync(
    path.join(dir, 'README.md'),
    `# ${platforms.packageName(platform)}\n\nThe ${platform} native module of ` +
      '[tavelle-mdx](https://www.npmjs.com/package/tavelle-mdx). Install `tavelle-mdx`, which uses this package when it fits.\n',
  );
  return dir;
}

// The main package: the files package.json lists (as npm picks them), and a
// manifest for users: the prebuilt packages as optional dependencies, no
// development scripts or dependencies.
function stageMainPackage(staging) {
  const dir = path.join(staging, manifest.name);
  const [listing] = JSON.parse(run('npm', ['pack', '--dry-run', '--json', '--ignore-scripts']));
  for (const { path: file } of listing.files) {
    fs.mkdirSync(path.dirname(path.join(dir, file)), { recursive: true });
    fs.copyFileSync(path.join(root, file), path.join(dir, file));
  }
  const published = { ...manifest };
  delete published.devDependencies;
  published.scripts = { install: manifest.scripts.install };
  published.optionalDependencies = Object.fromEntries(
    platforms.PREBUILT_PLATFORMS.map((platform) => [platforms.packageName(platform), manifest.version]),
  );
  writeJson(path.join(dir, 'package.json'), published);
  return dir;
}

function main() {
  const platform = platforms.currentPlatform();
  if (!platforms.PREBUILT_PLATFORMS.includes(platform)) {
    throw new Error(`${platform} is not among the prebuilt platforms (lib/platform.js): add it there first`);
  }
  const built = buildModule();
  fs.mkdirSync(outDir, { recursive: true });
  const staging = fs.mkdtempSync(path.join(os.tmpdir(), 'tavelle-mdx-package-'));
  try {
    const tarballs = [pack(stageMainPackage(staging)), pack(stagePlatformPackage(staging, platform, built))];
    for (const tarball of tarballs) {
      process.stdout.write(`${tarball}  ${(fs.statSync(tarball).size / 1024).toFixed(0)} KiB\n`);
    }
  } finally {
    fs.rmSync(staging, { recursive: true, force: true });
  }
}

main();
