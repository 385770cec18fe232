import Page from './throws.mdx';

export default Page;
