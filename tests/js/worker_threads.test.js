'use strict';

// The addon serves several worker threads of one process. When the last
// worker that loaded it ends, Node may unload the module; threads that end
// after that must not run code of the unloaded module.

const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const path = require('node:path');

const index = JSON.stringify(path.join(__dirname, '..', '..', 'index.js'));
const workerCode = `
const { parentPort } = require('node:worker_threads');
const { compileSync } = require(${index});
const result = compileSync({ value: '# Hi\\n\\n## A', filepath: 'a.md', development: false, root: '.' });
parentPort.postMessage(result.toc.length);
`;
const script = `
const { Worker } = require('node:worker_threads');
let pending = 4;
for (let i = 0; i < 4; i++) {
  const worker = new Worker(${JSON.stringify(workerCode)}, { eval: true });
  worker.on('message', () => worker.terminate());
  worker.on('exit', () => { if (--pending === 0) process.stdout.write('done\\n'); });
}
`;

test('worker threads that compile and end leave the process running', () => {
  for (let run = 0; run < 3; run++) {
    const child = spawnSync(process.execPath, ['-e', script], { encoding: 'utf8' });
    assert.equal(child.signal, null, child.stderr);
    assert.equal(child.status, 0, child.stderr);
    assert.equal(child.stdout, 'done\n');
  }
});
