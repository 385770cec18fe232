'use strict';

// What the bundler plugins share: which files they take, the compilation of
// one page into the module the bundler gets, and the messages of a page with
// the line of the page they point at.

const { compilePage } = require('../index.js');

const defaultInclude = /\.mdx?$/;

// A test of a file path (without query) from `include` and `exclude`: each a
// RegExp, a function of the path, or a list of them.
function createFilter(include = defaultInclude, exclude = []) {
  const list = (value) => (Array.isArray(value) ? value : value == null ? [] : [value]);
  const matches = (pattern, file) => {
    if (typeof pattern === 'function') return Boolean(pattern(file));
    if (pattern instanceof RegExp) {
      pattern.lastIndex = 0;
      return pattern.test(file);
    }
    throw new TypeError(`tavelle-mdx: include and exclude take RegExps or functions, not ${typeof pattern}`);
  };
  const included = list(include);
  const excluded = list(exclude);
  return (file) => included.some((p) => matches(p, file)) && !excluded.some((p) => matches(p, file));
}

// The path of a module id without its query or hash.
function stripQuery(id) {
  const at = id.search(/[?#]/);
  return at === -1 ? id : id.slice(0, at);
}

// The exports added to every page. Each is declared under a private name
// and exported under its own, so that a page that declares the same name
// without exporting it (an import of `toc`, say) does not clash. A name the
// page exports itself is left to the page.
const added = [
  ['frontmatter', '_tavelleFrontmatter', (page) => `JSON.parse(${JSON.stringify(page.frontmatter)})`],
  ['title', '_tavelleTitle', (page) => JSON.stringify(page.title)],
  ['toc', '_tavelleToc', (page) => JSON.stringify(page.toc)],
];

function addedExports(page) {
  const own = new Set(page.exports);
  let out = '';
  for (const [name, local, value] of added) {
    if (own.has(name)) continue;
    out += `const ${local} = ${value(page)};\nexport {${local} as ${name}};\n`;
  }
  return out;
}

// Compiles one page. `errors` and `warnings` are the page's messages; when
// there is an error there is no `code`, since the page did not compile as
// written. With `sourceMap`, `map` is the source map of `code` back to the
// page (the added exports after the page's code map to nothing).
async function compileModule(file, value, { root = '', development = false, sourceMap = false } = {}) {
  const page = await compilePage({ value, filepath: file, root, development, sourceMap });
  const errors = page.messages.filter((m) => m.severity === 'error');
  const warnings = page.messages.filter((m) => m.severity !== 'error');
  if (errors.length > 0) return { errors, warnings };
  return { code: page.code + '\n' + addedExports(page), map: page.map ?? null, errors, warnings, page };
}

// A source map as the comment that carries it inside the code.
function inlineSourceMap(map) {
  return `//# sourceMappingURL=data:application/json;charset=utf-8;base64,${Buffer.from(JSON.stringify(map)).toString('base64')}\n`;
}

// The text of the page line a message points at (without its line ending).
// The message's offset and column count UTF-8 bytes, so the line is cut from
// the page's bytes, not from the JavaScript string.
function lineText(value, message) {
  if (message.offset === undefined || message.column === undefined) return '';
  const page = Buffer.from(value, 'utf8');
  const start = message.offset - (message.column - 1);
  let end = start;
  while (end < page.length && page[end] !== 0x0a && page[end] !== 0x0d) end++;
  return page.subarray(start, end).toString('utf8');
}

// The 0-based column of a message in UTF-16 code units, as JavaScript tools
// count (the message's own column counts UTF-8 bytes from 1).
function utf16Column(value, message) {
  if (message.column === undefined) return undefined;
  const bytes = Buffer.from(lineText(value, message), 'utf8');
  return bytes.subarray(0, message.column - 1).toString('utf8').length;
}

// "file:line:column: reason", as a build log writes a place.
function describe(message) {
  const place = message.line === undefined ? message.file : `${message.file}:${message.line}:${message.column}`;
  return `${place}: ${message.reason}`;
}

module.exports = {
  createFilter, stripQuery, compileModule, inlineSourceMap, lineText, utf16Column, describe, defaultInclude,
};
