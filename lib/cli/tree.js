'use strict';

// The pages of a documentation tree: where they are, their routes and the
// modules they become.

const fs = require('node:fs');
const path = require('node:path');

const PAGE_EXTENSIONS = ['.md', '.mdx'];

function isPagePath(name) {
  return PAGE_EXTENSIONS.some((extension) => name.endsWith(extension) && name.length > extension.length);
}

// Directories never searched for pages: installed packages and dot
// directories (.git, .vitepress/cache and the like).
function isSkippedDirectory(name) {
  return name === 'node_modules' || name.startsWith('.');
}

// Every page under `dir`, as paths relative to it with "/" separators, in
// sorted order. Symbolic links to files are followed; symbolic links to
// directories are not, so a link cycle cannot make the walk endless.
// `skip` holds absolute directories left out (the output directory).
function findPages(dir, skip = []) {
  const pages = [];
  const directories = [];
  const walk = (absolute, relative) => {
    directories.push(absolute);
    let entries;
    try {
      entries = fs.readdirSync(absolute, { withFileTypes: true });
    } catch (error) {
      if (relative === '') throw error;
      return; // a directory removed or unreadable while walking
    }
    for (const entry of entries) {
      const childAbsolute = path.join(absolute, entry.name);
      const childRelative = relative === '' ? entry.name : `${relative}/${entry.name}`;
      if (entry.isDirectory()) {
        if (!isSkippedDirectory(entry.name) && !skip.includes(childAbsolute)) walk(childAbsolute, childRelative);
      } else if (isPagePath(entry.name) && (entry.isFile() || (entry.isSymbolicLink() && isFile(childAbsolute)))) {
        pages.push(childRelative);
      }
    }
  };
  walk(path.resolve(dir), '');
  pages.sort();
  return { pages, directories };
}

function isFile(absolute) {
  try {
    return fs.statSync(absolute).isFile();
  } catch {
    return false;
  }
}

function stripPageExtension(relative) {
  for (const extension of PAGE_EXTENSIONS) {
    if (relative.endsWith(extension)) return relative.slice(0, -extension.length);
  }
  return relative;
}

// The route of a page from its path below the documentation root, written
// as the compiler writes the links to it: "guide/install.md" is
// "/guide/install"; an index page is its directory's route, "/guide/".
function routeOf(relativeToRoot) {
  const stem = stripPageExtension(relativeToRoot);
  if (stem === 'index') return '/';
  if (stem.endsWith('/index')) return `/${stem.slice(0, -'index'.length)}`;
  return `/${stem}`;
}

// The module a page becomes, relative to the output directory.
function moduleOf(relative) {
  return `${stripPageExtension(relative)}.jsx`;
}

module.exports = { findPages, isFile, routeOf, moduleOf };
