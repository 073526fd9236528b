// The import rules on small pages of a few lines each (one that keeps them,
// one for each way of breaking them), and on the page itself.
//
//   node --experimental-vm-modules --test page_imports_test.mjs
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import test from 'node:test';
import { importProblems } from './page_imports.mjs';

// A page that keeps the rules: a table of two views in main.js, one view
// with a part, the shared modules, a library.
const GOOD = {
  'main.js': `import { store } from './store.js';
const VIEWS = [{ module: () => import('./views/block.js') }, { module: () => import("./views/traces/traces.js") }];`,
  'store.js': "import { api } from './api.js';",
  'api.js': '',
  'dom.js': '',
  'widgets.js': "import { h } from './dom.js';\nimport { store } from './store.js';",
  'views/block.js': `import uPlot from '/app/vendor/uPlot.esm.js';
import { h } from '../dom.js';
import { legend } from '../widgets.js';
// A comment that names './traces/traces.js' is no import.
export function mount() { return { text: "import x from './traces/traces.js'" }; }`,
  'views/traces/traces.js': "import { Timeline } from './timeline.js';\nimport { store } from '../../store.js';",
  'views/traces/timeline.js': "import { h } from '../../dom.js';",
};

function writePage(files) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'page-imports-'));
  for (const [name, text] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(dir, name)), { recursive: true });
    fs.writeFileSync(path.join(dir, name), text);
  }
  return dir;
}

function problemsOf(files) {
  const dir = writePage(files);
  try {
    return importProblems(dir);
  } finally {
    fs.rmSync(dir, { recursive: true });
  }
}

test('a page that keeps the rules has no problem', () => {
  assert.deepEqual(problemsOf(GOOD), []);
});

// [what breaks the rules, files changed from GOOD, the problems named]
const BROKEN = [
  ['a view imports another view',
    { 'views/editor.js': "import { focus } from './block.js';", 'main.js': `${GOOD['main.js']}\nimport('./views/editor.js');` },
    ['views/editor.js: imports views/block.js; a view takes only store.js, api.js, dom.js, widgets.js and its own parts',
      'views/block.js: a view, imported by views/editor.js']],
  ['a view imports another dynamically',
    { 'views/block.js': "export async function mount() { await import('./traces/traces.js'); }" },
    ['views/block.js: imports views/traces/traces.js; a view takes only store.js, api.js, dom.js, widgets.js and its own parts',
      'views/traces/traces.js: a view, imported by views/block.js']],
  ['a view re-exports another',
    { 'views/block.js': "export { mount } from './traces/traces.js';" },
    ['views/block.js: imports views/traces/traces.js; a view takes only store.js, api.js, dom.js, widgets.js and its own parts',
      'views/traces/traces.js: a view, imported by views/block.js']],
  ['a view takes a part of another',
    { 'views/block.js': "import { Timeline } from './traces/timeline.js';" },
    ['views/block.js: imports views/traces/timeline.js; a view takes only store.js, api.js, dom.js, widgets.js and its own parts',
      'views/traces/timeline.js: a part of views/traces/traces.js, imported by views/block.js']],
  ['a shared module takes a view',
    { 'widgets.js': "import { mount } from './views/block.js';" },
    ['views/block.js: a view, imported by widgets.js', 'an import cycle: views/block.js -> widgets.js -> views/block.js']],
  ['a view imports the main module',
    { 'views/block.js': "import '../main.js';" },
    ['views/block.js: imports main.js; a view takes only store.js, api.js, dom.js, widgets.js and its own parts',
      'an import cycle: main.js -> views/block.js -> main.js']],
  ['shared modules import each other in a circle',
    { 'api.js': "import { store } from './store.js';" },
    ['an import cycle: api.js -> store.js -> api.js']],
  ['a dynamic import of a name',
    { 'main.js': `${GOOD['main.js']}\nconst name = './views/block.js';\nimport(name);` },
    ['main.js: import of a module it does not name: import(name);']],
  ['a view the table does not list',
    { 'views/orphan.js': "import { h } from '../dom.js';" },
    ['views/orphan.js: a view the table in main.js does not list']],
  ['an import of a file that is not there',
    { 'views/block.js': "import { h } from '../dom_helpers.js';" },
    ["views/block.js: imports '../dom_helpers.js', and there is no dom_helpers.js"]],
  ['a package name, which the browser cannot load',
    { 'dom.js': "import morph from 'morphdom';" },
    ["dom.js: imports 'morphdom', which is not a file of the page"]],
];

for (const [what, changes, expected] of BROKEN) {
  test(what, () => {
    assert.deepEqual(problemsOf({ ...GOOD, ...changes }).sort(), [...expected].sort());
  });
}

test('the page as served keeps the rules', () => {
  const page = path.join(path.dirname(new URL(import.meta.url).pathname), '../page');
  assert.deepEqual(importProblems(page), []);
});
