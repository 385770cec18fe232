'use strict';

// Rollup and Vite plugin: compiles .md and .mdx files into modules, failing
// the build on a page error with its file, line and column.
//
//   // vite.config.js
//   import mdx from 'tavelle-mdx/rollup';
//   export default { plugins: [mdx()] };
//
//   // rollup.config.js (Rollup 4): the plugin turns on Rollup's JSX
//   // transform (automatic runtime, React) unless the config sets `jsx`.
//   import mdx from 'tavelle-mdx/rollup';
//   export default { input: 'site.jsx', plugins: [mdx()] };
//
// Under Vite (Rolldown) the page is handed on as a JSX module, which the
// bundler lowers with the project's JSX settings.

const path = require('node:path');
const { createFilter, stripQuery, compileModule, utf16Column, lineText } = require('./shared.js');

/**
 * @param {{include?: RegExp | ((file: string) => boolean) | Array<RegExp | ((file: string) => boolean)>,
 *          exclude?: RegExp | ((file: string) => boolean) | Array<RegExp | ((file: string) => boolean)>,
 *          root?: string, development?: boolean}} [options]
 */
function tavelleMdx(options = {}) {
  const accept = createFilter(options.include, options.exclude);
  let root = options.root === undefined ? undefined : path.resolve(options.root);
  let development = options.development;

  // The bundler writes the file and the place in front of the message.
  const report = (value, m) => {
    if (m.line === undefined) return { message: m.reason, id: m.file };
    const column = utf16Column(value, m);
    const gutter = `${m.line} | `;
    return {
      message: m.reason,
      id: m.file,
      loc: { file: m.file, line: m.line, column },
      pos: m.offset,
      frame: `${gutter}${lineText(value, m)}\n${' '.repeat(gutter.length + column)}^`,
    };
  };

  return {
    name: 'tavelle-mdx',
    // Vite: before its own transforms, which would not take Markdown.
    enforce: 'pre',
    options(input) {
      // Plain Rollup parses JSX only when asked to; Vite's bundler knows
      // JSX modules by the module type the transform gives.
      if (this.meta.rolldownVersion || input.jsx !== undefined) return null;
      return { ...input, jsx: 'react-jsx' };
    },
    configResolved(config) {
      if (root === undefined) root = config.root;
      if (development === undefined) development = !config.isProduction;
    },
    async transform(value, id) {
      const file = stripQuery(id);
      if (id.startsWith('\0') || !accept(file)) return null;
      const out = await compileModule(file, value, {
        root: root ?? process.cwd(),
        development: development ?? process.env.NODE_ENV === 'development',
      });
      for (const m of out.warnings) this.warn(report(value, m));
      if (out.errors.length > 0) this.error(report(value, out.errors[0]));
      return { code: out.code, map: null, moduleType: 'jsx' };
    },
  };
}

module.exports = tavelleMdx;
module.exports.default = tavelleMdx;
