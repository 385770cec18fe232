#!/usr/bin/env node
'use strict';

// Runs when npm installs the package. When a native module already loads (the
// prebuilt package for this platform, usually) there is nothing to do.
// Otherwise the module is built from source into build/: only the addon, in
// Release, with the system's ICU, libfyaml and mimalloc. A missing tool or
// library stops it with one line that names it and its Debian package.

const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const platforms = require('../lib/platform.js');

const root = path.join(__dirname, '..');
const buildDir = path.join(root, 'build');

function loads() {
  try {
    require(root);
    return true;
  } catch {
    return false;
  }
}

function fail(message) {
  process.stderr.write(`tavelle-mdx: ${message}\n`);
  process.exit(1);
}

// The first of `names` found on PATH (a name with a slash is taken as is).
function findTool(names) {
  const dirs = (process.env.PATH || '').split(path.delimiter).filter(Boolean);
  for (const name of names) {
    if (name.includes('/')) {
      if (isExecutable(name)) return name;
      continue;
    }
    for (const dir of dirs) {
      const file = path.join(dir, name);
      if (isExecutable(file)) return file;
    }
  }
  return null;
}

function isExecutable(file) {
  try {
    fs.accessSync(file, fs.constants.X_OK);
    return fs.statSync(file).isFile();
  } catch {
    return false;
  }
}

function requireTool(names, debianPackage, what = names[0]) {
  const tool = findTool(names);
  if (!tool) fail(`${what} not found; install the Debian package ${debianPackage}`);
  return tool;
}

function run(command, args, options = {}) {
  return spawnSync(command, args, { cwd: root, encoding: 'utf8', ...options });
}

function build() {
  process.stderr.write(
    `tavelle-mdx: no prebuilt package loads on ${platforms.currentPlatform()}; building the native module from source\n`,
  );
  const cmake = requireTool(['cmake'], 'cmake');
  const ninja = findTool(['ninja']);
  if (!ninja) requireTool(['make'], 'ninja-build', 'ninja (or make)');
  requireTool([process.env.CXX, 'c++', 'g++', 'clang++'].filter(Boolean), 'g++', 'a C++ compiler');
  requireTool([process.env.CC, 'cc', 'gcc', 'clang'].filter(Boolean), 'gcc', 'a C compiler');
  requireTool(['pkg-config', 'pkgconf'], 'pkg-config');

  // Only the addon: no tests, benchmarks or tools, so no GoogleTest either.
  const configure = run(cmake, [
    '-S', root,
    '-B', buildDir,
    '-G', ninja ? 'Ninja' : 'Unix Makefiles',
    '-DCMAKE_BUILD_TYPE=Release',
    '-DTAVELLE_TESTS=OFF',
    '-DTAVELLE_BENCH=OFF',
    '-DTAVELLE_TOOLS=OFF',
    `-DNODE_EXECUTABLE=${process.execPath}`,
  ]);
  if (configure.error) fail(`cmake did not run: ${configure.error.message}`);
  if (configure.status !== 0) {
    // The build's own checks name what is missing in a line of their own.
    const output = `${configure.stdout}\n${configure.stderr}`;
    const reason = output.split('\n').find((line) => line.trim().startsWith('tavelle-mdx: '));
    if (reason) fail(reason.trim().slice('tavelle-mdx: '.length));
    process.stderr.write(output);
    fail('configuring the source build failed (the output of cmake is above)');
  }
  const compile = run(cmake, ['--build', buildDir, '--target', 'tavelle_addon'], { stdio: 'inherit' });
  if (compile.status !== 0) fail('the source build failed (the compiler output is above)');
  try {
    require(root);
  } catch (error) {
    fail(`the source build does not load: ${error.message}`);
  }
}

if (!loads()) build();
