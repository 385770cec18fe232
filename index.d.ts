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

/** What `compilePage` is given: the page and its path; the rest may be left out. */
export interface PageOptions {
  /** The page source, Markdown or MDX. */
  value: string;
  /** The page's path: a path ending in ".mdx" selects MDX syntax; it also names the page in messages and anchors link resolution. */
  filepath: string;
  /** Development mode of the generated code. Default false. */
  development?: boolean;
  /** The documentation root directory. Default "": the page path is then read as relative to the root. */
  root?: string;
  /** Also return `references`: where the page's links and local images stand and the ids of its elements. Default false. */
  references?: boolean;
  /** Also return `map`, the source map of `code` back to the page. Default false (no cost). */
  sourceMap?: boolean;
}

/**
 * A source map (version 3) of a page's `code` back to the page: lines from 0 and columns in UTF-16 code units, as
 * the format counts them. Code made from the page (its elements, texts, expressions and ESM) maps to where it
 * stands in the page; code the compiler adds (imports, the content function, the default export) maps to nothing.
 */
export interface PageSourceMap {
  version: 3;
  /** The page's `filepath`, as given. */
  sources: [string];
  /** The page's `value`. */
  sourcesContent: [string];
  /** The identifiers of the page's own code that segments name. */
  names: string[];
  /** The segments, in Base64 VLQ. */
  mappings: string;
}

/** A place in the page, when known: line and column from 1 (columns in UTF-8 bytes), offset in bytes from 0. */
export interface ReferencePlace {
  line?: number;
  column?: number;
  offset?: number;
}

/** What checks across pages need of a page (with `references: true`). */
export interface PageReferences {
  /** Every id the page's elements get (heading anchors of every depth, footnotes, JSX elements with a literal `id`), in document order. */
  ids: string[];
  /** One per entry of `links`, in the same order: the link as written, and where it stands (no place for generated links such as heading anchors). */
  links: Array<ReferencePlace & { url: string }>;
  /** One per local image turned into a module import: its path as written. */
  images: Array<ReferencePlace & { src: string }>;
}

/** One problem of a page. Places count lines and columns from 1 (columns in UTF-8 bytes), offsets in bytes from 0; a place that is not known is undefined. */
export interface CompileMessage {
  severity: 'error' | 'warning';
  /** What went wrong, without a place in front of it. */
  reason: string;
  /** The stage that found it. */
  source: 'markdown' | 'esm' | 'expression' | 'layout' | 'frontmatter' | 'link' | 'internal';
  /** True when the compilation stopped here: the result then has no fields but `messages`. */
  fatal: boolean;
  /** The page's `filepath`. */
  file: string;
  line: number | undefined;
  column: number | undefined;
  offset: number | undefined;
  endLine: number | undefined;
  endColumn: number | undefined;
  endOffset: number | undefined;
}

/**
 * The result of `compilePage`: the fields of `CompileResult` and `exports` (the names the page's module exports
 * itself besides `default`; names passed on by a plain `export * from` are not known), all absent only when a
 * message is fatal.
 */
export type PageResult = ((CompileResult & { exports: string[] }) | { [K in keyof CompileResult | 'exports']?: undefined }) & {
  /** The page's problems, in the order found. */
  messages: CompileMessage[];
  /** Present when asked for with `references: true`. */
  references?: PageReferences;
  /** Present when asked for with `sourceMap: true`, beside `code`. */
  map?: PageSourceMap;
};

/**
 * Compiles one page on a thread of the Node.js thread pool. Never writes to a
 * stream and never rejects for a problem of the page: problems come back in
 * `messages`. Throws synchronously on a missing or mistyped option.
 */
export function compilePage(options: PageOptions): Promise<PageResult>;

/** The same, on the calling thread. */
export function compilePageSync(options: PageOptions): PageResult;
