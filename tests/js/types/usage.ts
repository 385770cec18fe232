// What a TypeScript project sees of the package: the compile functions,
// the plugins and the module declarations of pages. Only type-checked.
/// <reference types="tavelle-mdx/mdx" />
import type { ReactElement } from 'react';
import Page, { frontmatter, title, toc } from './page.mdx';
import Guide, { title as guideTitle } from './guide.md';
import { compilePage, compilePageSync, type CompileMessage } from 'tavelle-mdx';
import esbuildPlugin = require('tavelle-mdx/esbuild');
import rollupPlugin = require('tavelle-mdx/rollup');
import webpackLoader = require('tavelle-mdx/webpack');

const element: ReactElement = Page({ components: { h1: 'h2' } });
const other: ReactElement = Guide({});
const heading: string = title + guideTitle;
const depth: number = toc[0].depth + toc.length;
const fields: Record<string, unknown> = frontmatter;

const plugins = [esbuildPlugin({ include: [/\.md$/, (file) => file.endsWith('.mdx')], root: '.' }), rollupPlugin()];
const names: string[] = plugins.map((plugin) => plugin.name);
const loader: Function = webpackLoader;

async function check(): Promise<number | undefined> {
  const page = await compilePage({ value: '# Hi', filepath: 'a.md' });
  const messages: CompileMessage[] = page.messages;
  if (page.code !== undefined) {
    const code: string = page.code;
    const exports: string[] = page.exports;
    return code.length + exports.length;
  }
  return messages[0]?.line;
}

// @ts-expect-error development is a boolean
compilePageSync({ value: '', filepath: 'a.md', development: 'yes' });
// @ts-expect-error the path is required
compilePageSync({ value: '' });

export { element, other, heading, depth, fields, names, loader, check };
