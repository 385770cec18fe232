'use strict';

// The original mode: compiles the pages it is given and shows the results.
//   tavelle-mdx [--root DIR] [--development] [--json] [--field NAME] FILE...

const fs = require('node:fs');

function compilePages(options, files, io) {
  const { UsageError } = require('./main.js');
  if (files.length === 0) throw new UsageError('no page given (see tavelle-mdx --help)');
  const { compilePage } = require('./compiler.js');
  const { formatProblem } = require('./report.js');
  const root = options.root ?? '.';
  const development = Boolean(options.development);
  const field = options.field ?? null;
  let failed = false;
  for (const file of files) {
    let value;
    try {
      value = fs.readFileSync(file, 'utf8');
    } catch (error) {
      io.stderr.write(`tavelle-mdx: cannot read ${file}: ${error.message}\n`);
      failed = true;
      continue;
    }
    const { result, messages } = compilePage({ value, filepath: file, development, root });
    for (const { severity, reason, line, column } of messages) {
      io.stderr.write(`${formatProblem({ file, line, column, severity, message: reason })}\n`);
      if (severity === 'error') failed = true;
    }
    if (result === null) continue;
    if (field) {
      const v = result[field];
      if (v === undefined) throw new UsageError(`unknown field ${field}`);
      io.stdout.write(typeof v === 'string' ? v : JSON.stringify(v, null, 2));
      io.stdout.write('\n');
    } else if (options.json) {
      io.stdout.write(JSON.stringify({ file, ...result }) + '\n');
    } else {
      io.stdout.write(`=== ${file}\n`);
      io.stdout.write(`title: ${JSON.stringify(result.title)}\n`);
      io.stdout.write(`toc: ${JSON.stringify(result.toc)}\n`);
      io.stdout.write(`links: ${JSON.stringify(result.links)}\n`);
      io.stdout.write(`languages: ${JSON.stringify(result.languages)}\n`);
      io.stdout.write(`frontmatter: ${result.frontmatter}\n`);
      io.stdout.write(`--- html\n${result.html}\n`);
      io.stdout.write(`--- code\n${result.code}\n`);
    }
  }
  return failed ? 1 : 0;
}

module.exports = { compilePages };
