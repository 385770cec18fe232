'use strict';

// What the command line prints: problem lines, summaries and the progress
// bar of a terminal.

function plural(count, word) {
  return `${count} ${word}${count === 1 ? '' : 's'}`;
}

// file:line:column: severity: message, or file: severity: message when
// the place is not known.
function formatProblem({ file, line, column, severity, message }) {
  const place = line == null ? file : `${file}:${line}:${column ?? 1}`;
  return `${place}: ${severity}: ${message}`;
}

function countProblems(problems) {
  let errors = 0;
  let warnings = 0;
  for (const problem of problems) {
    if (problem.severity === 'error') errors += 1;
    else warnings += 1;
  }
  return { errors, warnings };
}

function problemSummary(problems) {
  const { errors, warnings } = countProblems(problems);
  if (errors === 0 && warnings === 0) return 'no problems';
  const parts = [];
  if (errors > 0) parts.push(plural(errors, 'error'));
  if (warnings > 0) parts.push(plural(warnings, 'warning'));
  return parts.join(', ');
}

function rate(pages, seconds) {
  return seconds > 0 ? Math.round(pages / seconds) : pages;
}

// One line on a terminal's standard error, redrawn as pages complete and
// cleared before anything else is printed. Silent on anything but a
// terminal, and under CI.
class Progress {
  constructor(stream, enabled = Boolean(stream.isTTY) && !process.env.CI) {
    this.stream = stream;
    this.enabled = enabled;
    this.shown = false;
    this.start = 0;
    this.last = 0;
  }

  update(done, total) {
    if (!this.enabled) return;
    const now = performance.now();
    if (done === 0) this.start = now;
    else if (now - this.last < 80) return;
    this.last = now;
    const width = 24;
    const filled = total === 0 ? width : Math.round((done / total) * width);
    const seconds = (now - this.start) / 1000;
    const bar = '#'.repeat(filled) + '-'.repeat(width - filled);
    this.stream.write(`\r\x1b[K[${bar}] ${done}/${total} pages, ${rate(done, seconds)} pages/s`);
    this.shown = true;
  }

  clear() {
    if (!this.shown) return;
    this.stream.write('\r\x1b[K');
    this.shown = false;
  }
}

module.exports = { formatProblem, countProblems, problemSummary, plural, rate, Progress };
