import type { PluginOptions } from './options';

/** The Rollup and Vite plugin (a Rollup plugin object with Vite's hooks): `plugins: [mdx()]`. */
declare function tavelleMdx(options?: PluginOptions): {
  name: 'tavelle-mdx';
  enforce: 'pre';
  [hook: string]: unknown;
};
export = tavelleMdx;
