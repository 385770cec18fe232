'use strict';

// Loads the native module, from the first of these that exists and loads:
//   1. the file TAVELLE_MDX_ADDON names, when it is set (a debug build, say);
//   2. the prebuilt package for this platform (tavelle-mdx-linux-x64-gnu and
//      the like), which npm installs as an optional dependency;
//   3. the source build in build/, which the install script makes when no
//      prebuilt package fits.
// When none does, the error says what is missing and how to get it.

const fs = require('node:fs');
const path = require('node:path');
const platforms = require('./lib/platform.js');

const NODE_API_VERSION = 8;
const SOURCE_BUILD = path.join(__dirname, 'build', 'tavelle_mdx.node');

function loadAddon() {
  if (Number(process.versions.napi) < NODE_API_VERSION) {
    throw loaderError(
      `tavelle-mdx needs Node.js 18 or later (Node-API ${NODE_API_VERSION}); ` +
        `this is Node.js ${process.versions.node} (Node-API ${process.versions.napi}).`,
    );
  }
  if (process.env.TAVELLE_MDX_ADDON) return require(path.resolve(process.env.TAVELLE_MDX_ADDON));

  const failures = [];
  for (const platform of platforms.candidatePlatforms()) {
    const name = platforms.packageName(platform);
    let file;
    try {
      file = require.resolve(name);
    } catch {
      continue; // not installed
    }
    try {
      return require(file);
    } catch (error) {
      failures.push(`the prebuilt package ${name} is installed but does not load here: ${firstLine(error)}`);
    }
  }
  if (fs.existsSync(SOURCE_BUILD)) {
    try {
      return require(SOURCE_BUILD);
    } catch (error) {
      failures.push(`the source build ${SOURCE_BUILD} does not load: ${firstLine(error)}`);
    }
  }
  throw loaderError(noBinaryMessage(failures));
}

function noBinaryMessage(failures) {
  const platform = platforms.currentPlatform();
  const name = platforms.packageName(platform);
  const prebuilt = platforms.PREBUILT_PLATFORMS.includes(platform);
  const lines = [`tavelle-mdx: no native module loads on this platform (${platform}).`];
  if (failures.length === 0) {
    lines.push(
      prebuilt
        ? `  - its prebuilt package, ${name}, is not installed`
        : `  - there is no prebuilt package for ${platform}`,
      `  - there is no source build either (${SOURCE_BUILD})`,
    );
  } else {
    for (const failure of failures) lines.push(`  - ${failure}`);
  }
  lines.push(`Prebuilt packages exist for: ${platforms.PREBUILT_PLATFORMS.join(', ')}.`);
  if (prebuilt) {
    lines.push(
      `npm installs ${name} as an optional dependency of tavelle-mdx: ` +
        'install again without --omit=optional (or --no-optional).',
    );
  }
  lines.push(
    'Elsewhere the install builds the module from source, which needs cmake, ninja (or make), ' +
      'a C++20 compiler, pkg-config and the development files of ICU, libfyaml and mimalloc ' +
      '(on Debian: cmake ninja-build g++ pkg-config libicu-dev libfyaml-dev libmimalloc-dev); ' +
      'with those installed, run `npm rebuild tavelle-mdx`.',
  );
  return lines.join('\n');
}

function firstLine(error) {
  return String(error && error.message).split('\n')[0];
}

// The message says everything; the frames of Node's module loader under it
// would only hide it.
function loaderError(message) {
  const error = new Error(message);
  error.code = 'ERR_TAVELLE_MDX_NO_BINARY';
  error.stack = `Error: ${message}`;
  return error;
}

const addon = loadAddon();

// The native module hands the seven result fields over as one string, so
// that making them costs the thread that receives them (for `compile`, the
// main thread, which every page passes through) one call instead of one per
// string: the texts end to end, then the layout that cuts them apart again,
// then the layout's length in four units of eight bits (see
// src/binding/conversion.h). The fields are slices of it.
function resultOf(packed) {
  const end = packed.length - 4;
  let slot =
    end -
    (packed.charCodeAt(end) +
      packed.charCodeAt(end + 1) * 0x100 +
      packed.charCodeAt(end + 2) * 0x10000 +
      packed.charCodeAt(end + 3) * 0x1000000);
  let at = 0;
  const number = () => {
    let unit = packed.charCodeAt(slot++);
    if (unit < 0x80) return unit;
    let n = unit - 0x80;
    for (let scale = 0x80; ; scale *= 0x80) {
      unit = packed.charCodeAt(slot++);
      if (unit < 0x80) return n + unit * scale;
      n += (unit - 0x80) * scale;
    }
  };
  const next = () => packed.slice(at, (at += number()));
  const code = next();
  const html = next();
  const title = next();
  const frontmatter = next();
  const links = [];
  for (let n = number(); n > 0; n--) links.push(next());
  const toc = [];
  for (let n = number(); n > 0; n--) {
    const itemText = next();
    const id = next();
    toc.push({ text: itemText, id, depth: number() });
  }
  const languages = [];
  for (let n = number(); n > 0; n--) languages.push(next());
  return { code, links, html, title, toc, languages, frontmatter };
}

// A page result: the fields as above when the compilation did not stop,
// then the rest (exports, map, messages, references) as one object.
function pageResultOf(raw) {
  return raw.length === 1 ? raw[0] : Object.assign(resultOf(raw[0]), raw[1]);
}

// The Promises of `compile` and `compilePage` are resolved with what these
// return, called by the native module.
addon.setUnpackers(resultOf, pageResultOf);

// The fields of the options are read here, where reading them costs far
// less than through Node-API, and passed after the object, in the order the
// native module reads them; without an object to read them from, the native
// module reports that itself.
function compile(options) {
  if (options == null) return addon.compile(options);
  return addon.compile(options, options.value, options.filepath, options.development, options.root);
}

function compileSync(options) {
  if (options == null) return resultOf(addon.compileSync(options));
  return resultOf(addon.compileSync(options, options.value, options.filepath, options.development, options.root));
}

function pageArguments(options) {
  return [
    options,
    options.value,
    options.filepath,
    options.development,
    options.root,
    options.references,
    options.sourceMap,
  ];
}

function compilePage(options) {
  if (options == null) return addon.compilePage(options);
  return addon.compilePage(...pageArguments(options));
}

function compilePageSync(options) {
  if (options == null) return pageResultOf(addon.compilePageSync(options));
  return pageResultOf(addon.compilePageSync(...pageArguments(options)));
}

module.exports = { compile, compileSync, compilePage, compilePageSync };
