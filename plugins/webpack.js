'use strict';

// webpack loader: compiles a .md or .mdx file into a JSX module. Chain a JSX
// loader after it (webpack runs the last one first), for example:
//
//   module: { rules: [{ test: /\.mdx?$/, use: [
//     { loader: 'esbuild-loader', options: { loader: 'jsx', jsx: 'automatic' } },
//     { loader: 'tavelle-mdx/webpack', options: { root: __dirname } },
//   ] }] }
//
// A page error fails the build with its file, line and column; warnings are
// the compilation's warnings.

const { compileModule, describe, utf16Column } = require('./shared.js');

function asError(value, m) {
  const error = new Error(describe(m));
  error.name = m.severity === 'error' ? 'TavelleMdxError' : 'TavelleMdxWarning';
  // Plugins that read places find them as in other loaders' errors.
  if (m.line !== undefined) error.loc = { line: m.line, column: utf16Column(value, m) };
  error.hideStack = true;
  return error;
}

/** @this {import('webpack').LoaderContext<{root?: string, development?: boolean}>} */
function tavelleMdxLoader(value) {
  const callback = this.async();
  const options = this.getOptions ? this.getOptions() : {};
  const root = options.root ?? this.rootContext;
  const development = options.development ?? this.mode === 'development';
  compileModule(this.resourcePath, value, { root, development }).then(
    (out) => {
      for (const m of out.warnings) this.emitWarning(asError(value, m));
      if (out.errors.length > 0) {
        for (const m of out.errors.slice(1)) this.emitError(asError(value, m));
        callback(asError(value, out.errors[0]));
      } else {
        callback(null, out.code);
      }
    },
    (error) => callback(error),
  );
}

module.exports = tavelleMdxLoader;
