'use strict';

// Pages compiled to code, the code's JSX compiled by esbuild, loaded in Node
// with React and @mdx-js/react, rendered, and the markup checked.

const { test, before } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const esbuild = require('esbuild');
const React = require('react');
const { renderToStaticMarkup } = require('react-dom/server');
const { compileSync } = require('../../index.js');

const fixtures = path.join(__dirname, '..', '..', '..', 'shared', 'fixtures', 'mdast');
const tool = path.join(__dirname, '..', '..', 'build', 'bin', 'script-fixtures');

let mdxReact;
before(async () => {
  mdxReact = await import('@mdx-js/react');
});

// Evaluates generated code as a CommonJS module; `modules` answers the
// imports of the page (images, layouts, components).
function load(code, modules = {}) {
  const js = esbuild.transformSync(code, { loader: 'jsx', jsx: 'automatic', format: 'cjs' }).code;
  const module = { exports: {} };
  const resolve = (id) => {
    if (id === '@mdx-js/react') return mdxReact;
    if (id === 'react' || id === 'react/jsx-runtime') return require(id);
    if (typeof modules === 'function') return modules(id);
    if (Object.hasOwn(modules, id)) return modules[id];
    throw new Error(`unexpected import of ${id}`);
  };
  new Function('require', 'module', 'exports', js)(resolve, module, module.exports);
  return module.exports;
}

function render(Content, { provider, components, props } = {}) {
  let element = React.createElement(Content, { components, ...props });
  if (provider) element = React.createElement(mdxReact.MDXProvider, { components: provider }, element);
  return renderToStaticMarkup(element);
}

function compile(value, filepath = '/docs/guide/page.md', development = false) {
  return compileSync({ value, filepath, development, root: '/docs' });
}

function includesAll(markup, parts) {
  for (const part of parts) assert.ok(markup.includes(part), `missing ${part}\nin ${markup}`);
}

const guide = [
  '# Guide {#custom}',
  '',
  '## Lists',
  '',
  '- one',
  '- two',
  '',
  '1. first',
  '2. second',
  '',
  '- [x] done',
  '- [ ] todo',
  '',
  '| a | b |',
  '|---|--:|',
  '| 1 | 2 |',
  '',
  'Note[^n].',
  '',
  '[^n]: The note.',
  '',
  ':::tip Hint',
  'Inside **box**',
  ':::',
  '',
  '![logo](./logo.png)',
  '',
  '[Other](./other.md) and [out](https://example.com).',
  '',
].join('\n');

test('a Markdown page renders with anchors, lists, tables, footnotes, containers and images', () => {
  const { default: Content } = load(compile(guide).code, { './logo.png': '/assets/logo.png' });
  const markup = render(Content);
  includesAll(markup, [
    '<h1 id="custom">Guide<a class="header-anchor" aria-hidden="true" href="#custom">#</a></h1>',
    '<h2 id="lists">Lists',
    '<ul>\n<li>one</li>\n<li>two</li>\n</ul>',
    '<ol>\n<li>first</li>\n<li>second</li>\n</ol>',
    '<ul class="contains-task-list">',
    '<li class="task-list-item"><input type="checkbox" disabled="" checked=""/> done</li>',
    '<li class="task-list-item"><input type="checkbox" disabled=""/> todo</li>',
    '<th>a</th>',
    '<th align="right">b</th>',
    '<td align="right">2</td>',
    '<a href="#fn-n" id="fnref-n" data-footnote-ref="true" aria-describedby="footnote-label">1</a>',
    '<section data-footnotes="true" class="footnotes">',
    '<div class="tavelle-directive tip"><div class="tavelle-directive-title">Hint</div>',
    '<strong>box</strong>',
    '<img src="/assets/logo.png" alt="logo"/>',
    '<a href="/guide/other">Other</a>',
    '<a href="https://example.com" target="_blank" rel="noopener noreferrer">out</a>',
  ]);
});

test('components come from the provider and the components prop; wrapper wraps the page', () => {
  const { default: Content } = load(compile('# Title\n\nText *here*.\n').code);
  const markup = render(Content, {
    provider: {
      h1: (props) => React.createElement('h1', { ...props, className: 'from-provider' }),
      em: (props) => React.createElement('i', props),
    },
    components: {
      em: (props) => React.createElement('b', props),
      p: (props) => React.createElement('p', { ...props, className: 'from-prop' }),
      wrapper: ({ children }) => React.createElement('article', null, children),
    },
  });
  assert.ok(markup.startsWith('<article><h1 id="title" class="from-provider">Title'), markup);
  assert.ok(markup.endsWith('</article>'), markup);
  // The prop wins over the provider.
  includesAll(markup, ['<p class="from-prop">Text <b>here</b>.</p>']);
});

test('text and attribute values reach the markup exactly as written', () => {
  const source = '[x](/a "q\\"\'{}<>&amp; \\\\ ${x} </script>")\n\nText {braces} &lt;b&gt; \\` ${x} `{code}` \u00e9\u65e5\n';
  const { default: Content } = load(compile(source).code);
  const markup = render(Content);
  const title = 'q"\'{}<>& \\ ${x} </script>';
  const expected = renderToStaticMarkup(
    React.createElement('p', null, React.createElement('a', { href: '/a', title }, 'x')),
  );
  includesAll(markup, [expected, 'Text {braces} &lt;b&gt; ` ${x} <code>{code}</code> \u00e9\u65e5']);
});

test('the file path is data in the development message', () => {
  const result = compile('<Missing />\n', '/docs/a"b`c\\d\n.mdx', true);
  const { default: Content } = load(result.code);
  assert.throws(() => render(Content), {
    message:
      'Expected component `Missing` to be defined: you likely forgot to import, pass, or provide it.' +
      '\nIt\u2019s referenced in your code at `1:1-1:12` in `/docs/a"b`c\\d\n.mdx`',
  });
});

const mdxPage = [
  'import {Known} from "./known.js"',
  'export const extra = {id: "spread"}',
  '',
  '# Components',
  '',
  '<Note type="info" count={1 + 1} {...extra}>Some *text*</Note>',
  '',
  '<Known />',
  '',
].join('\n');

test('MDX components with literal, expression and spread attributes', () => {
  const { default: Content } = load(compile(mdxPage, '/docs/page.mdx').code, {
    './known.js': { Known: () => React.createElement('hr') },
  });
  const Note = ({ type, count, id, children }) => React.createElement('aside', { 'data-type': type, 'data-count': count, id }, children);
  includesAll(render(Content, { components: { Note } }), [
    '<aside data-type="info" data-count="2" id="spread">Some <em>text</em></aside>',
    '<hr/>',
  ]);
});

test('MDX layouts from each default-export form', () => {
  const forms = [
    'export default function Layout({children}) { return <main>{children}</main> }',
    'export default (props) => <main>{props.children}</main>',
    'export {Wide as default} from "./wide.js"',
    'export const Local = (props) => <main>{props.children}</main>\nexport {Local as default}',
  ];
  for (const form of forms) {
    const { default: Content } = load(compile(`${form}\n\n# Inside\n`, '/docs/page.mdx').code, {
      './wide.js': { Wide: (props) => React.createElement('main', null, props.children) },
    });
    assert.ok(render(Content).startsWith('<main><h1 id="inside">Inside'), form);
  }
});

test('a missing MDX component throws at render time', () => {
  const { default: Content } = load(compile('<Missing />\n', '/docs/page.mdx').code);
  assert.throws(() => render(Content), {
    message: 'Expected component `Missing` to be defined: you likely forgot to import, pass, or provide it.',
  });
});

// MDX pages built as HTML trees by a tool exercise the script stages apart
// from the parser.
function toolOutput(args) {
  if (!fs.existsSync(tool)) return null;
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tavelle-e2e-'));
  const out = path.join(dir, 'out.jsonl');
  const run = spawnSync(tool, [args[0], out, ...args.slice(1)], { encoding: 'utf8' });
  assert.equal(run.status, 0, run.stderr);
  const records = fs
    .readFileSync(out, 'utf8')
    .split('\n')
    .filter(Boolean)
    .map((line) => JSON.parse(line));
  fs.rmSync(dir, { recursive: true, force: true });
  return records;
}

test('MDX pages built as trees render with components, layouts and missing-component errors', (t) => {
  const records = toolOutput(['cases']);
  if (!records) return t.skip('script-fixtures is not built');
  const cases = Object.fromEntries(records.map((r) => [r.name, r.code]));

  const { default: Components } = load(cases.components);
  const Note = ({ type, count, id, title, hidden, children }) =>
    React.createElement('aside', { 'data-type': type, 'data-count': count, id, title, 'data-hidden': hidden }, children);
  const Foo = { Bar: () => React.createElement('hr', { className: 'bar' }) };
  includesAll(render(Components, { components: { Note }, provider: { Foo } }), [
    '<h1>Components</h1>',
    '<aside data-type="info" data-count="2" id="spread" title="from spread" data-hidden="true">Some <em>text</em></aside>',
    '<hr class="bar"/>',
    // An element the author wrote keeps its tag.
    '<div>42</div>',
  ]);
  assert.throws(() => render(Components, { components: { Note } }), {
    message: 'Expected object `Foo` to be defined: you likely forgot to import, pass, or provide it.',
  });

  const modules = (id) => {
    if (id === './wide.js') return { Wide: (props) => React.createElement('main', { className: 'reexport' }, props.children) };
    throw new Error(`unexpected import of ${id}`);
  };
  for (const form of ['function', 'expression', 'class', 'reexport', 'specifier']) {
    const { default: Content } = load(cases[`layout-${form}`], modules);
    assert.equal(render(Content), `<main class="${form}"><h1>Inside</h1></main>`, form);
    // A layout of the page wins over a provided wrapper.
    const wrapper = ({ children }) => React.createElement('section', null, children);
    assert.equal(render(Content, { components: { wrapper } }), `<main class="${form}"><h1>Inside</h1></main>`, form);
  }

  const message = 'Expected component `Missing` to be defined: you likely forgot to import, pass, or provide it.';
  assert.throws(() => render(load(cases.missing).default), { message });
  assert.throws(() => render(load(cases['missing-development']).default), {
    message: `${message}\nIt\u2019s referenced in your code at \`3:1-3:12\` in \`/docs/page.mdx\``,
  });
  assert.throws(() => render(load(cases['missing-hostile-path']).default), {
    message: `${message}\nIt\u2019s referenced in your code at \`3:1-3:12\` in \`/docs/a"b'\`c\\d\n\${x}\u2028</script>.mdx\``,
  });
  const Missing = () => React.createElement('span', null, 'found');
  assert.equal(render(load(cases.missing).default, { provider: { Missing } }), '<h1>Title</h1>\n<span>found</span>');
});

// A component stub for every reference a page checks at run time, nested
// for dotted names.
function stubs(code) {
  const components = {};
  const make = (name) => {
    const stub = (props) => React.createElement('span', { 'data-stub': name }, props.children);
    return stub;
  };
  for (const [, name] of code.matchAll(/_missingMdxReference\("((?:[^"\\]|\\.)*)", (?:true|false)/g)) {
    const parts = name.split('.');
    let object = components;
    for (let i = 0; i < parts.length; i++) {
      if (!object[parts[i]]) object[parts[i]] = make(parts.slice(0, i + 1).join('.'));
      object = object[parts[i]];
    }
  }
  return components;
}

// Imports of the fixture pages: every named or default import is a stub
// component.
function stubModule(id) {
  return new Proxy(
    {},
    {
      get: (target, key) => {
        if (key === '__esModule') return true;
        if (typeof key !== 'string') return undefined;
        return (props) => React.createElement('span', { 'data-import': `${id}#${key}` }, props.children);
      },
    },
  );
}

test('every fixture page compiles to code that esbuild accepts and that renders with stub components', (t) => {
  const files = ['pages-mdxdocs.jsonl', 'pages-vue.jsonl'].map((f) => path.join(fixtures, f));
  if (!files.every((f) => fs.existsSync(f))) return t.skip('fixtures not found');
  const records = toolOutput(['pages', ...files]);
  if (!records) return t.skip('script-fixtures is not built');
  const failures = [];
  for (const record of records) {
    if (record.message) failures.push(`${record.name}: ${record.message}`);
    let Content;
    try {
      Content = load(record.code, stubModule).default;
    } catch (error) {
      failures.push(`${record.name}: does not load: ${error.message.split('\n')[0]}`);
      continue;
    }
    try {
      render(Content, { components: stubs(record.code) });
    } catch (error) {
      failures.push(`${record.name}: does not render: ${error.message.split('\n')[0]}`);
    }
  }
  assert.ok(records.length > 150, `only ${records.length} pages`);
  // These index pages list their section from `props.navigationTree`, which
  // the site passes and a stub render does not:
  // `const navigationTree = props.navigationTree; navigationTree.children…`.
  const readsNavigationTree = ['blog', 'community', 'docs', 'guides', 'packages'].map(
    (section) => `mdx-docs/${section}/index.mdx: does not render: Cannot read properties of undefined (reading 'children')`,
  );
  assert.deepEqual(failures, readsNavigationTree);
});

// Standard error of a compilation in a child process, with its result.
function compileInChild(options) {
  const script = `const r = require(${JSON.stringify(path.join(__dirname, '..', '..', 'index.js'))}).compileSync(${JSON.stringify(options)}); process.stdout.write(JSON.stringify(r));`;
  const run = spawnSync(process.execPath, ['-e', script], { encoding: 'utf8' });
  return { result: JSON.parse(run.stdout), stderr: run.stderr };
}

test('a faulty MDX expression leaves the code of an empty page and keeps the html', () => {
  const { result, stderr } = compileInChild({ value: '# Title\n\n{1 +}\n', filepath: 'a.mdx', development: false, root: '/' });
  assert.equal(stderr.split('\n').filter(Boolean).length, 2);
  assert.ok(stderr.startsWith('File: "a.mdx"\nError: "3:'), stderr);
  assert.equal(result.title, 'Title');
  assert.ok(result.html.includes('Title'));
  const empty = compileSync({ value: '', filepath: 'a.mdx', development: false, root: '/' });
  assert.equal(result.code, empty.code);
});

test('two layouts are reported and leave a module without statements', () => {
  const { result, stderr } = compileInChild({
    value: 'export default A\n\nexport {B as default} from "./b"\n\n# T\n',
    filepath: 'a.mdx',
    development: false,
    root: '/',
  });
  assert.equal(stderr, 'Failed to process file: a.mdx\n');
  assert.ok(!result.code.includes('MDXLayout'), result.code);
});
