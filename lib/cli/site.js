'use strict';

// One documentation tree as the command line sees it: its pages, what each
// compiled to, and the problems found in each page and across pages. A full
// run compiles every page; an update (in watch mode) compiles the pages that
// changed and checks again the pages whose links depend on them.

const fs = require('node:fs');
const path = require('node:path');
const { findPages, isFile, routeOf, moduleOf } = require('./tree.js');
const { routeKey } = require('./links.js');
const { checkLinks, fragmentProblem, problem } = require('./check_links.js');
const { outputPath, writeIfChanged, removeOutput } = require('./output.js');

const MANIFEST = 'manifest.json';

function addTo(index, key, value) {
  let set = index.get(key);
  if (!set) index.set(key, (set = new Set()));
  set.add(value);
}

function removeFrom(index, key, value) {
  const set = index.get(key);
  if (!set) return;
  set.delete(value);
  if (set.size === 0) index.delete(key);
}

function statOf(abs) {
  try {
    const stat = fs.statSync(abs);
    return `${stat.ino}:${stat.size}:${stat.mtimeMs}`;
  } catch {
    return null;
  }
}

// The path of a page relative to `base`, with "/" separators.
function posixRelative(base, abs) {
  return path.relative(base, abs).split(path.sep).join('/');
}

class Site {
  // options: { dir, root, out (null for check), development, strict, watch }
  //   dir, root and out as the user wrote them.
  constructor({ dir, root, out, development, strict, watch = false }) {
    // When watching, each page's file identity is noted before it is read,
    // so that updates can tell the pages changed since.
    this.watching = watch;
    this.dirAbs = path.resolve(dir);
    this.rootAbs = path.resolve(root ?? dir);
    this.outAbs = out == null ? null : path.resolve(out);
    this.development = development;
    // Cross-page problems are errors in `check` and with --strict, warnings
    // in a plain build.
    this.linkSeverity = this.outAbs === null || strict ? 'error' : 'warning';
    // The root as written: pages are named by it in messages and in the
    // compiled code, so that their paths read as the user wrote them.
    const rootText = path.normalize(root ?? dir).replace(/(.)\/+$/, '$1');
    this.pagePrefix = rootText === '/' ? '/' : `${rootText}/`;
    this.compileRoot = rootText;
    this.pages = new Map(); // rel → page
    this.byKey = new Map(); // route key → rels
    this.byModule = new Map(); // module → rels, the first one is built
    this.backlinks = new Map(); // route key → rels of the pages that link to it
    this.fileRefs = new Map(); // absolute file → rels of the pages that use it
    this.directories = [];
    // The route under which the tree's pages lie, "" when the tree is the root.
    const treeRoute = posixRelative(this.rootAbs, this.dirAbs);
    this.treeRoute = treeRoute === '' ? '' : `/${treeRoute}`;
    this.previousEntries = new Map(); // rel → { entry, outputs } of the build before this run
    this.lastOutputs = new Map(); // rel → files in the output directory, as last written
    this.pendingFragments = []; // { page, link } checked by a worker but for the fragment
  }

  // The tree does not lie under the root: links could not be resolved.
  outsideRoot() {
    const inside = path.relative(this.rootAbs, this.dirAbs);
    return inside.startsWith('..') || path.isAbsolute(inside);
  }

  context() {
    return {
      root: this.compileRoot,
      development: this.development,
      tree: this.dirAbs,
      out: this.outAbs,
      manifest: this.outAbs !== null,
      watching: this.watching,
    };
  }

  skippedDirectories() {
    return this.outAbs !== null && this.outAbs !== this.dirAbs ? [this.outAbs] : [];
  }

  // A page not compiled yet. Its file's identity (for watching) is read
  // only when asked for: a single run does not need it.
  newPage(rel, withStat) {
    const abs = path.join(this.dirAbs, ...rel.split('/'));
    const fromRoot = this.treeRoute === '' ? rel : `${this.treeRoute.slice(1)}/${rel}`;
    const route = routeOf(fromRoot);
    return {
      rel,
      abs,
      file: this.pagePrefix + fromRoot,
      route,
      key: routeKey(route),
      module: moduleOf(rel),
      stat: withStat ? statOf(abs) : null,
      hash: null,
      fatal: true,
      compiled: false,
      messages: [],
      entry: null,
      outputs: [],
      written: null,
      ids: new Set(),
      links: [],
      images: [],
      crossProblems: [],
      targets: new Set(),
      files: new Set(),
    };
  }

  // Only the first page (in path order) of those that would make the same
  // module is built; the others are reported.
  isBuilt(page) {
    return this.byModule.get(page.module)?.values().next().value === page.rel;
  }

  jobOf(page) {
    const built = this.outAbs !== null && this.isBuilt(page);
    return { rel: page.rel, abs: page.abs, file: page.file, route: page.route, module: built ? page.module : null };
  }

  addPage(page) {
    this.pages.set(page.rel, page);
    addTo(this.byKey, page.key, page.rel);
    const owners = this.byModule.get(page.module);
    if (owners) {
      // Keep the set in path order.
      const sorted = [...owners, page.rel].sort();
      this.byModule.set(page.module, new Set(sorted));
    } else {
      this.byModule.set(page.module, new Set([page.rel]));
    }
  }

  deletePage(page) {
    this.pages.delete(page.rel);
    removeFrom(this.byKey, page.key, page.rel);
    removeFrom(this.byModule, page.module, page.rel);
    this.forgetReferences(page);
  }

  // Takes in a page's record; returns the page.
  apply(record) {
    const page = this.pages.get(record.rel);
    if (!page) return null;
    page.compiled = true;
    page.hash = record.hash;
    page.messages = record.messages;
    page.fatal = record.fatal;
    page.written = record.written;
    // A page that could not be compiled keeps what it had (see also
    // keepPreviousBuild).
    if (record.fatal) return page;
    page.entry = record.entry;
    page.outputs = record.outputs;
    page.ids = new Set(record.ids);
    page.links = record.links;
    page.images = record.images;
    if (record.checked) {
      // Checked on the worker: its problems, and the fragments of other
      // pages, which are checked once every page is compiled.
      this.forgetReferences(page);
      page.crossProblems = this.duplicateProblems(page).concat(record.problems);
      for (const key of record.linked) this.noteLinked(page, key);
      for (const abs of record.used) this.noteUsed(page, abs);
      for (const link of record.fragments) this.pendingFragments.push({ page, link });
    }
    return page;
  }

  checkPendingFragments() {
    for (const { page, link } of this.pendingFragments) {
      const found = fragmentProblem(page, link, this.pagesWithKey(link.target.key), this.linkSeverity);
      if (found) page.crossProblems.push(found);
    }
    this.pendingFragments = [];
  }

  forgetReferences(page) {
    for (const key of page.targets) removeFrom(this.backlinks, key, page.rel);
    for (const file of page.files) removeFrom(this.fileRefs, file, page.rel);
    page.targets = new Set();
    page.files = new Set();
  }

  // The checks across pages for one page, on the main thread (watch mode
  // checks pages again here; a full run has the workers check them).
  check(page, fileExists) {
    this.forgetReferences(page);
    const problems = this.duplicateProblems(page);
    if (!page.fatal) {
      problems.push(...checkLinks(page, {
        ...this.checkSettings(),
        routeExists: (key) => this.byKey.has(key),
        fileExists,
        fragment: (link) => fragmentProblem(page, link, this.pagesWithKey(link.target.key), this.linkSeverity),
        linked: (key) => this.noteLinked(page, key),
        used: (abs) => this.noteUsed(page, abs),
      }));
    }
    page.crossProblems = problems;
  }

  // What the checks of every thread need to know of the tree.
  checkSettings() {
    return { severity: this.linkSeverity, treeRoute: this.treeRoute, rootAbs: this.rootAbs };
  }

  // What a page relies on is indexed only when watching: updates look it up.
  noteLinked(page, key) {
    if (!this.watching) return;
    page.targets.add(key);
    addTo(this.backlinks, key, page.rel);
  }

  noteUsed(page, abs) {
    if (!this.watching) return;
    page.files.add(abs);
    addTo(this.fileRefs, abs, page.rel);
  }

  duplicateProblems(page) {
    if (this.isBuilt(page)) return [];
    const first = this.pages.get(this.byModule.get(page.module).values().next().value);
    return [problem(page, { line: null, column: null }, this.linkSeverity, 'duplicate-route',
      `the page ${first.file} has the same route ${page.route}; only that page is built`)];
  }

  pagesWithKey(key) {
    return [...(this.byKey.get(key) ?? [])].map((rel) => this.pages.get(rel));
  }

  // The page's problems, by place; those without a place first.
  problemsOf(page) {
    const compiler = page.messages.map((message) => ({
      file: page.file,
      line: message.line ?? null,
      column: message.column ?? null,
      severity: message.severity,
      message: message.reason,
      source: message.source,
      rule: null,
    }));
    return compiler.concat(page.crossProblems).sort((a, b) => (a.line ?? 0) - (b.line ?? 0) || (a.column ?? 0) - (b.column ?? 0));
  }

  problems(rels = this.pages.keys()) {
    const all = [];
    for (const rel of [...rels].sort()) {
      const page = this.pages.get(rel);
      if (page) all.push(...this.problemsOf(page));
    }
    return all;
  }

  // The files each page of the last build had in the output directory, from
  // its manifest: they are removed when no page makes them any more.
  readPreviousManifest() {
    if (this.outAbs === null) return;
    let manifest;
    try {
      manifest = JSON.parse(fs.readFileSync(path.join(this.outAbs, MANIFEST), 'utf8'));
    } catch {
      return; // no manifest yet, or not one of ours: nothing to carry over
    }
    for (const entry of Array.isArray(manifest?.pages) ? manifest.pages : []) {
      if (typeof entry?.source !== 'string') continue;
      const outputs = [entry.module, ...(Array.isArray(entry.assets) ? entry.assets : [])].filter(
        (file) => typeof file === 'string' && file !== MANIFEST);
      this.previousEntries.set(entry.source, { entry: JSON.stringify(entry), outputs });
    }
    this.lastOutputs = new Map([...this.previousEntries].map(([rel, { outputs }]) => [rel, outputs]));
  }

  // A page that could not be compiled keeps its entry and files of the
  // last build.
  keepPreviousBuild() {
    for (const page of this.pages.values()) {
      const previous = this.previousEntries.get(page.rel);
      if (page.fatal && page.entry === null && previous) {
        page.entry = previous.entry;
        page.outputs = previous.outputs;
      }
    }
  }

  // Writes the manifest and removes the files of the last build that no
  // page makes any more. Returns the number of files removed.
  writeManifest() {
    const entries = [];
    const outputs = new Map();
    for (const rel of [...this.pages.keys()].sort()) {
      const page = this.pages.get(rel);
      if (page.entry === null || !this.isBuilt(page)) continue;
      entries.push(page.entry);
      outputs.set(rel, page.outputs);
    }
    const kept = new Set([...outputs.values()].flat());
    let removed = 0;
    for (const files of this.lastOutputs.values()) {
      for (const file of files) {
        if (!kept.has(file) && removeOutput(this.outAbs, file)) removed += 1;
      }
    }
    this.lastOutputs = outputs;
    const text = entries.length === 0 ? '{"pages":[]}\n' : `{"pages":[\n${entries.join(',\n')}\n]}\n`;
    fs.mkdirSync(this.outAbs, { recursive: true });
    writeIfChanged(outputPath(this.outAbs, MANIFEST), text);
    return removed;
  }

  // Compiles and checks the whole tree. progress(done, total) is called as
  // pages complete.
  async full(pool, progress = () => {}) {
    const { pages, directories } = findPages(this.dirAbs, this.skippedDirectories());
    this.directories = directories;
    for (const rel of pages) this.addPage(this.newPage(rel, this.watching));
    // The workers check each page as it compiles; the last build's
    // manifest is read while the first pages compile.
    pool.share({ ...this.checkSettings(), routes: new Set(this.byKey.keys()) });
    const compiling = this.compile([...this.pages.values()], pool, progress);
    this.readPreviousManifest();
    await compiling;
    pool.share(null);
    this.keepPreviousBuild();
    this.checkPendingFragments();
    // A page that could not be compiled is reported as a duplicate, if it is one.
    for (const page of this.pages.values()) if (page.fatal) page.crossProblems = this.duplicateProblems(page);
    const removed = this.outAbs === null ? 0 : this.writeManifest();
    return { pages: this.pages.size, ...this.writeCounts(this.pages.values()), removed };
  }

  async compile(pages, pool, progress) {
    let done = 0;
    progress(0, pages.length);
    await pool.run(pages.map((page) => this.jobOf(page)), (record) => {
      this.apply(record);
      progress(++done, pages.length);
    });
  }

  writeCounts(pages) {
    let written = 0;
    let unchanged = 0;
    for (const page of pages) {
      if (page.written === 'written') written += 1;
      else if (page.written === 'unchanged') unchanged += 1;
    }
    return { written, unchanged };
  }

  fileCache() {
    const known = new Map();
    return (abs) => {
      let exists = known.get(abs);
      if (exists === undefined) known.set(abs, (exists = isFile(abs)));
      return exists;
    };
  }

  // After the tree changed: finds the pages added, changed and deleted,
  // compiles the added and changed ones and checks again every page whose
  // links or images depend on what changed. `paths` are the absolute paths
  // the file watcher named (non-page files among them: images).
  async update(pool, paths, progress = () => {}) {
    const { pages: found, directories } = findPages(this.dirAbs, this.skippedDirectories());
    this.directories = directories;
    const foundSet = new Set(found);
    const added = [];
    const deleted = [];
    const changed = [];
    for (const page of [...this.pages.values()]) {
      if (!foundSet.has(page.rel)) {
        deleted.push(page);
        this.deletePage(page);
      }
    }
    for (const rel of found) {
      const existing = this.pages.get(rel);
      if (!existing) {
        const page = this.newPage(rel, true);
        this.addPage(page);
        added.push(page);
      } else {
        const stat = statOf(existing.abs);
        if (stat !== existing.stat) {
          existing.stat = stat;
          changed.push(existing);
        }
      }
    }
    // Pages that now build a module another page built before.
    const modules = new Set([...added, ...deleted].map((page) => page.module));
    const rebuilt = [];
    for (const module of modules) {
      const owner = this.byModule.get(module)?.values().next().value;
      const page = owner && this.pages.get(owner);
      if (page && !added.includes(page) && !changed.includes(page)) rebuilt.push(page);
    }
    // A build copies the images of its pages: pages whose images changed
    // are built again.
    if (this.outAbs !== null) {
      for (const file of paths) {
        for (const rel of this.fileRefs.get(file) ?? []) {
          const page = this.pages.get(rel);
          if (page && !added.includes(page) && !changed.includes(page) && !rebuilt.includes(page)) rebuilt.push(page);
        }
      }
    }
    const before = new Map(changed.map((page) => [page.rel, page.hash]));
    const toCompile = [...added, ...changed, ...rebuilt];
    await this.compile(toCompile, pool, progress);
    const edited = changed.filter((page) => page.hash !== before.get(page.rel));

    const recheck = new Set([...added, ...edited, ...rebuilt].map((page) => page.rel));
    for (const page of [...added, ...edited, ...deleted, ...rebuilt]) {
      for (const rel of this.backlinks.get(page.key) ?? []) recheck.add(rel);
      for (const rel of this.byModule.get(page.module) ?? []) recheck.add(rel);
    }
    for (const file of paths) {
      for (const rel of this.fileRefs.get(file) ?? []) recheck.add(rel);
    }
    const exists = this.fileCache();
    for (const rel of recheck) {
      const page = this.pages.get(rel);
      if (page) this.check(page, exists);
    }
    if (this.outAbs !== null && (toCompile.length > 0 || deleted.length > 0)) this.writeManifest();
    return {
      compiled: toCompile.filter((page) => page.hash !== before.get(page.rel) || !before.has(page.rel)),
      added,
      deleted,
      rechecked: [...recheck].filter((rel) => this.pages.has(rel)),
      ...this.writeCounts(toCompile),
    };
  }
}

module.exports = { Site };
