'use strict';

// The command line over a generated tree of 10,000 pages: `build` time and
// pages/s with -j 1, 4, 8 and all cores, and `check` time. For comparison,
// the same compilations through the asynchronous API on the libuv thread
// pool (UV_THREADPOOL_SIZE = jobs), without the command line's other work.
//
//   node bench/cli_bench.js [--pages N] [--repeat R] [--jobs 1,4,8,15]
//
// The tree is made from the real documentation pages of the fixtures: each
// page repeats one of them and gains a section of links to other pages of
// the tree, with and without fragments. Other processes share the machine:
// the load average is printed beside the figures; repeat and compare.

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const ROOT = path.join(__dirname, '..');
const BIN = path.join(ROOT, 'bin', 'tavelle-mdx.js');
const FIXTURES = path.join(ROOT, '..', 'shared', 'fixtures', 'mdast');
const CORES = typeof os.availableParallelism === 'function' ? os.availableParallelism() : os.cpus().length;

function options() {
  const args = process.argv.slice(2);
  const value = (name, fallback) => {
    const i = args.indexOf(name);
    return i === -1 ? fallback : args[i + 1];
  };
  return {
    pages: Number(value('--pages', 10000)),
    repeat: Number(value('--repeat', 3)),
    jobs: value('--jobs', `1,4,8,${CORES}`).split(',').map(Number),
  };
}

function fixturePages() {
  const pages = [];
  for (const name of ['pages-vue.jsonl', 'pages-mdxdocs.jsonl']) {
    const file = path.join(FIXTURES, name);
    if (!fs.existsSync(file)) throw new Error(`missing fixture file ${file}: is ../shared beside the checkout?`);
    for (const line of fs.readFileSync(file, 'utf8').split('\n')) {
      if (line.trim() === '') continue;
      const { source, mode } = JSON.parse(line);
      pages.push({ source, mode });
    }
  }
  return pages;
}

// section-SS/page-NNNNN.md(x), 100 pages a section.
function pagePath(i, mode) {
  const section = String(Math.floor(i / 100)).padStart(3, '0');
  return `section-${section}/page-${String(i).padStart(5, '0')}.${mode}`;
}

function generateTree(dir, count) {
  const fixtures = fixturePages();
  const modes = Array.from({ length: count }, (_, i) => fixtures[i % fixtures.length].mode);
  fs.rmSync(dir, { recursive: true, force: true });
  let bytes = 0;
  for (let i = 0; i < count; i++) {
    const { source } = fixtures[i % fixtures.length];
    const links = [];
    for (const step of [1, 7, 101, 997]) {
      const j = (i + step) % count;
      const target = path.posix.relative(path.posix.dirname(pagePath(i, modes[i])), pagePath(j, modes[j]));
      const relative = target.startsWith('.') ? target : `./${target}`;
      links.push(step % 2 === 1 ? `- [page ${j}](${relative})` : `- [page ${j}, see also](${relative}#see-also)`);
    }
    const text = `${source}\n\n## See also\n\n${links.join('\n')}\n- [index](/index)\n`;
    const file = path.join(dir, pagePath(i, modes[i]));
    fs.mkdirSync(path.dirname(file), { recursive: true });
    fs.writeFileSync(file, text);
    bytes += Buffer.byteLength(text);
  }
  fs.writeFileSync(path.join(dir, 'index.md'), '# Benchmark tree\n');
  return bytes;
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function timeCommand(args, env = {}) {
  const start = process.hrtime.bigint();
  const child = spawnSync(process.execPath, args, {
    encoding: 'utf8',
    maxBuffer: 1 << 28,
    env: { ...process.env, CI: 'true', ...env },
  });
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  if (child.error || child.status === null || child.status > 1) {
    throw new Error(`${args[0]} failed (${child.error?.message ?? child.status ?? child.signal}): ${(child.stderr ?? '').slice(-2000)}`);
  }
  return { seconds, stdout: child.stdout, stderr: child.stderr };
}

// The compilations alone through compile() on the thread pool.
const POOL_SCRIPT = `
const fs = require('node:fs');
const path = require('node:path');
const { compile } = require(${JSON.stringify(path.join(ROOT, 'index.js'))});
const files = JSON.parse(fs.readFileSync(process.argv[1], 'utf8'));
const root = process.argv[2];
const values = files.map((file) => fs.readFileSync(path.join(root, file), 'utf8'));
const start = process.hrtime.bigint();
Promise.all(values.map((value, i) => compile({ value, filepath: root + '/' + files[i], development: false, root }))).then(() => {
  process.stdout.write(String(Number(process.hrtime.bigint() - start) / 1e9));
});
`;

function listPages(dir) {
  const out = [];
  const walk = (rel) => {
    for (const entry of fs.readdirSync(path.join(dir, rel), { withFileTypes: true })) {
      const child = rel ? `${rel}/${entry.name}` : entry.name;
      if (entry.isDirectory()) walk(child);
      else if (/\.mdx?$/.test(entry.name)) out.push(child);
    }
  };
  walk('');
  return out;
}

function main() {
  const opts = options();
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'tavelle-cli-bench-'));
  const tree = path.join(work, 'docs');
  const out = path.join(work, 'dist');
  try {
    const bytes = generateTree(tree, opts.pages);
    const pages = opts.pages + 1;
    console.log(`tree: ${pages} pages, ${(bytes / 1e6).toFixed(1)} MB, ${CORES} cores; load average ${os.loadavg().map((l) => l.toFixed(2)).join(' ')}`);
    console.log(`median of ${opts.repeat} runs; wall: the whole command, start-up included; run: the time the command reports\n`);
    console.log('| command | jobs | wall (s) | run (s) | pages/s (run) | vs -j 1 |');
    console.log('|---|---:|---:|---:|---:|---:|');
    // Runs a command `repeat` times; prints one row of medians.
    let single = null;
    const row = (label, jobs, args, before = () => {}) => {
      const walls = [];
      const runs = [];
      for (let r = 0; r < opts.repeat; r++) {
        before();
        const run = timeCommand(args);
        walls.push(run.seconds);
        runs.push(Number(/ in ([\d.]+) s \(/.exec(run.stderr)?.[1] ?? NaN));
      }
      const wall = median(walls);
      const seconds = median(runs);
      if (label.startsWith('build (all') && jobs === 1) single = seconds;
      const ratio = label.startsWith('build (all') && single ? (single / seconds).toFixed(2) : '';
      console.log(`| ${label} | ${jobs} | ${wall.toFixed(2)} | ${seconds.toFixed(2)} | ${Math.round(pages / seconds)} | ${ratio} |`);
    };
    const clean = () => fs.rmSync(out, { recursive: true, force: true });
    for (const jobs of opts.jobs) row('build (all written)', jobs, [BIN, 'build', tree, '--out', out, '-j', String(jobs)], clean);
    row('build (nothing changed)', CORES, [BIN, 'build', tree, '--out', out]);
    for (const jobs of [...new Set([1, 8, CORES])]) row('check', jobs, [BIN, 'check', tree, '-j', String(jobs)]);
    const files = listPages(tree);
    const list = path.join(work, 'pages.json');
    fs.writeFileSync(list, JSON.stringify(files));
    let poolSingle = null;
    for (const jobs of opts.jobs) {
      const times = [];
      for (let r = 0; r < opts.repeat; r++) {
        const run = timeCommand(['-e', POOL_SCRIPT, list, tree], { UV_THREADPOOL_SIZE: String(jobs) });
        times.push(Number(run.stdout));
      }
      const seconds = median(times);
      if (jobs === 1) poolSingle = seconds;
      const ratio = poolSingle ? (poolSingle / seconds).toFixed(2) : '';
      console.log(`| compile() on the thread pool, compilations only | ${jobs} | | ${seconds.toFixed(2)} | ${Math.round(files.length / seconds)} | ${ratio} |`);
    }
    console.log(`\nload average after: ${os.loadavg().map((l) => l.toFixed(2)).join(' ')}`);
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
}

main();
