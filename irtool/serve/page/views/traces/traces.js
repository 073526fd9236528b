// The traces view: a session trace opened (or one uploaded first) as its
// timeline beside its list of exchanges, one exchange shown as `trace show`
// shows it with its decoded members; a second trace compared with it, where
// `trace diff` says the two part marked in both.

import { h, clear, showMessage } from '../../dom.js';
import { fileButton } from '../../widgets.js';
import { Timeline, parseColumns } from './timeline.js';
import { ExchangeList } from './list.js';

// The view's style comes with its first showing, not with the page.
function ensureStyle() {
  if (document.querySelector('link[data-traces-style]')) return;
  document.head.append(h('link', { rel: 'stylesheet', href: new URL('./traces.css', import.meta.url).pathname, 'data-traces-style': '' }));
}

// What a decoded exchange holds beyond its line: the members a block write
// changed (or would have), a read frame's reply, a write frame's values.
function membersOf(item) {
  const changes = item.changed || item.not_applied;
  if (changes) {
    const caption = item.changed ? 'changed against the block read before' : 'not applied; it would have changed';
    return h('table', { class: 'trace-members', 'data-part': item.changed ? 'changed' : 'not_applied' },
      h('caption', {}, caption),
      h('tr', {}, h('th', {}, 'member'), h('th', {}, 'from'), h('th', {}, 'to')),
      changes.length ? changes.map((c) => h('tr', { 'data-member': c.member },
        h('td', {}, c.member), h('td', { class: 'num' }, String(c.from)), h('td', { class: 'num' }, String(c.to))))
        : h('tr', {}, h('td', { colspan: '3', class: 'muted' }, 'no member')));
  }
  if (item.reply) {
    return h('table', { class: 'trace-members', 'data-part': 'reply' },
      h('caption', {}, `reply of ${item.register}`),
      h('tr', {}, h('th', {}, 'field'), h('th', {}, 'value')),
      Object.entries(item.reply).map(([name, value]) => h('tr', { 'data-member': name },
        h('td', {}, name), h('td', { class: 'num' }, String(value)))));
  }
  if (item.values) {
    return h('p', { class: 'trace-members', 'data-part': 'values' },
      `${item.register}, ${item.byte_order}: `, h('code', {}, item.values.join(' ')));
  }
  return null;
}

// One open trace: its timeline, its list and the exchange shown.
class TracePane {
  constructor(api, opened, columns, label) {
    this.api = api;
    this.opened = opened;
    this.columns = columns;
    const lanes = opened.lanes;
    this.timeline = new Timeline(columns, lanes, (i) => this.select(i));
    this.list = new ExchangeList(columns.count,
      async (from, count) => (await api.get(`/api/traces/${opened.id}/events?from=${from}&count=${count}`)).rows,
      (i) => {
        const lane = lanes[columns.lane[i]];
        return { t_us: columns.t[i], dur_us: opened.header.version >= 2 ? columns.dur[i] : undefined,
          node: lane.node, thread: lane.thread, failed: (columns.flags[i] & 1) === 1 };
      },
      (i) => this.select(i));
    this.message = h('div', { class: 'action-message' });
    this.list.onError = (e) => showMessage(this.message, e.message);
    this.detail = h('div', { class: 'trace-detail', 'aria-live': 'polite' },
      h('p', { class: 'muted' }, 'Click an exchange in the list or on the timeline.'));
    const failed = columns.flags.reduce((n, f) => n + (f & 1), 0);
    this.element = h('section', {
      class: 'trace-pane', 'data-trace': opened.name, 'data-trace-id': String(opened.id),
      'data-events': String(opened.events),
    },
    h('h3', {}, `${label}${opened.name}`, h('span', { class: 'muted' },
      ` · ${opened.events.toLocaleString('en')} exchanges, ${failed.toLocaleString('en')} failed · ${lanes.length} lanes · `
      + `${opened.header.source} on ${opened.header.arch}, format ${opened.header.version}`)),
    opened.warning ? h('p', { class: 'message error' }, opened.warning) : null,
    this.message,
    this.timeline.element,
    h('div', { class: 'trace-body' }, this.list.element, this.detail));
  }

  // Exchange i selected: in the list and on the timeline, and shown.
  async select(i) {
    this.selected = i;
    this.list.select(i);
    this.timeline.select(i);
    this.element.dataset.selected = String(i);
    try {
      const shown = await this.api.get(`/api/traces/${this.opened.id}/events/${i}`);
      if (this.selected !== i) return;
      clear(this.detail,
        h('pre', { class: 'trace-shown' }, shown.text),
        membersOf(shown.json),
        h('details', {}, h('summary', {}, 'as trace show --json'), h('pre', {}, JSON.stringify(shown.json, null, 1))));
      this.detail.dataset.shown = String(i);
    } catch (e) {
      showMessage(this.message, e.message);
    }
  }

  markParting(i) {
    this.element.dataset.parting = String(i);
    this.list.markParting(i);
    this.timeline.markParting(i);
  }
}

async function openPane(api, name, label) {
  const opened = await api.post('/api/traces/open', { file: name });
  const columns = parseColumns(await api.bytes(`/api/traces/${opened.id}/columns`));
  return new TracePane(api, opened, columns, label);
}

// Resolves once the pane's timeline and its list were first drawn.
function painted(pane) {
  return Promise.all([
    new Promise((resolve) => { pane.timeline.onPaint = resolve; }),
    new Promise((resolve) => { pane.list.onRender = resolve; }),
  ]);
}

export function mount(section, { api }) {
  return {
    show(first) {
      if (!first) return;
      build(section, api).catch((e) => {
        clear(section, h('p', { class: 'message error' }, `The traces view did not load: ${e.message}`));
      });
    },
  };
}

async function build(element, api) {
  ensureStyle();
  const first = h('select', { id: 'trace-file', 'aria-label': 'the trace' });
  const second = h('select', { id: 'trace-other', 'aria-label': 'the trace to compare it with' });
  const perThread = h('input', { type: 'checkbox', id: 'trace-per-thread' });
  const { input: upload, button: uploadButton } = fileButton('trace-upload', 'Upload a trace…', { accept: '.jsonl,.json,.txt' });
  const message = h('div', { class: 'action-message', id: 'trace-message' });
  const panes = h('div', { class: 'trace-panes' });
  const verdict = h('div', { class: 'trace-diff', id: 'trace-diff' });
  let shown = [];

  async function refreshFiles(wanted) {
    const traces = (await api.files()).filter((f) => f.kind === 'trace');
    const options = (select, none) => clear(select, none ? h('option', { value: '' }, none) : null,
      traces.map((f) => h('option', { value: f.name }, `${f.name} (${f.size.toLocaleString('en')} bytes)`)));
    const kept = [first.value, second.value];
    options(first, traces.length ? null : 'no trace in the session');
    options(second, 'compare with…');
    first.value = wanted || kept[0] || (traces[0]?.name ?? '');
    second.value = kept[1];
  }

  async function open() {
    if (!first.value) return;
    const started = performance.now();
    showMessage(message, `opening ${first.value}…`, 'busy');
    clear(verdict);
    try {
      const pane = await openPane(api, first.value, '');
      const drawn = painted(pane);
      shown = [pane];
      clear(panes, pane.element);
      await drawn;
      const ms = Math.round(performance.now() - started);
      panes.dataset.firstPaintMs = String(ms);
      showMessage(message, `${pane.opened.name}: ${pane.opened.events.toLocaleString('en')} exchanges, drawn in ${ms} ms`, 'ok');
    } catch (e) {
      showMessage(message, e.message);
    }
  }

  async function compare() {
    if (!second.value) {
      showMessage(message, 'Pick the trace to compare with first.');
      return;
    }
    if (!shown.length || shown[0].opened.name !== first.value) await open();
    if (!shown.length) return;
    showMessage(message, `comparing with ${second.value}…`, 'busy');
    try {
      const a = shown[0];
      const b = await openPane(api, second.value, 'B: ');
      const diff = await api.get(`/api/traces/diff?a=${a.opened.id}&b=${b.opened.id}${perThread.checked ? '&perThread=1' : ''}`);
      shown = [a, b];
      a.element.querySelector('h3').firstChild.textContent = `A: ${a.opened.name}`;
      clear(panes, a.element, b.element);
      const go = diff.first ? h('button', { type: 'button', id: 'trace-go-parting' }, 'go to where they part') : null;
      clear(verdict,
        h('p', { class: diff.exitStatus === 0 ? 'message ok' : 'message differ' },
          diff.exitStatus === 0 ? 'The traces agree.' : 'The traces part.', ' ', go),
        h('pre', { class: 'trace-shown' }, diff.text),
        h('p', { class: 'muted small' }, h('code', {}, `ambrix-ir trace diff ${a.opened.name} ${b.opened.name}${perThread.checked ? ' --per-thread' : ''}`)));
      verdict.dataset.exitStatus = String(diff.exitStatus);
      if (diff.first) {
        const goThere = () => {
          // An index past a trace's end is where that trace ended: its last exchange.
          const at = (pane, i) => Math.min(i, pane.columns.count - 1);
          a.markParting(at(a, diff.first.a));
          b.markParting(at(b, diff.first.b));
          a.select(at(a, diff.first.a));
          b.select(at(b, diff.first.b));
        };
        go.addEventListener('click', goThere);
        goThere();
      }
      showMessage(message, '');
    } catch (e) {
      showMessage(message, e.message);
    }
  }

  upload.addEventListener('change', async () => {
    const file = upload.files[0];
    if (!file) return;
    showMessage(message, `uploading ${file.name}…`, 'busy');
    try {
      const name = await api.upload(file.name, new Uint8Array(await file.arrayBuffer()));
      upload.value = '';
      await refreshFiles(name);
      await open();
    } catch (e) {
      showMessage(message, e.message);
    }
  });

  // Open and Compare act on the lists of the session's traces: until those
  // came, a click would find nothing picked.
  const openButton = h('button', { type: 'button', class: 'primary', id: 'trace-open', onclick: open, disabled: true }, 'Open');
  const compareButton = h('button', { type: 'button', id: 'trace-compare', onclick: compare, disabled: true }, 'Compare');
  clear(element,
    h('h2', {}, 'Traces'),
    h('div', { class: 'toolbar' },
      first, openButton,
      uploadButton, upload,
      h('span', { class: 'tool-group' }, second,
        h('label', {}, perThread, ' per thread'),
        compareButton)),
    message, verdict, panes);
  await refreshFiles();
  openButton.disabled = false;
  compareButton.disabled = false;
}
