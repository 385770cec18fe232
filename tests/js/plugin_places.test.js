'use strict';

// The bundler plugins show an error at its line with the line's text and a
// column in UTF-16 code units; the compiler places messages in UTF-8 bytes,
// so characters of several bytes before the error must not shift either.

const test = require('node:test');
const assert = require('node:assert/strict');
const { compilePageSync } = require('../../index.js');
const { lineText, utf16Column } = require('../../plugins/shared.js');

const cases = [
  { name: 'ASCII only', value: '# Title\n\nLine two {1 +}\n', line: 'Line two {1 +}' },
  { name: 'multi-byte heading before', value: '# Ünïcödé ünïcödé ünïcödé\n\nLine two {1 +}\n', line: 'Line two {1 +}' },
  { name: 'multi-byte on the line', value: '# T\n\nÜñï 😀 {1 +}\n', line: 'Üñï 😀 {1 +}' },
  { name: 'CRLF line endings', value: '# Ü\r\n\r\nLine two {1 +}\r\nafter\r\n', line: 'Line two {1 +}' },
];

for (const c of cases) {
  test(`plugin error place: ${c.name}`, () => {
    const { messages } = compilePageSync({ value: c.value, filepath: 'docs/page.mdx' });
    const error = messages.find((m) => m.severity === 'error');
    assert.ok(error, 'the page has an error');
    assert.equal(lineText(c.value, error), c.line);
    // The column, in the JavaScript string's code units, points at the same
    // character as the byte column does in the page's bytes.
    const bytes = Buffer.from(c.value, 'utf8');
    const expected = bytes.subarray(error.offset, error.offset + 1).toString('utf8');
    assert.equal(c.line[utf16Column(c.value, error)], expected);
  });
}
