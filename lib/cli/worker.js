'use strict';

// A worker thread of the page pool: compiles the batches of pages it is
// sent and posts back one record per page.

const { parentPort, workerData } = require('node:worker_threads');
const { processPage } = require('./process_page.js');

parentPort.on('message', ({ jobs }) => {
  parentPort.postMessage({ records: jobs.map((job) => processPage(job, workerData)) });
});
