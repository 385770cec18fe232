'use strict';

// A small documentation tree with Markdown and MDX pages, index pages,
// nested folders, links with and without fragments, and images present and
// missing; `FAULTS` are the problems planted in it, as `check` prints them.

const PNG = Buffer.from('89504e470d0a1a0a0000000d4948445200000001000000010806000000' +
  '1f15c4890000000d49444154789c6360000002000001e221bc330000000049454e44ae426082', 'hex');

const FILES = {
  'docs/index.md': [
    '---',
    'title: Home',
    'tags: [a, b]',
    '---',
    '',
    '# Welcome',
    '',
    'Start with the [guide](./guide/) and [install](./guide/install.md#requirements).',
    '',
    'See [a missing page](./nowhere.md), [a missing anchor](./guide/install.md#nope) and [this page](#welcome).',
    '',
    'Jump to [nothing](#absent) or [elsewhere](https://example.com/x).[^1]',
    '',
    '[^1]: A note.',
    '',
  ].join('\n'),
  'docs/guide/index.md': '# Guide\n\nBack [home](../index.md) or to [the root](/).\n',
  'docs/guide/install.md': [
    '# Installation',
    '',
    '## Requirements',
    '',
    '![shot](./shot.png) and ![gone](./missing.png)',
    '',
    'Read [components](./components.mdx#usage), the [data](./data.csv) and [the list](./list.txt).',
    '',
  ].join('\n'),
  'docs/guide/components.mdx': [
    'export const meta = {order: 2}',
    '',
    '# Components',
    '',
    '## Usage',
    '',
    '<Card title="x">Inside</Card>',
    '',
    '<img src="./gone.svg" alt="" /> and [install](./install.md)',
    '',
  ].join('\n'),
  'docs/guide/shot.png': PNG,
  'docs/guide/list.txt': 'one\ntwo\n',
  // Never searched: installed packages and dot directories.
  'docs/node_modules/pkg/readme.md': '[x](./nowhere.md)\n',
  'docs/.cache/page.md': '[x](./nowhere.md)\n',
};

const FAULTS = [
  'docs/guide/components.mdx:9:1: error: no image file docs/guide/gone.svg (image "./gone.svg")',
  'docs/guide/install.md:5:25: error: no image file docs/guide/missing.png (image "./missing.png")',
  'docs/guide/install.md:7:48: error: no file docs/guide/data.csv (link "./data.csv")',
  'docs/index.md:10:5: error: no page has the route /nowhere (link "./nowhere.md")',
  'docs/index.md:10:37: error: /guide/install has no heading with the id "nope" (link "./guide/install.md#nope")',
  'docs/index.md:12:9: error: the page has no heading with the id "absent" (link "#absent")',
];

module.exports = { FILES, FAULTS, PNG };
