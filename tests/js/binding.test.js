'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const path = require('node:path');

const tavelle = require('../../index.js');
const { compile, compileSync, compilePage, compilePageSync } = tavelle;

const page = { value: '# Hello\n', filepath: 'docs/hello.md', development: false, root: '/' };

test('exports the entry points under their names', () => {
  assert.deepEqual(Object.keys(tavelle), ['compile', 'compileSync', 'compilePage', 'compilePageSync']);
  for (const name of Object.keys(tavelle)) assert.equal(tavelle[name].name, name);
});

test('the result has the seven properties in order, lists as arrays', () => {
  const result = compileSync(page);
  assert.deepEqual(Object.keys(result), ['code', 'links', 'html', 'title', 'toc', 'languages', 'frontmatter']);
  for (const key of ['code', 'html', 'title', 'frontmatter']) assert.equal(typeof result[key], 'string', key);
  for (const key of ['links', 'toc', 'languages']) assert.ok(Array.isArray(result[key]), key);
});

test('option errors: missing fields, wrong types, the first field read wins', () => {
  const cases = [
    [{}, 'InvalidArg', 'Missing field `value`'],
    [{ value: '' }, 'InvalidArg', 'Missing field `filepath`'],
    [{ value: '', filepath: 'a.md', root: '/' }, 'InvalidArg', 'Missing field `development`'],
    [{ value: '', filepath: 'a.md', development: false }, 'InvalidArg', 'Missing field `root`'],
    [{ value: '', filepath: 'a.md', development: undefined, root: '/' }, 'InvalidArg', 'Missing field `development`'],
    [{ filepath: 3 }, 'InvalidArg', 'Missing field `value`'],
    [{ value: 3 }, 'StringExpected', / on CompileOptions\.value$/],
    // The reason names the value as JavaScript writes it.
    [{ value: 0.1 }, 'StringExpected', /`0\.1` on CompileOptions\.value$/],
    [{ value: NaN }, 'StringExpected', /`NaN` on CompileOptions\.value$/],
    [{ value: -Infinity }, 'StringExpected', /`-Infinity` on CompileOptions\.value$/],
    [{ value: '', filepath: null }, 'StringExpected', / on CompileOptions\.filepath$/],
    [{ value: '', filepath: 'a.md', development: null }, 'BooleanExpected', / on CompileOptions\.development$/],
    [{ value: '', filepath: 'a.md', development: 'yes' }, 'BooleanExpected', / on CompileOptions\.development$/],
    [{ value: '', filepath: 'a.md', development: true, root: {} }, 'StringExpected', / on CompileOptions\.root$/],
  ];
  for (const [options, code, message] of cases) {
    for (const entry of [compileSync, compile]) {
      assert.throws(() => entry(options), (error) => {
        assert.ok(error instanceof Error);
        assert.equal(error.code, code, JSON.stringify(options));
        if (typeof message === 'string') assert.equal(error.message, message);
        else assert.match(error.message, message);
        return true;
      });
    }
  }
});

test('compile throws synchronously on bad options instead of rejecting', () => {
  let returned;
  assert.throws(() => {
    returned = compile({});
  }, { code: 'InvalidArg' });
  assert.equal(returned, undefined);
});

test('a call without options throws; extra arguments are ignored', () => {
  assert.throws(() => compileSync());
  assert.deepEqual(compileSync(page, 'extra', 42), compileSync(page));
});

test('compile resolves to what compileSync returns; calls run side by side', async () => {
  const expected = compileSync(page);
  assert.deepEqual(await compile(page), expected);
  const pages = Array.from({ length: 8 }, (_, i) => ({ ...page, value: `# Page ${i}\n` }));
  const results = await Promise.all(pages.map((p) => compile(p)));
  results.forEach((result, i) => assert.deepEqual(result, compileSync(pages[i])));
});

test("the module's allocations reach mimalloc", () => {
  // mimalloc reports, when the process ends, how much memory its heaps
  // touched and freed. Compiling a 4 MiB page copies it at least once through
  // operator new: with mimalloc behind it the freed bytes show that much.
  const script = (size) =>
    `const {compileSync} = require(${JSON.stringify(path.join(__dirname, '..', '..', 'index.js'))});` +
    `if (${size}) compileSync({value: 'x'.repeat(${size}), filepath: 'a.md', development: false, root: '/'});`;
  const touched = (size) => {
    const run = spawnSync(process.execPath, ['-e', script(size)], {
      env: { ...process.env, MIMALLOC_SHOW_STATS: '1' },
      encoding: 'utf8',
    });
    assert.equal(run.status, 0, run.stderr);
    const line = run.stderr.split('\n').find((l) => /^\s*touched:/.test(l));
    assert.ok(line, `no mimalloc statistics in:\n${run.stderr}`);
    const [, , , freed] = line.trim().split(/\s{2,}/);
    const match = /^(-?[\d.]+)\s*(B|KiB|MiB|GiB)?$/.exec(freed.trim());
    assert.ok(match, line);
    const unit = { undefined: 1, B: 1, KiB: 1024, MiB: 1024 ** 2, GiB: 1024 ** 3 }[match[2]];
    return Number(match[1]) * unit;
  };
  assert.equal(touched(0), 0);
  assert.ok(touched(4 * 1024 * 1024) >= 4 * 1024 * 1024);
});

test('NUL and astral characters cross the boundary unchanged, both ways', () => {
  // An unreadable frontmatter block fails the compilation with a message
  // that holds the block's text, so the text makes the whole round trip
  // (a NUL of the page reads as U+FFFD there, as everywhere in a page).
  const text = 'key: [\u0000 \u{1F389} \u00E9 \uFFFF';
  assert.throws(
    () => compileSync({ ...page, value: `---\n${text}\n---\n` }),
    (error) => error.message.startsWith(`Failed to parse yaml: ${text.replace('\u0000', '\uFFFD')}\u3002`),
  );
  // And in a result: the title keeps astral, combining and noncharacter text.
  const title = '\u{1F389} e\u0301 \uFFFF \u4E2D';
  assert.equal(compileSync({ ...page, value: `# ${title}\n` }).title, title);
});

test('pages compiled on the pool carry every kind of character as compileSync does', async () => {
  // For the pool the page text is encoded, and code and html decoded, off the
  // main thread: ASCII, two-, three- and four-byte characters, NUL and lone
  // surrogates (which read as U+FFFD) must come out the same either way.
  const values = [
    '# Plain\n\nascii only\n',
    `# ${'\u{1F389}'} caf\u00E9 \u4E2D \uFFFF\n\na\u0000b \u2019q\u2019\n`,
    '# a \uD800 b \uDFFF c\n\nd \uDBFF\n',
  ];
  // Long results are handed to the engine in place rather than copied.
  values.push(...values.map((value) => value.repeat(300)));
  for (const value of values) {
    const options = { ...page, value };
    assert.deepEqual(await compile(options), compileSync(options));
    assert.deepEqual(await compilePage(options), compilePageSync(options));
  }
});

test('every field comes out whole: long, non-ASCII and astral texts, from every entry point', async () => {
  // The fields cross over as one text and the lengths that cut it apart:
  // lengths past 2^14 units, characters of two, three and
  // four bytes, and empty texts must all land in their own field.
  const title = `${'\u00E9'.repeat(20000)} \u{1F389} ${'a'.repeat(20000)}`;
  const value =
    `---\ntitle: "${'fm-'.repeat(12000)}\u00FC"\n---\n# ${title}\n\n## \u00DCn\u00EF \u{1F389} \u4E2D\u6587\n\n## plain\n\n` +
    '[x](/ascii-path) [y](/\u00FC-path)\n\n```js\ncode\n```\n\n```\u00FCn\u00EF\nx\n```\n';
  const options = { ...page, value };
  const expected = {
    title,
    frontmatter: JSON.stringify({ title: `${'fm-'.repeat(12000)}\u00FC` }),
    toc: [
      { text: '\u00DCn\u00EF \u{1F389} \u4E2D\u6587', id: '\u00FCn\u00EF--\u4E2D\u6587', depth: 2 },
      { text: 'plain', id: 'plain', depth: 2 },
    ],
    links: [`#${title.replace(' \u{1F389} ', '--').toLowerCase()}`, '#\u00FCn\u00EF--\u4E2D\u6587', '#plain', '/ascii-path', '/%C3%BC-path'],
    languages: ['js', '\u00FCn\u00EF'],
  };
  const results = [compileSync(options), await compile(options), compilePageSync(options), await compilePage(options)];
  for (const result of results) {
    for (const [key, want] of Object.entries(expected)) assert.deepEqual(result[key], want, key);
  }
  // Past 255 numbers the layout's own length takes more than one unit.
  const hrefs = Array.from({ length: 300 }, (_, i) => `/p${i}`);
  const linked = { ...page, value: hrefs.map((href) => `[x](${href})`).join('\n') + '\n' };
  for (const result of [compileSync(linked), await compile(linked), compilePageSync(linked), await compilePage(linked)]) {
    assert.deepEqual(result.links, hrefs);
  }
  // A page with none of them.
  const empty = await compile({ ...page, value: '' });
  assert.deepEqual([empty.title, empty.frontmatter, empty.toc, empty.links, empty.languages], ['', '{}', [], [], []]);
});

test('the buffers of long results are freed as the results die', async () => {
  // Code and html of long pages live outside the engine's heap; unless the
  // collector is told of them it runs too rarely, and the buffers of dead
  // results pile up (here to ~260 MiB) before they are freed.
  const value = '# Long\n\n' + 'A paragraph with [a link](https://example.com/page) and `code`.\n\n'.repeat(1500);
  const options = { ...page, value };
  let peak = 0;
  for (let round = 0; round < 60; round++) {
    const results = await Promise.all(Array.from({ length: 8 }, () => compile(options)));
    assert.equal(results[7].html.length, 202563);
    peak = Math.max(peak, process.memoryUsage().external);
  }
  assert.ok(peak < 128 * 1024 * 1024, `external memory reached ${(peak / 1048576).toFixed(0)} MiB`);
});

test('a compilation that cannot go on throws from compileSync and rejects compile', async () => {
  const options = { ...page, value: '---\na: [\n---\n# Title\n' };
  let message;
  assert.throws(() => compileSync(options), (error) => {
    message = error.message;
    return error instanceof Error && error.code === 'GenericFailure' && message.startsWith('Failed to parse yaml: a: [\u3002');
  });
  await assert.rejects(
    compile(options),
    (error) => error instanceof Error && error.code === 'GenericFailure' && error.message === message,
  );
  // The process goes on: the next page compiles.
  assert.equal(compileSync(page).title, 'Hello');
});

test('a result that cannot be unpacked rejects its Promise; the process goes on', () => {
  // The native module resolves each Promise with what index.js's unpacker
  // makes of the result; an exception there must become the rejection, not
  // an uncaught exception of the callback that settles the Promise.
  const addon = process.env.TAVELLE_MDX_ADDON || path.join(__dirname, '..', '..', 'build', 'tavelle_mdx.node');
  const script = `
    const addon = require(${JSON.stringify(path.resolve(addon))});
    addon.setUnpackers(() => { throw new RangeError('result'); }, () => { throw new RangeError('page'); });
    const fields = ['# a', 'a.md', false, '/'];
    Promise.allSettled([addon.compile({}, ...fields), addon.compilePage({}, ...fields)]).then((settled) => {
      console.log(JSON.stringify(settled.map((s) => [s.status, s.reason.constructor.name, s.reason.message])));
    });`;
  const run = spawnSync(process.execPath, ['-e', script], { encoding: 'utf8' });
  assert.equal(run.status, 0, run.stderr);
  assert.deepEqual(JSON.parse(run.stdout), [
    ['rejected', 'RangeError', 'result'],
    ['rejected', 'RangeError', 'page'],
  ]);
});

test('toc entries carry depth as a number', () => {
  const { toc } = compileSync({ ...page, value: '# T\n\n## Two\n\n### Three\n\n#### Four\n\n##### Five\n' });
  assert.deepEqual(toc.map((item) => [item.text, item.id, item.depth]), [
    ['Two', 'two', 2],
    ['Three', 'three', 3],
    ['Four', 'four', 4],
  ]);
  for (const item of toc) assert.deepEqual(Object.keys(item), ['text', 'id', 'depth']);
});
