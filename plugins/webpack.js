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

const { compileModule, describe, inlineSourceMap, utf16Column } = require('./shared.js');

function asError(value, m) {
  const error = new Error(describe(m));
  error.name = m.severity === 'error' ? 'TavelleMdxError' : 'TavelleMdxWarning';
  // Plugins that read places find them as in other loaders' errors.
  if (m.line !== undefined) error.loc = { line: m.line, column: utf16Column(value, m) };
  error.hideStack = true;
  return error;
}

// esbuild-loader takes the map of its input only from a comment in the code
// (esbuild reads it there and leaves it out of its output), not from the
// map a loader hands on: when it runs next, the map goes into the code.
function nextReadsInlineMaps(context) {
  const next = context.loaders && context.loaders[context.loaderIndex - 1];
  return Boolean(next && /[\\/]esbuild-loader[\\/]/.test(next.path));
}

/** @this {import('webpack').LoaderContext<{root?: string, development?: boolean}>} */
function tavelleMdxLoader(value) {
  const callback = this.async();
  const options = this.getOptions ? this.getOptions() : {};
  const root = options.root ?? this.rootContext;
  const development = options.development ?? this.mode === 'development';
  // `sourceMap`: the build keeps source maps (its `devtool`).
  compileModule(this.resourcePath, value, { root, development, sourceMap: Boolean(this.sourceMap) }).then(
    (out) => {
      for (const m of out.warnings) this.emitWarning(asError(value, m));
      if (out.errors.length > 0) {
        for (const m of out.errors.slice(1)) this.emitError(asError(value, m));
        callback(asError(value, out.errors[0]));
      } else {
        if (out.map && nextReadsInlineMaps(this)) callback(null, out.code + inlineSourceMap(out.map));
        else callback(null, out.code, out.map ?? undefined);
      }
    },
    (error) => callback(error),
  );
}

module.exports = tavelleMdxLoader;
