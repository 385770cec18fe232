'use strict';

// Reading a page's links and images for the checks across pages: which
// page (route) or file a link points at and which heading (fragment).

const path = require('node:path');

const SCHEME = /^[a-zA-Z][a-zA-Z0-9+.-]*:/;
const PAGE_SUFFIXES = ['.md', '.mdx', '.html'];

function decode(text) {
  if (!text.includes('%')) return text;
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}

// The key under which a route is looked up: links may name a page with or
// without a trailing slash, an index page by its directory or as ".../index",
// and a page with the ".html" of the built site.
function routeKey(route) {
  let key = route;
  if (key.endsWith('.html')) key = key.slice(0, -'.html'.length);
  if (key === '/index' || key.endsWith('/index')) key = key.slice(0, -'index'.length);
  if (key.length > 1 && key.endsWith('/')) key = key.slice(0, -1);
  return key;
}

// The path part of a written link (no query, no fragment), decoded.
function pathPart(text) {
  const hash = text.indexOf('#');
  let part = hash === -1 ? text : text.slice(0, hash);
  const query = part.indexOf('?');
  if (query !== -1) part = part.slice(0, query);
  return decode(part);
}

function isRelative(url) {
  return url.startsWith('./') || url.startsWith('../');
}

// What a link points at, or null for links the checks leave alone
// (other sites, mail, protocol-relative URLs, links of a page outside
// the root):
//   { kind: 'self', fragment }              a fragment of the page itself
//   { kind: 'page', route, key, fragment }  a page of the site
//   { kind: 'file', route }                 a file that is no page
// `fragment` is decoded, or null when there is none (or it is empty).
function linkTarget({ url, href }) {
  if (SCHEME.test(url) || url.startsWith('//')) return null;
  const hash = href.lastIndexOf('#');
  const fragment = hash === -1 || hash === href.length - 1 ? null : decode(href.slice(hash + 1));
  if (hash === 0) return fragment === null ? null : { kind: 'self', fragment };
  const written = pathPart(hash === -1 ? href : href.slice(0, hash));
  if (!written.startsWith('/')) return null;
  // As a browser reads it: "." and ".." steps resolved.
  const route = path.posix.normalize(written);
  const last = route.slice(route.lastIndexOf('/') + 1);
  const dot = last.lastIndexOf('.');
  if (dot > 0 && !PAGE_SUFFIXES.includes(last.slice(dot).toLowerCase())) return { kind: 'file', route };
  return { kind: 'page', route, key: routeKey(route), fragment };
}

// The file a relative link or image path names, from the page's directory.
function fileBeside(pageAbs, url) {
  return path.resolve(path.dirname(pageAbs), pathPart(url));
}

module.exports = { linkTarget, routeKey, fileBeside, isRelative };
