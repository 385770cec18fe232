import type { Plugin } from 'esbuild';
import type { PluginOptions } from './options';

/** The esbuild plugin: `plugins: [mdx()]`, with `jsx: 'automatic'` for React's runtime. */
declare function tavelleMdx(options?: PluginOptions): Plugin;
export = tavelleMdx;
