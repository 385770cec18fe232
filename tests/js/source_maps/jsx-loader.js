'use strict';

// A JSX loader of the kind that takes the map the previous loader hands on
// (as babel-loader and swc-loader do): it lowers the JSX with esbuild and
// gives the map of its output back to that loader's source.
const esbuild = require('esbuild');

module.exports = function jsxLoader(code, map) {
  const input = map
    ? `${code}\n//# sourceMappingURL=data:application/json;base64,${Buffer.from(JSON.stringify(map)).toString('base64')}\n`
    : code;
  const out = esbuild.transformSync(input, {
    loader: 'jsx',
    jsx: 'automatic',
    sourcemap: 'external',
    sourcefile: this.resourcePath,
  });
  this.callback(null, out.code, JSON.parse(out.map));
};
