// The ES module entry: the same functions as the CommonJS entry, as named
// exports and as the default export.
import tavelle from './index.js';

export const { compile, compileSync, compilePage, compilePageSync } = tavelle;
export default tavelle;
