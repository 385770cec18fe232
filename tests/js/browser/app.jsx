// The example site's page shell, the same on the server and in the
// browser: a table of contents from the page's `toc` export, then the page,
// with the components the pages use without importing them.
import { MDXProvider } from '@mdx-js/react';
import * as index from '../../../examples/index.md';
import * as install from '../../../examples/guide/install.md';
import * as components from '../../../examples/guide/components.mdx';

export const pages = { index, install, components };

function Callout({ title, children }) {
  return (
    <aside className="callout">
      <strong>{title}</strong>
      {children}
    </aside>
  );
}

export function App({ name }) {
  const page = pages[name];
  const Page = page.default;
  return (
    <MDXProvider components={{ Callout }}>
      <nav className="toc">
        <p>{page.title}</p>
        <ul>
          {page.toc.map((item) => (
            <li key={item.id}>
              <a href={`#${item.id}`}>{item.text}</a>
            </li>
          ))}
        </ul>
      </nav>
      <main>
        <Page />
      </main>
    </MDXProvider>
  );
}
