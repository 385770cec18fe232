'use strict';

// The work done for one page, on whichever thread runs it: read the source,
// compile it, write its module when it changed, and return what the main
// thread needs (messages, the manifest entry, the data of the checks across
// pages). It never throws: a page that cannot be read or compiled comes
// back with a fatal message.

const crypto = require('node:crypto');
const fs = require('node:fs');
const { compilePage, fatal } = require('./compiler.js');
const { outputPath, writeIfChanged } = require('./output.js');

// job: { rel, abs, file, route, module (null: do not write) }
// context: { root, development, out (absolute, or null: nothing is written),
//   manifest (whether the manifest entry is wanted) }
function processPage(job, context) {
  let value;
  try {
    value = fs.readFileSync(job.abs, 'utf8');
  } catch (error) {
    return record(job, null, fatal(`cannot read the page: ${error.message}`));
  }
  const hash = crypto.createHash('sha1').update(value).digest('base64');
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
    written: null,
    ids: [],
    links: [],
    images: [],
  };
  if (result === null) return out;
  Object.assign(out, referencesOf(references, result));
  if (!context.manifest) return out;
  let frontmatter;
  try {
    frontmatter = JSON.parse(result.frontmatter);
  } catch {
    frontmatter = {};
  }
  out.entry = JSON.stringify({
    source: job.rel,
    route: job.route,
    module: job.module,
    title: result.title,
    toc: result.toc,
    links: result.links,
    languages: result.languages,
    frontmatter,
  });
  if (job.module !== null && context.out !== null) {
    try {
      out.written = writeIfChanged(outputPath(context.out, job.module), result.code);
    } catch (error) {
      out.messages.push({ severity: 'error', reason: `cannot write ${job.module}: ${error.message}`, source: 'output', fatal: false });
      out.written = 'failed';
    }
  }
  return out;
}

// Each link as written (`url`) and as rewritten (`href`, from `links`).
function referencesOf({ ids, links, images }, result) {
  const place = ({ line, column }) => ({ line: line ?? null, column: column ?? null });
  return {
    ids,
    links: links.map((link, i) => ({ url: link.url, href: result.links[i], ...place(link) })),
    images: images.map((image) => ({ src: image.src, ...place(image) })),
  };
}

module.exports = { processPage };
