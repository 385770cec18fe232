/** What one compilation is given. Every field is required. */
export interface CompileOptions {
  /** The page source, Markdown or MDX. */
  value: string;
  /** The page's path: a path ending in ".mdx" selects MDX syntax; it also names the page in messages and anchors link resolution. */
  filepath: string;
  /** Development mode of the generated code (component checks name the place and the file). */
  development: boolean;
  /** The documentation root directory, against which links between pages are resolved. */
  root: string;
}

/** One table-of-contents entry. */
export interface TocItem {
  text: string;
  id: string;
  /** 2, 3 or 4. */
  depth: number;
}

/** Everything one compilation returns. Every field is always present. */
export interface CompileResult {
  /** An ECMAScript module with JSX whose default export renders the page. */
  code: string;
  /** The page's links, after rewriting. */
  links: string[];
  /** The page rendered as HTML. */
  html: string;
  /** The text of the last top-level depth-1 heading, or "". */
  title: string;
  toc: TocItem[];
  /** The languages of the page's top-level code blocks (a set: order is not meaningful). */
  languages: string[];
  /** The YAML frontmatter as JSON text, "{}" when there is none. */
  frontmatter: string;
}

/** Compiles one page on a thread of the Node.js thread pool. Throws synchronously on a missing or mistyped option. */
export function compile(options: CompileOptions): Promise<CompileResult>;

/** Compiles one page on the calling thread. */
export function compileSync(options: CompileOptions): CompileResult;
