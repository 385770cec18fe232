#!/usr/bin/env node
'use strict';

// Compiles pages and shows what came out.
//   tavelle-mdx [--root DIR] [--development] [--json] [--field NAME] FILE...

const fs = require('node:fs');
const { compileSync } = require('../index.js');

function usage(message) {
  if (message) process.stderr.write(`tavelle-mdx: ${message}\n`);
  process.stderr.write('usage: tavelle-mdx [--root DIR] [--development] [--json] [--field NAME] FILE...\n');
  process.exit(2);
}

const args = process.argv.slice(2);
let root = '.';
let development = false;
let json = false;
let field = null;
const files = [];
for (let i = 0; i < args.length; i++) {
  const arg = args[i];
  if (arg === '--root') {
    if (i + 1 >= args.length) usage('--root needs a directory');
    root = args[++i];
  } else if (arg === '--development') {
    development = true;
  } else if (arg === '--json') {
    json = true;
  } else if (arg === '--field') {
    if (i + 1 >= args.length) usage('--field needs a name');
    field = args[++i];
  } else if (arg === '--help' || arg === '-h') {
    usage();
  } else if (arg.startsWith('--')) {
    usage(`unknown option ${arg}`);
  } else {
    files.push(arg);
  }
}
if (files.length === 0) usage('no page given');

let failed = false;
for (const file of files) {
  let value;
  try {
    value = fs.readFileSync(file, 'utf8');
  } catch (error) {
    process.stderr.write(`tavelle-mdx: cannot read ${file}: ${error.message}\n`);
    failed = true;
    continue;
  }
  let result;
  try {
    result = compileSync({ value, filepath: file, development, root });
  } catch (error) {
    process.stderr.write(`tavelle-mdx: ${file}: ${error.message}\n`);
    failed = true;
    continue;
  }
  if (field) {
    const v = result[field];
    if (v === undefined) usage(`unknown field ${field}`);
    process.stdout.write(typeof v === 'string' ? v : JSON.stringify(v, null, 2));
    process.stdout.write('\n');
  } else if (json) {
    process.stdout.write(JSON.stringify({ file, ...result }) + '\n');
  } else {
    process.stdout.write(`=== ${file}\n`);
    process.stdout.write(`title: ${JSON.stringify(result.title)}\n`);
    process.stdout.write(`toc: ${JSON.stringify(result.toc)}\n`);
    process.stdout.write(`links: ${JSON.stringify(result.links)}\n`);
    process.stdout.write(`languages: ${JSON.stringify(result.languages)}\n`);
    process.stdout.write(`frontmatter: ${result.frontmatter}\n`);
    process.stdout.write(`--- html\n${result.html}\n`);
    process.stdout.write(`--- code\n${result.code}\n`);
  }
}
process.exit(failed ? 1 : 0);
