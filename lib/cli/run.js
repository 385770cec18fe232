'use strict';

// Runs `build` or `check` over a tree once, or keeps watching it.

const { Site } = require('./site.js');
const { PagePool } = require('./pool.js');
const { TreeWatcher } = require('./watch.js');
const { formatProblem, countProblems, problemSummary, plural, rate, Progress } = require('./report.js');

function printProblems(problems, options, io, { oneLine = false } = {}) {
  if (options.json) {
    io.stdout.write(`${JSON.stringify(problems, null, oneLine ? undefined : 2)}\n`);
    return;
  }
  // `check` reports its findings on standard output; `build` makes files
  // and keeps standard output free, its problems go to standard error.
  const stream = options.mode === 'check' ? io.stdout : io.stderr;
  if (problems.length > 0) stream.write(problems.map(formatProblem).join('\n') + '\n');
}

function seconds(start) {
  return (performance.now() - start) / 1000;
}

function fullSummary(options, stats, problems, elapsed) {
  const time = `in ${elapsed.toFixed(2)} s (${rate(stats.pages, elapsed)} pages/s)`;
  if (options.mode === 'check') return `checked ${plural(stats.pages, 'page')} ${time}: ${problemSummary(problems)}`;
  const files = [`${stats.written} written`, `${stats.unchanged} unchanged`];
  if (stats.removed > 0) files.push(`${stats.removed} removed`);
  return `built ${plural(stats.pages, 'page')} ${time} into ${options.out} (${files.join(', ')}): ${problemSummary(problems)}`;
}

function exitStatus(problems) {
  return countProblems(problems).errors > 0 ? 1 : 0;
}

async function runTree(options, io) {
  const site = new Site(options);
  if (site.outsideRoot()) {
    io.stderr.write(`tavelle-mdx: the directory ${options.dir} is not inside the root directory ${options.root}\n`);
    return 2;
  }
  const pool = new PagePool(options.jobs, site.context());
  const progress = new Progress(io.stderr);
  const start = performance.now();
  let stats;
  try {
    stats = await site.full(pool, (done, total) => progress.update(done, total));
  } catch (error) {
    progress.clear();
    await pool.close();
    io.stderr.write(`tavelle-mdx: ${error.message}\n`);
    return 2;
  }
  const elapsed = seconds(start);
  progress.clear();
  const problems = site.problems();
  printProblems(problems, options, io, { oneLine: options.watch });
  io.stderr.write(`${fullSummary(options, stats, problems, elapsed)}\n`);
  if (!options.watch) {
    await pool.close();
    return exitStatus(problems);
  }
  return watchTree(site, pool, options, io, progress);
}

// Keeps the tree's state current until Ctrl-C (or SIGTERM) and prints,
// after each burst of changes, the problems of the pages compiled or
// checked again and the tree's totals.
function watchTree(site, pool, options, io, progress) {
  return new Promise((resolve) => {
    let running = false;
    let queued = null;
    let stopped = false;
    const watcher = new TreeWatcher((paths) => {
      if (running) {
        queued = queued ?? new Set();
        for (const file of paths) queued.add(file);
        return;
      }
      cycle(paths);
    });
    const cycle = async (paths) => {
      running = true;
      const start = performance.now();
      try {
        const change = await site.update(pool, paths, (done, total) => progress.update(done, total));
        progress.clear();
        if (stopped) return;
        watcher.sync(site.directories);
        if (change.compiled.length > 0 || change.deleted.length > 0 || change.rechecked.length > 0) {
          const rels = new Set([...change.compiled.map((page) => page.rel), ...change.rechecked]);
          printProblems(site.problems(rels), options, io, { oneLine: true });
          const parts = [];
          if (change.compiled.length > 0) parts.push(`compiled ${plural(change.compiled.length, 'page')}`);
          if (change.deleted.length > 0) parts.push(`${plural(change.deleted.length, 'page')} deleted`);
          if (change.rechecked.length > 0) parts.push(`checked ${plural(change.rechecked.length, 'page')}`);
          const elapsed = seconds(start);
          io.stderr.write(`${parts.join(', ')} in ${elapsed.toFixed(2)} s; ${plural(site.pages.size, 'page')}: ${problemSummary(site.problems())}\n`);
        }
      } catch (error) {
        progress.clear();
        io.stderr.write(`tavelle-mdx: ${error.message}\n`);
      } finally {
        running = false;
      }
      if (queued && !stopped) {
        const next = queued;
        queued = null;
        cycle(next);
      }
    };
    const stop = () => {
      if (stopped) return;
      stopped = true;
      watcher.close();
      progress.clear();
      io.stderr.write('stopped watching\n');
      pool.close().then(() => resolve(0));
    };
    process.once('SIGINT', stop);
    process.once('SIGTERM', stop);
    watcher.sync(site.directories, { initial: true });
    io.stderr.write(`watching ${options.dir} for changes (Ctrl-C to stop)\n`);
  });
}

module.exports = { runTree };
