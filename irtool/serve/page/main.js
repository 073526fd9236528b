// The page: the views' tabs, the session line, the strip of command lines,
// and the first block on the bench.

import { api, commandLine } from './api.js';
import { h, clear } from './dom.js';
import { store, rememberHeaderNames } from './store.js';
import { mountBlockView } from './block_view.js';
import { mountEditorView } from './editor_view.js';
import { mountHubView } from './hub_view.js';
import { mountLiveView } from './live_view.js';
import { mountCompareView } from './compare_view.js';
import { mountVerdictView } from './verdict_view.js';

const tabs = [...document.querySelectorAll('[role=tab]')];
const shown = new Set();
const onShow = {};

function select(tab, focus = true) {
  for (const t of tabs) {
    const active = t === tab;
    t.setAttribute('aria-selected', String(active));
    t.tabIndex = active ? 0 : -1;
    document.getElementById(t.getAttribute('aria-controls')).hidden = !active;
  }
  if (focus) tab.focus();
  const name = tab.id.slice(4);
  // The view in the fragment, so a reload comes back to it.
  history.replaceState(null, '', name === 'block' ? location.pathname : `#${name}`);
  onShow[name]?.(!shown.has(name));
  shown.add(name);
}

export function showView(name) {
  select(document.getElementById(`tab-${name}`), false);
}

function wireTabs() {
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
    layout ? h('span', { class: 'muted' }, ` · ${layout.label}`) : null);
}

async function start() {
  wireTabs();
  wireRunStrip();
  const sessionLine = document.getElementById('session-line');
  if (!api.hasToken) {
    clear(sessionLine, h('span', { class: 'message error' }, 'No session token: open the address ambrix-ir serve printed, with its #token=… part.'));
  }
  try {
    [store.session, store.tables] = await Promise.all([api.get('/api/session'), api.get('/api/tables')]);
  } catch (e) {
    clear(sessionLine, h('span', { class: 'message error' }, e.message));
    return;
  }
  rememberHeaderNames(store.tables);
  const hub = store.session.hub;
  clear(sessionLine, `version ${store.session.version} · hub `, h('strong', {}, hub === 'none' ? 'none found' : hub));
  if (hub === 'stm401' || hub === 'kovish') store.hub = hub;
  store.on('source', showSetLine);

  const views = {
    block: mountBlockView(document.getElementById('view-block'), { showView }),
    editor: mountEditorView(document.getElementById('view-editor')),
    hub: mountHubView(document.getElementById('view-hub'), { showView }),
    live: mountLiveView(document.getElementById('view-live')),
    compare: mountCompareView(document.getElementById('view-compare')),
    verdict: mountVerdictView(document.getElementById('view-verdict')),
  };
  for (const [name, view] of Object.entries(views)) if (view?.show) onShow[name] = view.show;
  onShow.traces = (first) => {
    if (first) mountTracesTab();
  };

  const wanted = location.hash.slice(1);
  select(document.getElementById(`tab-${wanted}`) || tabs[0], false);
  await views.block.loadFirst();
  performance.mark('ambrix-ready');
  document.body.dataset.ready = 'true';
}

async function mountTracesTab() {
  const element = document.getElementById('view-traces');
  try {
    const { mountTraces } = await import('./traces.js');
    await mountTraces(element, api);
  } catch (e) {
    clear(element, h('p', { class: 'message error' }, `The traces view did not load: ${e.message}`));
  }
}

start();
