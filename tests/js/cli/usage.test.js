'use strict';

// What a person meets first: help, version, mistakes in the command line,
// and the original mode that compiles the files it is given.

const test = require('node:test');
const assert = require('node:assert/strict');
const { makeTree, run } = require('./helpers.js');

test('--help prints usage on standard output and succeeds', () => {
  for (const args of [['--help'], ['-h'], ['build', '--help'], ['check', 'docs', '--help']]) {
    const result = run(args);
    assert.equal(result.status, 0, `${args.join(' ')}: ${result.stderr}`);
    assert.match(result.stdout, /^usage:\n {2}tavelle-mdx build <dir>/);
    assert.equal(result.stderr, '');
  }
});

test('--version prints the version', () => {
  const result = run(['--version']);
  assert.equal(result.status, 0);
  assert.equal(result.stdout, `${require('../../../package.json').version}\n`);
});

test('mistakes in the command line give one clear line and status 2', (t) => {
  const cwd = makeTree(t, { 'docs/a.md': '# A\n', 'file.md': '# F\n' });
  const cases = [
    [['build', 'docs', '--fast'], 'unknown option --fast for build (see tavelle-mdx --help)'],
    [['check', 'docs', '--out', 'dist'], 'unknown option --out for check (see tavelle-mdx --help)'],
    [['check', 'missing'], 'cannot find the directory missing'],
    [['check', 'file.md'], 'the directory file.md is not a directory'],
    [['check'], 'check needs a directory'],
    [['build', 'docs', 'more'], 'build takes one directory, not 2'],
    [['build', 'docs', '-j', '0'], '-j needs a whole number of at least 1, not "0"'],
    [['build', 'docs', '--jobs=x'], '-j needs a whole number of at least 1, not "x"'],
    [['build', 'docs', '--out'], '--out needs a value'],
    [['check', 'docs', '--root', 'nowhere'], 'cannot find the root directory nowhere'],
    [['check', 'docs', '--root', 'docs/..', '--json=yes'], '--json takes no value'],
    [['--wat'], 'unknown option --wat (see tavelle-mdx --help)'],
    [[], 'no page given (see tavelle-mdx --help)'],
  ];
  for (const [args, message] of cases) {
    const result = run(args, { cwd });
    assert.equal(result.status, 2, args.join(' '));
    assert.equal(result.stderr, `tavelle-mdx: ${message}\n`, args.join(' '));
    assert.equal(result.stdout, '');
  }
});

test('a tree outside --root is refused', (t) => {
  const cwd = makeTree(t, { 'docs/a.md': '# A\n', 'other/b.md': '# B\n' });
  const result = run(['check', 'docs', '--root', 'other'], { cwd });
  assert.equal(result.status, 2);
  assert.equal(result.stderr, 'tavelle-mdx: the directory docs is not inside the root directory other\n');
});

test('the original mode still compiles the files it is given', (t) => {
  const cwd = makeTree(t, { 'docs/a.md': '# Hello\n\n[b](./b.md)\n' });
  const result = run(['--root', 'docs', '--field', 'links', 'docs/a.md'], { cwd });
  assert.equal(result.status, 0, result.stderr);
  assert.equal(result.stdout, '[\n  "#hello",\n  "/b"\n]\n');
  const json = run(['--root', 'docs', '--json', 'docs/a.md'], { cwd });
  assert.equal(JSON.parse(json.stdout).title, 'Hello');
});

test('the original mode reports a syntax error with its place and fails', (t) => {
  const cwd = makeTree(t, { 'a.mdx': '# T\n\nText {oops\n', 'b.md': '# B\n' });
  const result = run(['--field', 'title', 'a.mdx', 'b.md'], { cwd });
  assert.equal(result.status, 1);
  assert.equal(result.stdout, '\nB\n');
  assert.match(result.stderr, /^a\.mdx:3:11: error: \S[^\n]*\n$/);
});
