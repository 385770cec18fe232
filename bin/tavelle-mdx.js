#!/usr/bin/env node
'use strict';

// tavelle-mdx build <dir> | check <dir> | FILE...: see --help.

const { main } = require('../lib/cli/main.js');

main(process.argv.slice(2)).then(
  (status) => {
    process.exitCode = status;
  },
  (error) => {
    process.stderr.write(`tavelle-mdx: internal error: ${error.stack || error}\n`);
    process.exitCode = 2;
  },
);
