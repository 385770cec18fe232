#!/usr/bin/env node
'use strict';

// Scaling of `compile()` on the libuv thread pool, through the addon: the
// page fixtures compiled with UV_THREADPOOL_SIZE = 1, 2, 4 and 8, each in its
// own Node process, as many compilations in flight as there are pages. The
// speed-up is the pages per second on N threads over those on one, measured
// in the same run; the table gives the minimum and the median over the runs. Beside it,
// the CPU time per page of the main thread (where every result is turned
// into JavaScript values, so it bounds the scaling) and of the whole process:
// both move much less with the machine's load than the wall-clock rates.
// The last column says how loaded the machine was: the time the process's
// threads were ready to run but waited for a CPU, against the time they ran
// (0% on an idle machine; far above, and the speed-ups measure the machine).
// With --addons, each run measures every listed build of the native module in
// turn (the order reversed every other run), so that a change is compared
// with its base under the same load: one table per build.
//
//   node bench/pool_bench.js [--runs N] [--rounds PASSES] [--threads 1,2,4,8] [--mdx]
//                            [--addons BASE.node,CHANGED.node] [FILE.jsonl ...]

const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

function loadPages(files) {
  const pages = [];
  for (const file of files) {
    for (const line of fs.readFileSync(file, 'utf8').split('\n')) {
      if (!line) continue;
      const c = JSON.parse(line);
      pages.push({ name: c.name.replace(/\.(md|mdx)$/, ''), source: c.source });
    }
  }
  return pages;
}

// One measurement inside a child process: the seconds that `rounds` passes
// over all pages take.
async function child(files, rounds, mdx) {
  const { compile } = require('../index.js');
  const pages = loadPages(files);
  const options = pages.map((p) => ({
    value: p.source,
    filepath: `docs/${p.name}.${mdx ? 'mdx' : 'md'}`,
    development: false,
    root: 'docs',
  }));
  // The pages in turn as one stream, as many in flight as there are pages:
  // each compilation that ends starts the next, so the pool never waits at a
  // barrier for the last, longest pages of a pass (that measured the tail).
  const stream = (count) =>
    new Promise((resolve) => {
      let started = 0;
      let ended = 0;
      const next = () => {
        if (started === count) return;
        compile(options[started++ % options.length])
          .catch(() => null)
          .then(() => (++ended === count ? resolve() : next()));
      };
      for (let i = 0; i < Math.min(options.length, count); i++) next();
    });
  await stream(options.length); // warm-up
  const mainBefore = mainThreadNs();
  const tasksBefore = threadTimes();
  const cpuBefore = process.cpuUsage();
  const start = process.hrtime.bigint();
  await stream(options.length * rounds);
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  const mainNs = mainThreadNs() - mainBefore;
  const tasksAfter = threadTimes();
  const cpu = process.cpuUsage(cpuBefore);
  const bytes = pages.reduce((n, p) => n + Buffer.byteLength(p.source), 0) * rounds;
  const count = pages.length * rounds;
  process.stdout.write(
    JSON.stringify({
      seconds,
      pages: count,
      bytes,
      mainUs: mainNs / 1e3 / count,
      cpuUs: (cpu.user + cpu.system) / count,
      waitShare: (tasksAfter.wait - tasksBefore.wait) / (tasksAfter.run - tasksBefore.run),
    }) + '\n',
  );
}

// The CPU time the main thread has used so far, in nanoseconds (Linux's
// scheduler statistics; NaN where there are none).
function mainThreadNs() {
  try {
    return Number(fs.readFileSync(`/proc/self/task/${process.pid}/schedstat`, 'utf8').split(' ')[0]);
  } catch {
    return NaN;
  }
}

// The nanoseconds all threads of the process have run and have waited,
// ready, for a CPU (NaN where Linux's scheduler statistics are missing).
function threadTimes() {
  let run = 0;
  let wait = 0;
  try {
    for (const task of fs.readdirSync('/proc/self/task')) {
      try {
        const [ran, waited] = fs.readFileSync(`/proc/self/task/${task}/schedstat`, 'utf8').split(' ').map(Number);
        run += ran;
        wait += waited;
      } catch {
        // the thread ended in between
      }
    }
  } catch {
    return { run: NaN, wait: NaN };
  }
  return { run, wait };
}

function median(values) {
  const s = [...values].sort((a, b) => a - b);
  const n = s.length;
  return n % 2 ? s[(n - 1) / 2] : (s[n / 2 - 1] + s[n / 2]) / 2;
}

function main() {
  const args = process.argv.slice(2);
  let runs = 5;
  let threads = [1, 2, 4, 8];
  let mdx = false;
  let rounds = 16;
  let addons = [undefined];
  const files = [];
  for (let i = 0; i < args.length; i++) {
    if (args[i] === '--runs') runs = Math.max(1, Number(args[++i]));
    else if (args[i] === '--threads') threads = args[++i].split(',').map(Number);
    else if (args[i] === '--mdx') mdx = true;
    else if (args[i] === '--rounds') rounds = Math.max(1, Number(args[++i]));
    else if (args[i] === '--addons') addons = args[++i].split(',').map((file) => path.resolve(file));
    else if (args[i] === '--child') {
      const [list, r, m] = args.slice(i + 1);
      return child(list.split(path.delimiter), Number(r), m === 'mdx');
    } else files.push(args[i]);
  }
  if (files.length === 0) {
    const dir = path.join(__dirname, '..', '..', 'shared', 'fixtures', 'mdast');
    files.push(path.join(dir, 'pages-vue.jsonl'), path.join(dir, 'pages-mdxdocs.jsonl'));
  }
  // `addon` undefined: the one index.js finds.
  const measure = (n, addon) => {
    const env = { ...process.env, UV_THREADPOOL_SIZE: String(n) };
    if (addon !== undefined) env.TAVELLE_MDX_ADDON = addon;
    const out = execFileSync(
      process.execPath,
      [__filename, '--child', files.join(path.delimiter), String(rounds), mdx ? 'mdx' : 'md'],
      { env, stdio: ['ignore', 'pipe', 'ignore'] },
    );
    return JSON.parse(out.toString());
  };
  // Each run measures every pool size, so one run's ratios share its load.
  const series = () => new Map(threads.map((n) => [n, []]));
  const measured = addons.map(() => ({ rates: series(), mainUs: series(), cpuUs: series(), waitShare: series() }));
  for (let r = 0; r < runs; r++) {
    for (let k = 0; k < addons.length; k++) {
      const a = r % 2 === 0 ? k : addons.length - 1 - k;
      const m = measured[a];
      for (const n of threads) {
        const one = measure(n, addons[a]);
        m.rates.get(n).push(one.pages / one.seconds);
        m.mainUs.get(n).push(one.mainUs);
        m.cpuUs.get(n).push(one.cpuUs);
        m.waitShare.get(n).push(one.waitShare);
      }
    }
  }
  process.stdout.write(`# pool_bench: ${mdx ? 'mdx' : 'md'}, ${runs} runs, load ${os.loadavg().map((x) => x.toFixed(1)).join(' ')}\n`);
  addons.forEach((addon, a) => {
    const { rates, mainUs, cpuUs, waitShare } = measured[a];
    const base = rates.get(threads[0]);
    process.stdout.write(`\n${addon === undefined ? '' : `## ${addon}\n\n`}`);
    process.stdout.write(
      '| threads | pages/s (median) | speed-up min | speed-up median | goal 0.75 x N | main thread µs/page (median) | all threads µs/page (median) | waited for a CPU (median) |\n' +
        '|---|---|---|---|---|---|---|---|\n',
    );
    for (const n of threads) {
      const speedups = rates.get(n).map((rate, r) => rate / base[r]);
      process.stdout.write(
        `| ${n} | ${median(rates.get(n)).toFixed(0)} | ${Math.min(...speedups).toFixed(2)} | ${median(speedups).toFixed(2)} | ` +
          `${n === threads[0] ? '' : (0.75 * n / threads[0]).toFixed(2)} | ${median(mainUs.get(n)).toFixed(1)} | ${median(cpuUs.get(n)).toFixed(0)} | ` +
          `${(100 * median(waitShare.get(n))).toFixed(0)}% |\n`,
      );
    }
  });
}

const result = main();
if (result instanceof Promise) result.catch((error) => {
  process.stderr.write(`${error.stack}\n`);
  process.exit(1);
});
