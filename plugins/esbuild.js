'use strict';

// esbuild plugin: compiles .md and .mdx files into JSX modules (esbuild's
// `jsx` loader lowers them), failing the build on a page error with its file,
// line and column.
//
//   const mdx = require('tavelle-mdx/esbuild');
//   await esbuild.build({ entryPoints: ['site.jsx'], bundle: true, jsx: 'automatic', plugins: [mdx()] });

const fs = require('node:fs');
const path = require('node:path');
const { createFilter, compileModule, inlineSourceMap, lineText, defaultInclude } = require('./shared.js');

function message(value, m) {
  const out = { text: m.reason, detail: { source: m.source } };
  if (m.line !== undefined) {
    const text = lineText(value, m);
    const length = m.endLine === m.line ? Math.max(0, Math.min(m.endColumn - m.column, text.length)) : 0;
    out.location = { file: m.file, line: m.line, column: m.column - 1, length, lineText: text };
  } else {
    out.location = { file: m.file };
  }
  return out;
}

// The build's mode: development unless it defines NODE_ENV as anything else
// or minifies.
function developmentOf(initial) {
  const env = initial.define && initial.define['process.env.NODE_ENV'];
  if (env !== undefined) return env === '"development"' || env === "'development'";
  return false;
}

/**
 * @param {{include?: RegExp | ((file: string) => boolean) | Array<RegExp | ((file: string) => boolean)>,
 *          exclude?: RegExp | ((file: string) => boolean) | Array<RegExp | ((file: string) => boolean)>,
 *          root?: string, development?: boolean}} [options]
 */
function tavelleMdx(options = {}) {
  const accept = createFilter(options.include, options.exclude);
  return {
    name: 'tavelle-mdx',
    setup(build) {
      const initial = build.initialOptions;
      const root = path.resolve(options.root ?? initial.absWorkingDir ?? process.cwd());
      const development = options.development ?? developmentOf(initial);
      // esbuild takes the maps of loaded files from an inline comment.
      const sourceMap = Boolean(initial.sourcemap);
      // esbuild selects files by a RegExp on its side; a function (or a list)
      // can only be asked for every file.
      const include = options.include ?? defaultInclude;
      const filter = include instanceof RegExp ? include : /.*/;
      build.onLoad({ filter }, async (args) => {
        if (args.namespace !== 'file' || !accept(args.path)) return undefined;
        const value = await fs.promises.readFile(args.path, 'utf8');
        const out = await compileModule(args.path, value, { root, development, sourceMap });
        const warnings = out.warnings.map((m) => message(value, m));
        if (out.errors.length > 0) return { errors: out.errors.map((m) => message(value, m)), warnings };
        const contents = out.map ? out.code + inlineSourceMap(out.map) : out.code;
        return { contents, loader: 'jsx', resolveDir: path.dirname(args.path), warnings };
      });
    },
  };
}

module.exports = tavelleMdx;
module.exports.default = tavelleMdx;
