'use strict';

// The command line: `build` and `check` for a whole documentation tree, and
// the original mode that compiles the pages it is given and shows the
// results.

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const USAGE = `usage:
  tavelle-mdx build <dir> [--out <dir>] [--root <dir>] [-j <n>] [--development] [--strict] [--json] [--watch]
  tavelle-mdx check <dir> [--root <dir>] [-j <n>] [--json] [--watch]
  tavelle-mdx [--root <dir>] [--development] [--json] [--field <name>] <file>...

build   compiles every .md and .mdx page under <dir> (node_modules and dot
        directories left out) into one module per page under --out (default
        "dist"), guide/install.md becoming guide/install.jsx, and writes
        manifest.json beside them. Files whose content would not change are
        not rewritten. Broken links and images are reported as warnings.
check   compiles every page and reports the compiler's problems and broken
        links, anchors and images as "file:line:column: severity: message";
        exits 1 when it found an error.

  --root <dir>     the documentation root that links resolve against (default <dir>)
  -j, --jobs <n>   pages compiled at once (default: the number of CPUs, ${availableCores()})
  --development    compile in development mode
  --strict         build: broken links and images are errors
  --json           print the problems as a JSON array on standard output
  --watch          keep watching the tree, compiling and checking what changes
  --help           print this help
  --version        print the version
`;

class UsageError extends Error {}

function availableCores() {
  return typeof os.availableParallelism === 'function' ? os.availableParallelism() : os.cpus().length;
}

// The options of each mode: name → whether it takes a value. Short names
// map to long ones.
const OPTIONS = {
  build: { '--out': true, '--root': true, '--jobs': true, '--development': false, '--strict': false, '--json': false, '--watch': false },
  check: { '--root': true, '--jobs': true, '--json': false, '--watch': false },
  pages: { '--root': true, '--development': false, '--json': false, '--field': true },
};
const SHORT = { '-j': '--jobs', '-h': '--help' };

function parseArguments(args) {
  const mode = args[0] === 'build' || args[0] === 'check' ? args[0] : 'pages';
  const rest = mode === 'pages' ? args : args.slice(1);
  const known = OPTIONS[mode];
  const options = {};
  const operands = [];
  for (let i = 0; i < rest.length; i++) {
    let arg = rest[i];
    if (arg === '--') {
      operands.push(...rest.slice(i + 1));
      break;
    }
    if (!arg.startsWith('-') || arg === '-') {
      operands.push(arg);
      continue;
    }
    let value;
    const equals = arg.indexOf('=');
    if (arg.startsWith('--') && equals !== -1) {
      value = arg.slice(equals + 1);
      arg = arg.slice(0, equals);
    } else if (/^-j\d+$/.test(arg)) {
      value = arg.slice(2);
      arg = '-j';
    }
    const name = SHORT[arg] ?? arg;
    if (name === '--help' || name === '--version') return { mode: name.slice(2) };
    if (!(name in known)) {
      throw new UsageError(`unknown option ${arg}${mode === 'pages' ? '' : ` for ${mode}`} (see tavelle-mdx --help)`);
    }
    if (known[name]) {
      if (value === undefined) {
        if (i + 1 >= rest.length) throw new UsageError(`${arg} needs a value`);
        value = rest[++i];
      }
      options[name.slice(2)] = value;
    } else {
      if (value !== undefined) throw new UsageError(`${arg} takes no value`);
      options[name.slice(2)] = true;
    }
  }
  if (options.jobs !== undefined) {
    if (!/^[1-9]\d*$/.test(options.jobs)) throw new UsageError(`-j needs a whole number of at least 1, not ${JSON.stringify(options.jobs)}`);
    options.jobs = Number(options.jobs);
  }
  return { mode, options, operands };
}

function requireDirectory(dir, what) {
  let stat;
  try {
    stat = fs.statSync(dir);
  } catch {
    throw new UsageError(`cannot find the ${what} ${dir}`);
  }
  if (!stat.isDirectory()) throw new UsageError(`the ${what} ${dir} is not a directory`);
}

function version() {
  return require('../../package.json').version;
}

async function main(args, io = { stdout: process.stdout, stderr: process.stderr }) {
  let parsed;
  try {
    parsed = parseArguments(args);
    if (parsed.mode === 'help') {
      io.stdout.write(USAGE);
      return 0;
    }
    if (parsed.mode === 'version') {
      io.stdout.write(`${version()}\n`);
      return 0;
    }
    if (parsed.mode === 'pages') return require('./pages.js').compilePages(parsed.options, parsed.operands, io);
    if (parsed.operands.length !== 1) {
      throw new UsageError(parsed.operands.length === 0 ? `${parsed.mode} needs a directory` : `${parsed.mode} takes one directory, not ${parsed.operands.length}`);
    }
    requireDirectory(parsed.operands[0], 'directory');
    if (parsed.options.root !== undefined) requireDirectory(parsed.options.root, 'root directory');
  } catch (error) {
    if (!(error instanceof UsageError)) throw error;
    io.stderr.write(`tavelle-mdx: ${error.message}\n`);
    return 2;
  }
  const { options, operands, mode } = parsed;
  const { runTree } = require('./run.js');
  return runTree({
    mode,
    dir: operands[0],
    out: mode === 'build' ? options.out ?? 'dist' : null,
    root: options.root,
    jobs: options.jobs ?? availableCores(),
    development: Boolean(options.development),
    strict: Boolean(options.strict),
    json: Boolean(options.json),
    watch: Boolean(options.watch),
  }, io);
}

module.exports = { main, parseArguments, UsageError };
