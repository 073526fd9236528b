// The traces view: a session trace opened (or one uploaded first) as its
// timeline beside its list of exchanges, one exchange shown as `trace show`
// shows it with its decoded members; a second trace compared with it, where
// `trace diff` says the two part marked in both.

import { h, clear, showMessage } from '../../dom.js';
import { fileButton } from '../../widgets.js';
import { Timeline, parseColumns } from './timeline.js';
import { ExchangeList } from './list.js';
import { FindBar } from './find.js';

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

// What GET .../stats answered of a range: its counts and durations per
// node and request, as `trace stats` prints them, and the command lines
// that say the same at a terminal.
function rangeStats(stats, name) {
  const seconds = (us) => `${(us / 1e6).toFixed(6)}s`;
  const head = `${seconds(stats.from_us)} to ${seconds(stats.to_us)}: `;
  if (stats.first === null) return h('p', { class: 'muted' }, `${head}no exchange started in the range.`);
  const failures = (row) => Object.entries(row.failures).map(([why, n]) => `${why}×${n}`).join(', ') || '–';
  const timed = stats.requests.some((row) => row.dur_us !== null);
  const us = (row, key) => (row.dur_us === null ? '' : String(row.dur_us[key]));
  return [
    h('p', {}, h('strong', {}, head), `${stats.events.toLocaleString('en')} exchanges (#${stats.first + 1} to #${stats.last + 1}), `
      + `${stats.failures.toLocaleString('en')} failed`, timed ? '' : ' · no duration recorded'),
    h('table', { class: 'trace-stats' },
      h('tr', {}, ['node', 'request', 'count', 'failed', ...(timed ? ['p50 µs', 'p90 µs', 'p99 µs', 'max µs'] : [])]
        .map((title) => h('th', {}, title))),
      stats.requests.map((row) => h('tr', { 'data-node': row.node, 'data-request': row.request },
        h('td', {}, row.node), h('td', {}, row.request), h('td', { class: 'num' }, String(row.count)),
        h('td', {}, failures(row)),
        timed ? ['p50', 'p90', 'p99', 'max'].map((key) => h('td', { class: 'num' }, us(row, key))) : null))),
    h('p', { class: 'muted small' }, h('code', {},
      `ambrix-ir trace cut ${name} --from ${stats.first + 1} --to ${stats.last + 1} -o range.jsonl && ambrix-ir trace stats range.jsonl`)),
  ];
}

// The keys the pane answers, wherever in it the focus is but a field.
export const PANE_KEYS = 'N / Shift+N: next / previous match · F / Shift+F: next / previous failure · '
  + '/: ask · G: go to FILE#SEQ · timeline: W/S or +/− zoom, A/D or ←/→ pan, 0 the whole trace, '
  + 'Shift+drag a range · list: ↑/↓, PageUp/PageDown, Home/End';

// One open trace: what is asked of it, its timeline, its list and the
// exchange shown.
class TracePane {
  constructor(api, opened, columns, label, onAddress, members) {
    this.api = api;
    this.opened = opened;
    this.columns = columns;
    this.onAddress = onAddress;
    this.base = `/api/traces/${opened.id}`;
    this.selected = -1;
    this.question = '';
    this.filtered = false;
    const lanes = opened.lanes;
    const timed = opened.header.version >= 2;
    this.timeline = new Timeline(columns, lanes, (i) => this.select(i), (range) => this.measure(range));
    this.range = h('div', { class: 'trace-range', 'aria-live': 'polite' });
    this.all = {
      count: columns.count,
      fetchRows: async (from, count) => (await api.get(`${this.base}/events?from=${from}&count=${count}`)).rows,
      placeholder: (i) => {
        const lane = lanes[columns.lane[i]];
        return { i, t_us: columns.t[i], dur_us: timed ? columns.dur[i] : undefined,
          node: lane.node, thread: lane.thread, failed: (columns.flags[i] & 1) === 1 };
      },
    };
    this.list = new ExchangeList(this.all, timed, (place) => this.pick(place));
    this.message = h('div', { class: 'action-message' });
    this.list.onError = (e) => showMessage(this.message, e.message);
    this.find = new FindBar(opened, members, () => this.ask());
    this.address = h('input', {
      type: 'text', class: 'trace-go', placeholder: '#SEQ or FILE#SEQ', 'aria-label': 'go to an exchange: #SEQ or FILE#SEQ',
      spellcheck: 'false', autocomplete: 'off',
    });
    this.address.addEventListener('keydown', (e) => {
      if (e.key !== 'Enter') return;
      e.preventDefault();
      this.onAddress(this.address.value.trim(), this);
    });
    const step = (what, direction, text, key) => h('button', {
      type: 'button', 'data-step': `${direction}-${what}`, title: `${text} (${key})`, onclick: () => this.step(what, direction),
    }, text);
    this.detail = h('div', { class: 'trace-detail', 'aria-live': 'polite' },
      h('p', { class: 'muted' }, 'Click an exchange in the list or on the timeline.'));
    const failed = columns.flags.reduce((n, f) => n + (f & 1), 0);
    this.element = h('section', {
      class: 'trace-pane', 'data-trace': opened.name, 'data-trace-id': String(opened.id),
      'data-events': String(opened.events),
    },
    h('h3', {}, `${label}${opened.name}`, h('span', { class: 'muted' },
      ` · ${opened.events.toLocaleString('en')} exchanges, ${failed.toLocaleString('en')} failed · ${lanes.length} lanes · `
      + `${opened.header.source} on ${opened.header.arch}, format ${opened.header.version}`
      + (timed ? '' : ' · no duration recorded'))),
    opened.warning ? h('p', { class: 'message error' }, opened.warning) : null,
    this.find.element,
    h('div', { class: 'trace-steps' },
      step('match', 'previous', '◀ match', 'Shift+N'), step('match', 'next', 'match ▶', 'N'),
      step('failure', 'previous', '◀ failure', 'Shift+F'), step('failure', 'next', 'failure ▶', 'F'),
      this.address),
    h('p', { class: 'keys muted trace-keys' }, PANE_KEYS),
    this.message,
    this.timeline.element,
    this.range,
    h('div', { class: 'trace-body' }, this.list.element, this.detail));
    this.element.addEventListener('keydown', (e) => this.key(e));
  }

  key(e) {
    if (e.target.closest('input, select, textarea') || e.altKey || e.ctrlKey || e.metaKey) return;
    const actions = {
      n: () => this.step('match', 'next'), N: () => this.step('match', 'previous'),
      f: () => this.step('failure', 'next'), F: () => this.step('failure', 'previous'),
      '/': () => this.find.focus(), g: () => this.address.focus(),
    };
    const action = actions[e.key];
    if (!action) return;
    e.preventDefault();
    action();
  }

  // The question changed: how many match, and the list of them alone when
  // only those are asked for.
  async ask() {
    const question = this.find.params();
    const filtered = this.find.filtering();
    this.question = question;
    const started = performance.now();
    try {
      const total = question ? (await this.api.get(`${this.base}/query?${question}&count=0`)).total : null;
      if (this.question !== question) return;
      this.find.said(total === null ? '' : total === 1 ? '1 exchange matches' : `${total.toLocaleString('en')} exchanges match`);
      if (filtered !== this.filtered || filtered) {
        this.filtered = filtered;
        this.list.show(filtered ? {
          count: total,
          fetchRows: async (from, count) => (await this.api.get(`${this.base}/query?${question}&from=${from}&count=${count}`)).rows,
          placeholder: null,
        } : this.all);
        if (this.selected >= 0) await this.reselect(this.selected);
      }
      this.element.dataset.matches = total === null ? '' : String(total);
      this.element.dataset.listed = String(this.list.count);
      this.element.dataset.askMs = String(Math.round(performance.now() - started));
      this.element.dataset.asked = question;
      showMessage(this.message, '');
    } catch (e) {
      showMessage(this.message, e.message);
    }
  }

  // A range marked on the timeline: what `trace stats` says of the
  // exchanges that started in it, counted by the server.
  async measure(range) {
    this.measured = range;
    if (!range) {
      clear(this.range);
      delete this.range.dataset.events;
      return;
    }
    const from = Math.floor(range.from), to = Math.ceil(range.to);
    try {
      const stats = await this.api.get(`${this.base}/stats?from_us=${from}&to_us=${to}`);
      if (this.measured !== range) return;
      clear(this.range, rangeStats(stats, this.opened.name));
      this.range.dataset.events = String(stats.events);
      this.range.dataset.first = stats.first === null ? '' : String(stats.first);
      this.range.dataset.last = stats.last === null ? '' : String(stats.last);
    } catch (e) {
      showMessage(this.message, e.message);
    }
  }

  // The next or previous match or failure from the exchange selected.
  async step(what, direction) {
    const question = what === 'failure' ? 'result=failed' : this.question;
    if (!question) {
      showMessage(this.message, 'Nothing asked: fill in a node, request, result, errno or member first.');
      return;
    }
    const started = performance.now();
    const from = this.selected;
    const where = direction === 'next' ? `from=${from + 1}` : `before=${from < 0 ? this.columns.count : from}`;
    try {
      const found = await this.api.get(`${this.base}/find?${question}&${where}`);
      this.element.dataset.stepMs = String(Math.round(performance.now() - started));
      if (found.i === null) {
        const past = from < 0 ? '' : ` ${direction === 'next' ? 'after' : 'before'} #${from + 1}`;
        showMessage(this.message, `No ${what === 'failure' ? 'failure' : 'match'}${past}.`, 'ok');
        return;
      }
      showMessage(this.message, `${what === 'failure' ? 'failure' : 'match'} ${found.rank + 1} of ${found.total.toLocaleString('en')}`, 'ok');
      await this.select(found.i, what === 'match' ? found.rank : undefined);
    } catch (e) {
      showMessage(this.message, e.message);
    }
  }

  // A row of the list picked: its exchange selected.
  async pick(place) {
    if (!this.filtered) {
      this.select(place);
      return;
    }
    try {
      const row = this.list.loadedAt(place)
        ?? (await this.api.get(`${this.base}/query?${this.question}&from=${place}&count=1`)).rows[0];
      if (row) this.select(row.i, place);
    } catch (e) {
      showMessage(this.message, e.message);
    }
  }

  // Exchange i's row in the list shown: its own number, or its place
  // among the matches (-1 when it is not one).
  async reselect(i, place) {
    if (!this.filtered) {
      this.list.select(i);
      return;
    }
    if (place === undefined) {
      const found = await this.api.get(`${this.base}/find?${this.question}&from=${i}`);
      place = found.i === i ? found.rank : -1;
    }
    if (this.selected === i) this.list.select(place);
  }

  // Exchange i selected: in the list and on the timeline, and shown.
  async select(i, place) {
    this.selected = i;
    this.timeline.select(i);
    this.element.dataset.selected = String(i);
    try {
      await this.reselect(i, place);
      const shown = await this.api.get(`${this.base}/events/${i}`);
      if (this.selected !== i) return;
      clear(this.detail,
        this.addressOf(i),
        h('pre', { class: 'trace-shown' }, shown.text),
        membersOf(shown.json),
        h('details', {}, h('summary', {}, 'as trace show --json'), h('pre', {}, JSON.stringify(shown.json, null, 1))));
      this.detail.dataset.shown = String(i);
    } catch (e) {
      showMessage(this.message, e.message);
    }
  }

  // Exchange i's address as the tool takes it, FILE#SEQ, and a button that
  // copies it.
  addressOf(i) {
    const address = `${this.opened.name}#${i + 1}`;
    const text = h('code', { class: 'trace-address' }, address);
    const copy = async () => {
      try {
        await navigator.clipboard.writeText(address);
      } catch {
        // Without the clipboard (a page not allowed it): selected, for Ctrl+C.
        getSelection().selectAllChildren(text);
        showMessage(this.message, `${address} is selected: Ctrl+C copies it.`, 'ok');
        return;
      }
      showMessage(this.message, `copied ${address}`, 'ok');
    };
    return h('p', { class: 'trace-address-line' }, text, ' ',
      h('button', { type: 'button', class: 'trace-copy', title: 'copy the address, as the tool takes it', onclick: copy }, 'copy'));
  }

  markParting(i) {
    this.element.dataset.parting = String(i);
    this.list.markParting(this.filtered ? -1 : i);
    this.timeline.markParting(i);
  }
}

async function openPane(api, name, label, onAddress, members) {
  const opened = await api.post('/api/traces/open', { file: name });
  const columns = parseColumns(await api.bytes(`/api/traces/${opened.id}/columns`));
  return new TracePane(api, opened, columns, label, onAddress, members);
}

// Resolves once the pane's timeline and its list were first drawn.
function painted(pane) {
  return Promise.all([
    new Promise((resolve) => { pane.timeline.onPaint = resolve; }),
    new Promise((resolve) => { pane.list.onRender = resolve; }),
  ]);
}

// Every member name of the tables' layouts, header fields first, for the
// question of which member a block write changed.
function memberNames(tables) {
  const fields = tables.layouts.flatMap((layout) => layout.fields).filter((f) => f.kind === 'header' || f.kind === 'member');
  return [...new Set(fields.map((f) => f.name))];
}

export function mount(section, { api, store }) {
  return {
    show(first) {
      if (!first) return;
      build(section, api, memberNames(store.tables)).catch((e) => {
        clear(section, h('p', { class: 'message error' }, `The traces view did not load: ${e.message}`));
      });
    },
  };
}

async function build(element, api, members) {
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
      const pane = await openPane(api, first.value, '', goTo, members);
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

  // An exchange's address, as the tool takes it: FILE#SEQ, or #SEQ (or
  // SEQ) in the trace of the pane it was typed in. Another session trace is
  // opened first.
  async function goTo(text, from) {
    const address = /^(?:(.*)#)?(\d+)$/.exec(text);
    if (!address) {
      showMessage(from.message, `${text}: not an address: #SEQ or FILE#SEQ`);
      return;
    }
    const [, file, digits] = address;
    let pane = shown.find((p) => p.opened.name === (file || from.opened.name));
    if (!pane) {
      if (![...first.options].some((o) => o.value === file)) {
        showMessage(from.message, `${file}: no such trace in the session`);
        return;
      }
      first.value = file;
      await open();
      pane = shown.find((p) => p.opened.name === file);
      if (!pane) return;
    }
    const seq = Number(digits);
    if (seq < 1 || seq > pane.opened.events) {
      showMessage(pane.message, `#${digits}: ${pane.opened.name} has the exchanges #1 to #${pane.opened.events}`);
      return;
    }
    showMessage(pane.message, '');
    await pane.select(seq - 1);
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
      const b = await openPane(api, second.value, 'B: ', goTo, members);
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
