'use strict';

// A worker thread of the page pool: compiles the batches of pages it is
// sent and posts back one record per page; `checks` messages say what the
// checks of the pages need (or that there are none).

const { parentPort, workerData } = require('node:worker_threads');
const { processPage } = require('./process_page.js');

parentPort.on('message', (message) => {
  if ('checks' in message) {
    workerData.checks = message.checks;
    return;
  }
  parentPort.postMessage({ records: message.jobs.map((job) => processPage(job, workerData)) });
});
