import Bad from './broken/bad.mdx';
export default Bad;
