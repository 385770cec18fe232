'use strict';

// The one place that calls the compiler. It hands back, for one page, the
// result fields, the compiler's messages, and what the checks across pages
// need: the ids the page's elements get and where its links and local
// images stand.

const { compilePageSync } = require('../../index.js');

function fatal(reason) {
  return { messages: [{ severity: 'error', reason, source: 'internal', fatal: true }], result: null, references: null };
}

// { result: the result fields, or null when the compilation stopped;
//   messages; references: { ids, links, images } }
function compilePage({ value, filepath, development, root }) {
  const { messages, references, ...result } = compilePageSync({ value, filepath, development, root, references: true });
  return { result: 'code' in result ? result : null, messages, references };
}

module.exports = { compilePage, fatal };
