/** A test of a file path: a RegExp, a function of the path, or a list of them. */
export type FileFilter = RegExp | ((file: string) => boolean) | Array<RegExp | ((file: string) => boolean)>;

export interface PluginOptions {
  /** The files to compile; default /\.mdx?$/. */
  include?: FileFilter;
  /** Files among them to leave alone. */
  exclude?: FileFilter;
  /** The documentation root that links between pages resolve against; default the bundler's root. */
  root?: string;
  /** Development mode of the generated code; default from the bundler's mode. */
  development?: boolean;
}
