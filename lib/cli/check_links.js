'use strict';

// The checks of one page's links and images against the rest of the tree.
// The same function serves the worker threads, which check each page as it
// compiles (against the routes of the whole tree, leaving fragments of
// other pages to the main thread), and the main thread, which checks pages
// again in watch mode.

const path = require('node:path');
const { fileBeside, isRelative } = require('./links.js');

// The files under the root that would have the route key `key`.
function pageFiles(rootAbs, key) {
  const base = path.join(rootAbs, ...key.split('/'));
  return ['.md', '.mdx', '/index.md', '/index.mdx'].map((suffix) => base + suffix);
}

function inTree(treeRoute, key) {
  return treeRoute === '' || key === treeRoute || key.startsWith(`${treeRoute}/`);
}

function shown(abs) {
  return path.relative(process.cwd(), abs) || '.';
}

function problem(page, place, severity, rule, message) {
  return { file: page.file, line: place.line, column: place.column, severity, message, source: 'links', rule };
}

// The problem of a link whose fragment names no id of the pages with its
// route (`targets`: { fatal, ids: Set }), or null.
function fragmentProblem(page, link, targets, severity) {
  const { fragment, route } = link.target;
  if (targets.every((target) => target.fatal) || targets.some((target) => target.ids.has(fragment))) return null;
  return problem(page, link, severity, 'missing-anchor',
    `${route} has no heading with the id ${JSON.stringify(fragment)} (link ${JSON.stringify(link.url)})`);
}

// Checks `page` ({ file, abs, ids: Set, links, images }) and returns its
// problems. `tree`:
//   severity, treeRoute, rootAbs
//   routeExists(key)       whether a page of the tree has the route key
//   fileExists(abs)
//   fragment(link)         a link to an existing route with a fragment:
//                          returns its problem or null, or defers it
//   linked(key), used(abs) told of each route and file the page relies on
function checkLinks(page, tree) {
  const problems = [];
  const report = (place, rule, message) => problems.push(problem(page, place, tree.severity, rule, message));
  const useFile = (abs) => {
    tree.used(abs);
    return tree.fileExists(abs);
  };
  for (const link of page.links) {
    const { target } = link;
    const written = JSON.stringify(link.url);
    if (target.kind === 'self') {
      if (!page.ids.has(target.fragment)) {
        report(link, 'missing-anchor', `the page has no heading with the id ${JSON.stringify(target.fragment)} (link ${written})`);
      }
      continue;
    }
    // The file a relative link names beside the page, when it matters.
    const beside = () => (isRelative(link.url) ? fileBeside(page.abs, link.url) : null);
    if (target.kind === 'file') {
      const file = beside();
      if (file !== null && !useFile(file)) report(link, 'missing-file', `no file ${shown(file)} (link ${written})`);
      continue;
    }
    tree.linked(target.key);
    if (!tree.routeExists(target.key)) {
      // A relative link to a file beside the page that is no page (a
      // LICENSE, say) is fine; so is a page of the root outside the tree.
      const file = beside();
      const found = (file !== null && useFile(file)) ||
        (!inTree(tree.treeRoute, target.key) && pageFiles(tree.rootAbs, target.key).some(useFile));
      if (!found) report(link, 'missing-page', `no page has the route ${target.route} (link ${written})`);
      continue;
    }
    if (target.fragment === null) continue;
    const found = tree.fragment(link);
    if (found) problems.push(found);
  }
  for (const image of page.images) {
    if (!isRelative(image.src)) continue;
    const abs = fileBeside(page.abs, image.src);
    if (!useFile(abs)) report(image, 'missing-image', `no image file ${shown(abs)} (image ${JSON.stringify(image.src)})`);
  }
  return problems;
}

module.exports = { checkLinks, fragmentProblem, problem };
