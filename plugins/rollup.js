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
// Under Vite, a built page is handed on as a JSX module, which the bundler
// lowers with the project's JSX settings; the dev server gets it lowered by
// Vite's own transform.

const path = require('node:path');
const { createRequire } = require('node:module');
const { pathToFileURL } = require('node:url');
const { createFilter, stripQuery, compileModule, utf16Column, lineText } = require('./shared.js');

/**
 * @param {{include?: RegExp | ((file: string) => boolean) | Array<RegExp | ((file: string) => boolean)>,
 *          exclude?: RegExp | ((file: string) => boolean) | Array<RegExp | ((file: string) => boolean)>,
 *          root?: string, development?: boolean}} [options]
 */
// Vite's JSX transform (`transformWithOxc`), from the Vite that runs the
// project, with the project's `oxc` settings.
async function loadViteTransform(config) {
  const fromProject = createRequire(path.join(config.root, 'package.json'));
  const vite = await import(pathToFileURL(fromProject.resolve('vite')).href);
  const { include, exclude, jsxInject, jsxRefreshInclude, jsxRefreshExclude, ...settings } = config.oxc || {};
  const jsx = settings.jsx ?? { runtime: 'automatic', importSource: 'react' };
  return (code, file, map) =>
    vite.transformWithOxc(code, file, { ...settings, jsx, lang: 'jsx', sourcemap: true }, map ?? undefined, config);
}

function tavelleMdx(options = {}) {
  const accept = createFilter(options.include, options.exclude);
  let root = options.root === undefined ? undefined : path.resolve(options.root);
  let development = options.development;
  // Under Vite: its resolved config, and its own JSX transform once needed.
  let viteConfig;
  let viteTransform;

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

  // Whether the build keeps source maps: always under Rollup, which cannot
  // tell at this point, and on Vite's dev server; in a Vite build when its
  // `build.sourcemap` asks for them.
  const wantsMap = (context) => {
    const config = (context.environment && context.environment.config) || viteConfig;
    if (!config || config.isBundled === false || !config.build) return true;
    return Boolean(config.build.sourcemap);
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
      viteConfig = config;
    },
    async transform(value, id) {
      const file = stripQuery(id);
      if (id.startsWith('\0') || !accept(file)) return null;
      const out = await compileModule(file, value, {
        root: root ?? process.cwd(),
        development: development ?? process.env.NODE_ENV === 'development',
        sourceMap: wantsMap(this),
      });
      for (const m of out.warnings) this.warn(report(value, m));
      if (out.errors.length > 0) this.error(report(value, out.errors[0]));
      // Vite's dev server transforms modules one by one and lowers JSX by
      // file name only: the page is lowered here with Vite's own transform
      // and JSX settings. Bundled, the module type tells the bundler.
      if (viteConfig && this.environment && this.environment.config.isBundled === false) {
        viteTransform ??= loadViteTransform(viteConfig);
        // Handed the page's map, the transform gives the lowered code's map
        // back to the page.
        const lowered = await (await viteTransform)(out.code, file, out.map);
        return { code: lowered.code, map: lowered.map };
      }
      return { code: out.code, map: out.map, moduleType: 'jsx' };
    },
  };
}

module.exports = tavelleMdx;
module.exports.default = tavelleMdx;
