'use strict';

// The one place that calls the compiler. It hands back, for one page, the
// result fields, the compiler's messages, and what the checks across pages
// need: the ids the page's elements get and where its links and local
// images stand.

const addon = require('../../index.js');

function fatal(reason) {
  return { messages: [{ severity: 'error', reason, source: 'internal', fatal: true }], result: null, references: null };
}

// { result: the seven fields or null, messages, references: {ids, links, images} or null }
function compilePage({ value, filepath, development, root }) {
  if (typeof addon.compilePageSync === 'function') {
    const page = addon.compilePageSync({ value, filepath, development, root, references: true });
    const { messages, references, ...result } = page;
    return { result: 'code' in result ? result : null, messages, references: references ?? null };
  }
  try {
    return { result: addon.compileSync({ value, filepath, development, root }), messages: [], references: null };
  } catch (error) {
    return fatal(error.message);
  }
}

module.exports = { compilePage, fatal };
