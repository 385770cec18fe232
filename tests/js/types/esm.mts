// The same declarations seen from an ES module, which loads the package's
// import entry: named exports, and the default export holding them all.
import tavelle, { compile, compileSync, compilePage, type CompileResult, type PageResult } from 'tavelle-mdx';

const options = { value: '# Hi', filepath: 'a.md', development: false, root: '/' };
const result: CompileResult = compileSync(options);
const later: Promise<CompileResult> = compile(options);
const fromDefault: Promise<CompileResult> = tavelle.compile(options);
const page: Promise<PageResult> = compilePage({ value: '# Hi', filepath: 'a.md' });
const same: typeof compileSync = tavelle.compileSync;

// @ts-expect-error compile needs every option
compile({ value: '# Hi' });
// @ts-expect-error the default export has no other members
tavelle.render(options);

export { result, later, fromDefault, page, same };
