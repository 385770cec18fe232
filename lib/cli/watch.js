'use strict';

// Watches the directories of a tree, one non-recursive watcher each (the
// recursive mode is not there on every platform and version), and reports
// the paths named by the events of a burst once the burst is over.

const fs = require('node:fs');
const path = require('node:path');

const DEBOUNCE_MS = 60;

class TreeWatcher {
  constructor(onChange, debounceMs = DEBOUNCE_MS) {
    this.onChange = onChange;
    this.debounceMs = debounceMs;
    this.watchers = new Map(); // directory → fs.FSWatcher
    this.pending = new Set();
    this.timer = null;
  }

  // Watches exactly the given directories. A directory watched for the first
  // time after the start counts as changed: files may have come into it
  // before its watcher was there.
  sync(directories, { initial = false } = {}) {
    const wanted = new Set(directories);
    for (const [dir, watcher] of this.watchers) {
      if (!wanted.has(dir)) {
        watcher.close();
        this.watchers.delete(dir);
      }
    }
    for (const dir of wanted) {
      if (this.watchers.has(dir)) continue;
      let watcher;
      try {
        watcher = fs.watch(dir, { persistent: true }, (event, name) => this.event(name ? path.join(dir, name) : dir));
      } catch {
        continue; // gone already; the next scan drops it
      }
      // A watched directory that is removed reports an error: the scan
      // that follows finds out what changed.
      watcher.on('error', () => {
        watcher.close();
        this.watchers.delete(dir);
        this.event(dir);
      });
      this.watchers.set(dir, watcher);
      if (!initial) this.event(dir);
    }
  }

  event(file) {
    this.pending.add(file);
    clearTimeout(this.timer);
    this.timer = setTimeout(() => {
      const paths = this.pending;
      this.pending = new Set();
      this.onChange(paths);
    }, this.debounceMs);
  }

  close() {
    clearTimeout(this.timer);
    for (const watcher of this.watchers.values()) watcher.close();
    this.watchers.clear();
  }
}

module.exports = { TreeWatcher };
