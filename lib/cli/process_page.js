'use strict';

// The work done for one page, on whichever thread runs it: read the source,
// compile it, write its module when it changed, and return what the main
// thread needs (messages, the manifest entry, the data of the checks across
// pages). It never throws: a page that cannot be read or compiled comes
// back with a fatal message.

const crypto = require('node:crypto');
const fs = require('node:fs');
const { compilePage, fatal } = require('./compiler.js');
const path = require('node:path');
const { outputPath, writeIfChanged } = require('./output.js');
const { fileBeside, isRelative, linkTarget } = require('./links.js');
const { checkLinks } = require('./check_links.js');
const { isFile } = require('./tree.js');

// job: { rel, abs, file, route, module (null: do not write) }
// context: { root, development, tree (absolute), out (absolute, or null:
//   nothing is written), manifest (whether the manifest entry is wanted),
//   watching, checks (null, or what the checks need: severity, treeRoute,
//   rootAbs, routes: the Set of the tree's route keys) }
function processPage(job, context) {
  let value;
  try {
    value = fs.readFileSync(job.abs, 'utf8');
  } catch (error) {
    return record(job, null, fatal(`cannot read the page: ${error.message}`));
  }
  // When watching, the hash tells an edit from a file touched but unchanged.
  const hash = context.watching ? crypto.createHash('sha1').update(value).digest('base64') : null;
  let page;
  try {
    page = compilePage({ value, filepath: job.file, development: context.development, root: context.root });
  } catch (error) {
    page = fatal(`internal error: ${error.message}`);
  }
  return record(job, hash, page, context);
}

function record(job, hash, { result, messages, references }, context) {
  const out = {
    rel: job.rel,
    hash,
    messages: messages.map(({ severity, reason, source, fatal: isFatal, line, column }) => ({
      severity, reason, source, fatal: Boolean(isFatal), line, column,
    })),
    fatal: result === null,
    entry: null,
    outputs: [],
    written: null,
    ids: [],
    links: [],
    images: [],
  };
  if (result === null) return out;
  Object.assign(out, referencesOf(references, result));
  if (context.checks) Object.assign(out, checkHere(job, out, context));
  if (context.manifest) addBuild(job, out, result, context);
  // Checked here and not watching: the main thread needs no links or images.
  if (out.checked && !context.watching) Object.assign(out, { links: [], images: [] });
  return out;
}

// The manifest entry of the page, its module and its images, written.
function addBuild(job, out, result, context) {
  let frontmatter;
  try {
    frontmatter = JSON.parse(result.frontmatter);
  } catch {
    frontmatter = {};
  }
  const assets = job.module === null ? [] : localAssets(job, out.images, context, out.messages);
  out.entry = JSON.stringify({
    source: job.rel,
    route: job.route,
    module: job.module,
    title: result.title,
    toc: result.toc,
    links: result.links,
    languages: result.languages,
    frontmatter,
    assets: assets.map((asset) => asset.rel),
  });
  if (job.module !== null) {
    out.outputs = [job.module, ...assets.map((asset) => asset.rel)];
    const write = (relative, content) => {
      try {
        return writeIfChanged(outputPath(context.out, relative), content);
      } catch (error) {
        out.messages.push({ severity: 'error', reason: `cannot write ${relative}: ${error.message}`, source: 'output', fatal: false });
        return 'failed';
      }
    };
    out.written = write(job.module, result.code);
    for (const asset of assets) write(asset.rel, asset.content);
  }
}

// The page's local images, which its module imports by their relative
// paths: they are copied to the same place under the output directory, so
// that the imports resolve there. An image outside the tree has no such
// place and is reported; a missing one is left to the checks.
function localAssets(job, images, context, messages) {
  const assets = [];
  for (const image of images) {
    if (!isRelative(image.src)) continue;
    const abs = fileBeside(job.abs, image.src);
    const rel = path.relative(context.tree, abs);
    if (rel === '' || rel.startsWith('..') || path.isAbsolute(rel)) {
      messages.push({ severity: 'warning', reason: `the image ${image.src} lies outside the tree and is not copied to the output`, source: 'output', fatal: false, line: image.line, column: image.column });
      continue;
    }
    if (assets.some((asset) => asset.abs === abs)) continue;
    let content;
    try {
      content = fs.readFileSync(abs);
    } catch {
      continue; // a missing image, which the checks report
    }
    assets.push({ abs, rel: rel.split(path.sep).join('/'), content });
  }
  return assets;
}

// Files seen by this thread in this run of checks.
let known = new Map();
let knownFor = null;

// The checks of the page, against the routes of the whole tree; fragments
// of other pages are left to the main thread.
function checkHere(job, out, context) {
  const { checks, watching } = context;
  if (knownFor !== checks) {
    known = new Map();
    knownFor = checks;
  }
  const fragments = [];
  const linked = [];
  const used = [];
  const problems = checkLinks({ file: job.file, abs: job.abs, ids: new Set(out.ids), links: out.links, images: out.images }, {
    ...checks,
    routeExists: (key) => checks.routes.has(key),
    fileExists: (abs) => {
      let exists = known.get(abs);
      if (exists === undefined) known.set(abs, (exists = isFile(abs)));
      return exists;
    },
    fragment: (link) => {
      fragments.push(link);
      return null;
    },
    linked: (key) => watching && linked.push(key),
    used: (abs) => watching && used.push(abs),
  });
  return { checked: true, problems, fragments, linked, used };
}

// Each link as written (`url`) and what it points at (`target`, read from
// the rewritten href of `links`), read here on the worker threads so that
// the main thread only looks them up. Links the checks leave alone are
// dropped, and so are the links the compiler made itself without a place
// (heading anchors, footnote references), which point at ids it made.
function referencesOf({ ids, links, images }, result) {
  const place = ({ line, column }) => ({ line: line ?? null, column: column ?? null });
  const checked = [];
  links.forEach((link, i) => {
    const target = linkTarget({ url: link.url, href: result.links[i] });
    if (target === null || (target.kind === 'self' && link.line === undefined)) return;
    checked.push({ url: link.url, target, ...place(link) });
  });
  return {
    ids,
    links: checked,
    images: images.map((image) => ({ src: image.src, ...place(image) })),
  };
}

module.exports = { processPage };
