'use strict';

// The TypeScript declarations, as a project that installed the package sees
// them: a small project whose node_modules links to this package is
// type-checked with tsc (usage.ts holds the uses, and expected errors).

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const repo = path.join(__dirname, '..', '..');
const project = path.join(repo, 'build', 'types-test');

test('the declarations of the API, the plugins and page modules type-check in a project', () => {
  fs.rmSync(project, { recursive: true, force: true });
  const modules = path.join(project, 'node_modules');
  fs.mkdirSync(path.join(modules, '@types'), { recursive: true });
  const link = (name, target) => fs.symlinkSync(target, path.join(modules, name), 'dir');
  link('tavelle-mdx', repo);
  for (const name of ['@types/react', 'csstype', 'esbuild']) link(name, path.join(repo, 'node_modules', name));
  for (const file of ['usage.ts', 'esm.mts', 'tsconfig.json']) {
    fs.copyFileSync(path.join(__dirname, 'types', file), path.join(project, file));
  }
  const tsc = path.join(repo, 'node_modules', 'typescript', 'bin', 'tsc');
  const run = spawnSync(process.execPath, [tsc, '-p', project], { encoding: 'utf8' });
  assert.equal(run.status, 0, run.stdout + run.stderr);
});
