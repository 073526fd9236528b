// The page's import graph, and what it must not hold: a view importing
// another view or anything but the shared modules, a view's parts imported
// from outside its folder, a view the main module does not list, an import
// that goes nowhere, a cycle. The static imports are read by V8 itself
// (vm.SourceTextModule, behind --experimental-vm-modules); a dynamic
// import() must name its module in a string, or it could not be followed.
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';

// What any view, and any part of one, may import beside its own folder.
const SHARED = ['store.js', 'api.js', 'dom.js', 'widgets.js'];
const MAIN = 'main.js';
// Served by the page under /app/, and not part of it: libraries.
const VENDOR = 'vendor/';

function pageModules(dir, under = '') {
  const modules = [];
  for (const entry of fs.readdirSync(path.join(dir, under), { withFileTypes: true })) {
    const name = path.posix.join(under, entry.name);
    if (entry.isDirectory()) modules.push(...pageModules(dir, name));
    else if (name.endsWith('.js')) modules.push(name);
  }
  return modules.sort();
}

// The modules `source` imports, as written: [{specifier, dynamic}], and
// the dynamic imports of something other than a string.
export function importsOf(source) {
  const found = new vm.SourceTextModule(source).dependencySpecifiers.map((specifier) => ({ specifier, dynamic: false }));
  const unnamed = [];
  for (const match of source.matchAll(/\bimport\s*\(/g)) {
    const rest = source.slice(match.index + match[0].length);
    const literal = /^\s*(['"])([^'"\n]+)\1\s*\)/.exec(rest);
    if (literal) found.push({ specifier: literal[2], dynamic: true });
    else unnamed.push(rest.split('\n')[0].trim());
  }
  return { found, unnamed };
}

// A page path ("views/block.js"), VENDOR for a library, or null for a
// specifier the browser could not load from the page.
function resolve(from, specifier) {
  if (specifier.startsWith('/app/')) {
    const file = specifier.slice('/app/'.length);
    return file.startsWith(VENDOR) ? VENDOR : path.posix.normalize(file);
  }
  if (specifier.startsWith('./') || specifier.startsWith('../')) {
    const file = path.posix.normalize(path.posix.join(path.posix.dirname(from), specifier));
    return file.startsWith('../') ? null : file;
  }
  return null;
}

// views/NAME.js and views/NAME/NAME.js are views; the other files of
// views/NAME/ are that view's parts. Returns {view, folder} or null.
function viewOf(file) {
  const parts = file.split('/');
  if (parts[0] !== 'views') return null;
  if (parts.length === 2) return { view: file, folder: null };
  if (parts.length === 3) return { view: `views/${parts[1]}/${parts[1]}.js`, folder: `views/${parts[1]}/` };
  return { view: null, folder: null };
}

function isView(file) {
  return viewOf(file)?.view === file;
}

function cycles(graph) {
  const found = [];
  const state = new Map();  // 1: on the path, 2: done
  const walk = (file, trail) => {
    state.set(file, 1);
    for (const next of graph.get(file) || []) {
      if (state.get(next) === 1) found.push([...trail.slice(trail.indexOf(next)), next].join(' -> '));
      else if (!state.has(next)) walk(next, [...trail, next]);
    }
    state.set(file, 2);
  };
  for (const file of graph.keys()) if (!state.has(file)) walk(file, [file]);
  return found;
}

// Every rule the page breaks, one line each; none when it keeps them all.
export function importProblems(dir) {
  const modules = pageModules(dir);
  const known = new Set(modules);
  const graph = new Map();
  const problems = [];
  const importedBy = new Map(modules.map((file) => [file, new Set()]));
  for (const file of modules) {
    let imports;
    try {
      imports = importsOf(fs.readFileSync(path.join(dir, file), 'utf8'));
    } catch (e) {
      problems.push(`${file}: does not parse as a module (${e.message})`);
      continue;
    }
    for (const what of imports.unnamed) problems.push(`${file}: import of a module it does not name: import(${what}`);
    const edges = [];
    for (const { specifier } of imports.found) {
      const target = resolve(file, specifier);
      if (target === null) {
        problems.push(`${file}: imports '${specifier}', which is not a file of the page`);
        continue;
      }
      if (target === VENDOR) continue;
      if (!known.has(target)) {
        problems.push(`${file}: imports '${specifier}', and there is no ${target}`);
        continue;
      }
      edges.push(target);
      importedBy.get(target).add(file);
      const mine = viewOf(file);
      if (mine && !SHARED.includes(target) && !(mine.folder && target.startsWith(mine.folder))) {
        problems.push(`${file}: imports ${target}; a view takes only ${SHARED.join(', ')} and its own parts`);
      }
    }
    graph.set(file, edges);
  }
  for (const [file, by] of importedBy) {
    const owner = viewOf(file);
    if (owner === null) continue;
    if (owner.view === null) problems.push(`${file}: a view's folder holds its parts beside it, no deeper`);
    else if (isView(file) && !by.has(MAIN)) problems.push(`${file}: a view the table in ${MAIN} does not list`);
    for (const importer of by) {
      if (isView(file) && importer !== MAIN) problems.push(`${file}: a view, imported by ${importer}`);
      if (!isView(file) && !importer.startsWith(owner.folder)) problems.push(`${file}: a part of ${owner.view}, imported by ${importer}`);
    }
  }
  for (const cycle of cycles(graph)) problems.push(`an import cycle: ${cycle}`);
  return problems;
}

