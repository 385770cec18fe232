'use strict';

// Names of the prebuilt packages. Each holds the native module for one
// platform: `tavelle-mdx-<os>-<cpu>[-<libc>]`, the libc part on Linux only
// (gnu for glibc, musl), as process.platform and process.arch name them.

const PACKAGE_PREFIX = 'tavelle-mdx-';

// The platforms that have a prebuilt package.
const PREBUILT_PLATFORMS = ['linux-x64-gnu'];

function packageName(platform) {
  return PACKAGE_PREFIX + platform;
}

// The names this process could load, the likeliest first. On Linux the
// libc is not asked for here (finding it out costs a process report): a
// package built for the other libc fails to load and the next is tried.
function candidatePlatforms() {
  const base = `${process.platform}-${process.arch}`;
  return process.platform === 'linux' ? [`${base}-gnu`, `${base}-musl`] : [base];
}

// This process's platform, libc included: for messages and for naming the
// package the release script builds.
function currentPlatform() {
  const base = `${process.platform}-${process.arch}`;
  if (process.platform !== 'linux') return base;
  const header = process.report && process.report.getReport ? process.report.getReport().header : {};
  return `${base}-${header.glibcVersionRuntime ? 'gnu' : 'musl'}`;
}

module.exports = { PREBUILT_PLATFORMS, packageName, candidatePlatforms, currentPlatform };
