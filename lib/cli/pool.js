'use strict';

// Spreads the pages of a run over worker threads, each of which compiles
// with the synchronous API; with one job everything runs on the main thread.
// Pages go out in small batches, a few batches ahead per worker, so that no
// worker waits for the main thread and a slow page holds up no others.

const path = require('node:path');
const { Worker } = require('node:worker_threads');
const { processPage } = require('./process_page.js');

const BATCHES_AHEAD = 2;
const MAX_BATCH = 16;

class PagePool {
  // context: { root, development, out } for every page of every run.
  constructor(jobs, context) {
    this.jobs = jobs;
    this.context = context;
    this.workers = [];
  }

  // Processes every job and calls onRecord(record) for each, in the order
  // the records arrive. Resolves when all are done.
  run(jobs, onRecord) {
    if (jobs.length === 0) return Promise.resolve();
    if (this.jobs <= 1) {
      for (const job of jobs) onRecord(processPage(job, this.context));
      return Promise.resolve();
    }
    this.start(Math.min(this.jobs, jobs.length));
    return new Promise((resolve, reject) => {
      let next = 0;
      let outstanding = 0;
      let failed = false;
      const batchSize = Math.max(1, Math.min(MAX_BATCH, Math.ceil(jobs.length / (this.workers.length * 8))));
      const send = (worker) => {
        if (next >= jobs.length) return;
        const batch = jobs.slice(next, next + batchSize);
        next += batch.length;
        outstanding += 1;
        worker.postMessage({ jobs: batch });
      };
      const cleanup = () => {
        for (const worker of this.workers) {
          worker.off('message', worker.listener);
          worker.off('error', worker.failure);
          worker.off('exit', worker.exited);
        }
      };
      for (const worker of this.workers) {
        worker.listener = ({ records }) => {
          outstanding -= 1;
          if (failed) return;
          for (const record of records) onRecord(record);
          send(worker);
          if (outstanding === 0) {
            cleanup();
            resolve();
          }
        };
        worker.failure = (error) => {
          failed = true;
          cleanup();
          reject(error);
        };
        worker.exited = (code) => worker.failure(new Error(`a worker thread stopped (exit code ${code})`));
        worker.on('message', worker.listener);
        worker.on('error', worker.failure);
        worker.on('exit', worker.exited);
        for (let i = 0; i < BATCHES_AHEAD; i++) send(worker);
      }
    });
  }

  // What the checks of the pages need from now on (null: no checks).
  share(checks) {
    this.context.checks = checks;
    for (const worker of this.workers) worker.postMessage({ checks });
  }

  start(count) {
    while (this.workers.length < count) {
      this.workers.push(new Worker(path.join(__dirname, 'worker.js'), { workerData: this.context }));
    }
  }

  async close() {
    const workers = this.workers;
    this.workers = [];
    await Promise.all(workers.map((worker) => worker.terminate()));
  }
}

module.exports = { PagePool };
