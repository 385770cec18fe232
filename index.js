'use strict';

// Loads the compiled addon. TAVELLE_MDX_ADDON may name another build of it
// (a debug build, say); by default the one built into build/ is used.
const path = require('node:path');

const addonPath = process.env.TAVELLE_MDX_ADDON || path.join(__dirname, 'build', 'tavelle_mdx.node');
const addon = require(addonPath);

module.exports = {
  compile: addon.compile,
  compileSync: addon.compileSync,
  compilePage: addon.compilePage,
  compilePageSync: addon.compilePageSync,
};
