/** The webpack loader; chain a JSX loader after it (see the README). Options: `root`, `development`. */
declare function tavelleMdxLoader(this: unknown, source: string): void;
export = tavelleMdxLoader;
