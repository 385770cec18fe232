// The SSR entry of the test site: every page module, as the bundler made it.
import * as index from './docs/index.md';
import * as intro from './docs/guide/intro.mdx';
import * as own from './docs/guide/own.mdx';

export const pages = { index, intro, own };
