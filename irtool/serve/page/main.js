// The page: the views' tabs, the session line, the strip of command lines,
// and the first block on the bench.

import { api, commandLine } from './api.js';
import { h, clear } from './dom.js';
import { store, rememberHeaderNames } from './store.js';
import { startSession } from './session.js';

// Every view, in the order of its tab: its name (the ids tab-NAME and
// view-NAME, the address's fragment), its tab's title, the key that with
// Alt shows it, and its module. A view module exports
// mount(section, {api, store, showView}), which may return
// {show(first, detail), hide(), start()}: show runs each time the view is
// shown (first: for the first time; detail: what showView was given), hide
// when another is (a view's polls stop there), and the page is ready once
// every start resolved.
const VIEWS = [
  { name: 'block', title: 'Block', key: '1', module: () => import('./views/block.js') },
  { name: 'editor', title: 'Editor', key: '2', module: () => import('./views/editor.js') },
  { name: 'hub', title: 'Hub', key: '3', module: () => import('./views/hub.js') },
  { name: 'live', title: 'Live readings', key: '4', module: () => import('./views/live.js') },
  { name: 'compare', title: 'Compare', key: '5', module: () => import('./views/compare.js') },
  { name: 'traces', title: 'Traces', key: '6', module: () => import('./views/traces/traces.js') },
  { name: 'verdict', title: 'Verdict', key: '7', module: () => import('./views/verdict.js') },
];

const tabs = VIEWS.map((view) => h('button', { role: 'tab', id: `tab-${view.name}`, 'aria-controls': `view-${view.name}`, dataset: { key: view.key } },
  `${view.title} `, h('kbd', {}, view.key)));
const sections = VIEWS.map((view) => h('section', { role: 'tabpanel', id: `view-${view.name}`, 'aria-labelledby': `tab-${view.name}`, hidden: true }));
document.querySelector('nav.views').append(h('div', { role: 'tablist', 'aria-label': 'views', 'aria-orientation': 'vertical', class: 'tab-list' }, tabs),
  h('p', { class: 'keys muted' }, `Alt+${VIEWS[0].key}…${VIEWS[VIEWS.length - 1].key} switches views; ↑/↓ here too.`));
document.querySelector('main').append(...sections);

const shown = new Set();
const mounted = {};
let current = null;

// `remember`: a history entry of its own, so Back and Forward move between
// views; the address holds the view only, never the token.
function select(tab, focus = true, detail = undefined, remember = true) {
  for (const t of tabs) {
    const active = t === tab;
    t.setAttribute('aria-selected', String(active));
    t.tabIndex = active ? 0 : -1;
    document.getElementById(t.getAttribute('aria-controls')).hidden = !active;
  }
  if (focus) tab.focus();
  const name = tab.id.slice(4);
  // The view in the fragment, so a reload comes back to it.
  const address = `${location.pathname}#${name}`;
  if (remember && `${location.pathname}${location.hash}` !== address) history.pushState(null, '', address);
  else history.replaceState(null, '', address);
  const first = !shown.has(name);
  shown.add(name);
  if (current !== name) mounted[current]?.hide?.();
  current = name;
  mounted[name]?.show?.(first, detail);
}

// Another view, shown as by its tab; `detail` tells it what to show there.
function showView(name, detail) {
  select(document.getElementById(`tab-${name}`), false, detail);
}

// The views' modules load while the page asks for the session and tables.
const viewModules = Promise.allSettled(VIEWS.map((view) => view.module()));

// Each view's module, mounted in its section in the table's order (the
// order they hear the store in); one that fails to load says so there and
// leaves the others working.
async function mountViews() {
  const context = { api, store, showView };
  const modules = await viewModules;
  VIEWS.forEach((view, i) => {
    if (modules[i].status === 'fulfilled') {
      mounted[view.name] = modules[i].value.mount(sections[i], context) || {};
    } else {
      clear(sections[i], h('p', { class: 'message error' }, `The ${view.title} view did not load: ${modules[i].reason.message}`));
    }
  });
}

function wireTabs() {
  window.addEventListener('popstate', () => {
    // A new address with a token: api.js starts the page again with it.
    if (/token=/.test(location.hash)) return;
    const tab = document.getElementById(`tab-${location.hash.slice(1)}`) || tabs[0];
    select(tab, false, undefined, false);
  });
  for (const tab of tabs) {
    tab.addEventListener('click', () => select(tab));
    tab.addEventListener('keydown', (e) => {
      const i = tabs.indexOf(tab);
      const step = { ArrowDown: 1, ArrowRight: 1, ArrowUp: -1, ArrowLeft: -1 }[e.key];
      if (step) {
        e.preventDefault();
        select(tabs[(i + step + tabs.length) % tabs.length]);
      } else if (e.key === 'Home' || e.key === 'End') {
        e.preventDefault();
        select(tabs[e.key === 'Home' ? 0 : tabs.length - 1]);
      }
    });
  }
  document.addEventListener('keydown', (e) => {
    if (!e.altKey || e.ctrlKey || e.metaKey) return;
    const tab = tabs.find((t) => t.dataset.key === e.key);
    if (tab) {
      e.preventDefault();
      select(tab);
    }
  });
}

function wireRunStrip() {
  const list = document.getElementById('run-list');
  api.onRun(({ args, result, error, ms }) => {
    const status = error ? 'refused' : `exit ${result.exitStatus}`;
    const kind = error ? 'failed' : result.exitStatus === 0 ? 'ok' : 'failed';
    const item = h('li', { class: kind, title: error ? error.message : (result.stderr || '').trim() || null },
      h('code', {}, commandLine(args)), h('span', { class: 'run-status' }, `${status} · ${Math.round(ms)} ms`));
    list.prepend(item);
    while (list.children.length > 30) list.lastChild.remove();
  });
}

function showSetLine() {
  const line = document.getElementById('set-line');
  const layout = store.layout();
  clear(line, h('span', { class: 'muted' }, 'on the bench: '), store.source.label,
    layout ? h('span', { class: 'muted' }, ` · ${layout.label}`) : null,
    store.hubChanged ? h('span', { class: 'hub-changed', title: 'a later read of the hub differs from this block: read it again to follow it' }, ' · changed on the hub since it was read') : null);
}

async function start() {
  wireTabs();
  wireRunStrip();
  const session = startSession();
  const sessionLine = document.getElementById('session-line');
  // Without a token every call would be refused: the banner says what to open.
  if (api.connection === 'lost') return;
  let kept;
  try {
    [store.session, store.tables, kept] = await Promise.all([api.get('/api/session'), api.get('/api/tables'), session.fetchKept()]);
  } catch (e) {
    // A lost session or a silent server: the banner says it.
    if (!e.connection) clear(sessionLine, h('span', { class: 'message error' }, e.message));
    return;
  }
  rememberHeaderNames(store.tables);
  const hub = store.session.hub;
  clear(sessionLine, `version ${store.session.version} · hub `, h('strong', {}, hub === 'none' ? 'none found' : hub));
  store.hub = store.tables.hubs.some((known) => known.name === hub) ? hub : store.tables.fallbackHub;
  store.on('source', showSetLine);
  store.on('hub', showSetLine);

  await mountViews();
  if (kept) await store.restore(kept);
  const wanted = location.hash.slice(1);
  select(document.getElementById(`tab-${wanted}`) || tabs[0], false, undefined, false);
  await Promise.all(Object.values(mounted).map((view) => view.start?.()));
  performance.mark('ambrix-ready');
  document.body.dataset.ready = 'true';
}

start();
