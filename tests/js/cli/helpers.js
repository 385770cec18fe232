'use strict';

// Temporary documentation trees and runs of the command line for the tests.

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn, spawnSync } = require('node:child_process');

const BIN = path.join(__dirname, '..', '..', '..', 'bin', 'tavelle-mdx.js');

// Creates a temporary directory holding `files` (path → content) and
// returns its path; it is removed when the test ends.
function makeTree(t, files) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tavelle-cli-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  writeFiles(dir, files);
  return dir;
}

function writeFiles(dir, files) {
  for (const [name, content] of Object.entries(files)) {
    const file = path.join(dir, name);
    fs.mkdirSync(path.dirname(file), { recursive: true });
    fs.writeFileSync(file, content);
  }
}

// Runs the command line in `cwd` and returns { status, stdout, stderr }.
function run(args, { cwd, env = {} } = {}) {
  const child = spawnSync(process.execPath, [BIN, ...args], {
    cwd,
    encoding: 'utf8',
    env: { ...process.env, CI: '', ...env },
  });
  return { status: child.status, stdout: child.stdout, stderr: child.stderr };
}

// Starts the command line and lets a test wait for lines of its output.
function start(args, { cwd } = {}) {
  const child = spawn(process.execPath, [BIN, ...args], { cwd, env: { ...process.env, CI: '' } });
  let output = '';
  let waiters = [];
  const onData = (chunk) => {
    output += chunk;
    waiters = waiters.filter((waiter) => !waiter.check());
  };
  child.stdout.setEncoding('utf8').on('data', onData);
  child.stderr.setEncoding('utf8').on('data', onData);
  const exited = new Promise((resolve) => child.on('exit', (status, signal) => resolve({ status, signal })));
  return {
    child,
    exited,
    output: () => output,
    // Resolves with the output from `from` on once `predicate(text)` holds
    // for it; rejects after `timeout` ms.
    waitFor(predicate, { from = 0, timeout = 15000 } = {}) {
      return new Promise((resolve, reject) => {
        const waiter = {
          check: () => {
            const text = output.slice(from);
            if (!predicate(text)) return false;
            clearTimeout(timer);
            resolve(text);
            return true;
          },
        };
        const timer = setTimeout(() => {
          waiters = waiters.filter((other) => other !== waiter);
          reject(new Error(`timed out waiting; output so far:\n${output.slice(from)}`));
        }, timeout);
        if (!waiter.check()) waiters.push(waiter);
      });
    },
  };
}

module.exports = { BIN, makeTree, writeFiles, run, start };
