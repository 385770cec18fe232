// Module declarations for pages imported through the tavelle-mdx bundler
// plugins. Reference them once in a project:
//
//   /// <reference types="tavelle-mdx/mdx" />
//
// or list "tavelle-mdx/mdx" in the `types` of tsconfig.json.

declare module '*.mdx' {
  import type { ComponentType, ReactElement } from 'react';

  /** One table-of-contents entry: a heading of depth 2 to 4. */
  export interface TocItem {
    text: string;
    id: string;
    depth: number;
  }

  /** Props of a page component. */
  export interface MDXProps {
    /** Components to render the page's elements with, by tag or component name. */
    components?: Record<string, ComponentType<any> | string>;
    [key: string]: unknown;
  }

  /** The page, as a component. */
  const MDXContent: (props: MDXProps) => ReactElement;
  export default MDXContent;

  /** The page's YAML frontmatter, parsed ({} when there is none), unless the page exports its own. */
  export const frontmatter: Record<string, unknown>;
  /** The text of the page's last top-level depth-1 heading, or "". */
  export const title: string;
  /** The page's table of contents. */
  export const toc: TocItem[];
}

declare module '*.md' {
  import MDXContent, { frontmatter, title, toc, MDXProps, TocItem } from '*.mdx';
  export default MDXContent;
  export { frontmatter, title, toc, MDXProps, TocItem };
}
