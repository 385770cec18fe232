'use strict';

// Writing the build's files. A file whose content is already what it would
// get is left alone, so that a bundler watching the output does not rebuild
// it; a file that changes is replaced in one step (written beside, then
// renamed), so that a watcher never reads half of it.

const fs = require('node:fs');
const path = require('node:path');
const { threadId } = require('node:worker_threads');

// The absolute path of `relative` under the output directory. Paths come
// from the tree's own file names, but a path that would still leave the
// directory (an absolute one, or one with ".." steps) is refused.
function outputPath(out, relative) {
  const target = path.resolve(out, relative);
  const inside = path.relative(out, target);
  if (inside === '' || inside.startsWith('..') || path.isAbsolute(inside)) {
    throw new Error(`refusing to write outside the output directory: ${relative}`);
  }
  return target;
}

// Directories made (or found) by this thread: most pages share theirs.
const made = new Set();

function makeDirectory(dir) {
  if (made.has(dir)) return;
  fs.mkdirSync(dir, { recursive: true });
  made.add(dir);
}

// Writes `content` (a string or a Buffer) to `target` unless it already
// holds exactly that. Returns "written" or "unchanged".
function writeIfChanged(target, content) {
  try {
    const existing = fs.readFileSync(target);
    const same = typeof content === 'string' ? existing.toString('utf8') === content : existing.equals(content);
    if (same) return 'unchanged';
  } catch (error) {
    if (error.code !== 'ENOENT' && error.code !== 'EISDIR') throw error;
  }
  const dir = path.dirname(target);
  makeDirectory(dir);
  const temporary = `${target}.${process.pid}-${threadId}.tmp`;
  try {
    try {
      fs.writeFileSync(temporary, content);
    } catch (error) {
      // The directory was removed since (its last page went away).
      if (error.code !== 'ENOENT') throw error;
      made.delete(dir);
      makeDirectory(dir);
      fs.writeFileSync(temporary, content);
    }
    fs.renameSync(temporary, target);
  } catch (error) {
    fs.rmSync(temporary, { force: true });
    throw error;
  }
  return 'written';
}

// Removes a file the build wrote before and no longer makes (a module or an
// image), then the directories that removal left empty, up to the output
// directory.
function removeOutput(out, relative) {
  let target;
  try {
    target = outputPath(out, relative);
  } catch {
    return false;
  }
  try {
    fs.unlinkSync(target);
  } catch {
    return false;
  }
  for (let dir = path.dirname(target); dir !== out && dir.startsWith(out + path.sep); dir = path.dirname(dir)) {
    try {
      fs.rmdirSync(dir);
    } catch {
      break;
    }
  }
  return true;
}

module.exports = { outputPath, writeIfChanged, removeOutput };
