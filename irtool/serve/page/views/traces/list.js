// One trace's exchanges as a list that holds only the rows in sight: the
// rest is an empty spacer as tall as they would be. Rows come from the
// server a page at a time as they scroll into sight; until theirs arrives
// a row shows what the columns already say (its number, start, lane).
// The list shows either every exchange or only those a question matched:
// its rows are places in what it shows, each row knowing its exchange.
// ↑/↓, PageUp/PageDown, Home/End move the selection.

import { h, clear } from '../../dom.js';

export const ROW_PX = 22;
const PAGE_ROWS = 250;
const PAGES_KEPT = 40;
// Browsers stop growing an element somewhere past 16 million pixels; beyond
// this, the scrollbar's travel is scaled down to the rows'.
const TALLEST_PX = 8e6;
// Each column's heading and its cells' class, by which a narrow list
// leaves some out.
const COLUMNS = [['#', 'col-seq'], ['start', 'col-start'], ['took', 'col-took'], ['node', 'col-node'],
  ['thread', 'col-thread'], ['exchange', 'col-what'], ['outcome', 'col-outcome']];

// What a row says in few words: the node's short name, the outcome without
// the errno's or result's explanation (the row's title and the exchange
// shown say it whole).
const nodeName = (path) => path.replace(/^\/dev\//, '');
const shortOutcome = (outcome) => outcome.replace(/ \(.*\)$/, '');

function seconds(us) {
  return `${(us / 1e6).toFixed(6)}s`;
}

export class ExchangeList {
  // `rows`: what the list shows (see show()); `timed`: whether the trace
  // recorded how long calls took (format 2 on); `onPick(place)`.
  constructor(rows, timed, onPick) {
    this.timed = timed;
    this.onPick = onPick;
    // One grid, the head row and the rows in sight each in a row group; the
    // scroller between them is only a box the rows move in.
    this.rows = h('div', { class: 'trace-rows' });
    this.spacer = h('div', { class: 'trace-spacer' });
    this.scroller = h('div', {
      class: 'trace-scroller', tabindex: '0', role: 'rowgroup',
      'aria-label': 'exchanges: ↑/↓, PageUp/PageDown, Home/End move the selection',
    }, this.rows, this.spacer);
    const columns = timed ? COLUMNS : COLUMNS.filter(([name]) => name !== 'took');
    this.element = h('div', { class: `trace-list${timed ? '' : ' untimed'}`, role: 'grid', 'aria-label': 'exchanges' },
      h('div', { role: 'rowgroup' }, h('div', { class: 'trace-row trace-head', role: 'row', 'aria-rowindex': '1' },
        columns.map(([name, column]) => h('span', { role: 'columnheader', class: column }, name)))),
      this.scroller);
    this.scroller.addEventListener('scroll', () => this.render());
    this.scroller.addEventListener('keydown', (e) => this.key(e));
    this.rows.addEventListener('click', (e) => {
      const row = e.target.closest('[data-at]');
      if (row) this.onPick(Number(row.dataset.at));
    });
    this.show(rows);
    new ResizeObserver(() => this.layout()).observe(this.scroller);
  }

  // What the list shows: `count` rows, `fetchRows(from, count)` resolving
  // with rows as GET .../events answers them, and `placeholder(place)`, what
  // the columns say of a row not yet fetched (null when they cannot say).
  show({ count, fetchRows, placeholder }) {
    this.count = count;
    this.fetchRows = fetchRows;
    this.placeholder = placeholder;
    this.pages = new Map();
    this.loading = new Set();
    this.generation = (this.generation || 0) + 1;
    this.selected = -1;
    this.parting = -1;
    this.element.setAttribute('aria-rowcount', String(count + 1));  // the head row too
    this.scroller.scrollTop = 0;
    this.layout();
  }

  // The row at `place` if it was fetched.
  loadedAt(place) {
    return this.pages.get(Math.floor(place / PAGE_ROWS))?.[place % PAGE_ROWS];
  }

  viewHeight() {
    return this.scroller.clientHeight;
  }

  totalPx() {
    return this.count * ROW_PX;
  }

  // The scrollbar's travel, and the rows' it stands for.
  travel() {
    const view = this.viewHeight();
    const scroll = Math.max(0, Math.min(this.totalPx(), TALLEST_PX) - view);
    return { scroll, rows: Math.max(0, this.totalPx() - view) };
  }

  // How far down the rows the scrollbar stands, in the rows' pixels.
  position() {
    const { scroll, rows } = this.travel();
    return scroll === 0 ? 0 : Math.min(1, this.scroller.scrollTop / scroll) * rows;
  }

  // The sticky rows as tall as the view, the spacer making up the rest.
  size() {
    const view = this.viewHeight();
    this.rows.style.height = `${view}px`;
    this.spacer.style.height = `${Math.max(0, Math.min(this.totalPx(), TALLEST_PX) - view)}px`;
  }

  layout() {
    this.size();
    this.render();
  }

  render() {
    const view = this.viewHeight();
    if (view === 0) return;
    const at = this.position();
    const first = Math.floor(at / ROW_PX);
    const shift = at - first * ROW_PX;
    const last = Math.min(this.count, first + Math.ceil((view + shift) / ROW_PX) + 1);
    this.first = first;
    this.last = last;
    const made = [];
    for (let i = first; i < last; ++i) made.push(this.row(i, (i - first) * ROW_PX - shift));
    clear(this.rows, made);
    this.want(first, last);
    this.scroller.dataset.first = String(first);
    this.scroller.dataset.last = String(last - 1);
    this.onRender?.();
  }

  row(place, top) {
    const loaded = this.loadedAt(place);
    const r = loaded || this.placeholder?.(place);
    const classes = ['trace-row'];
    if (r?.failed || (loaded && loaded.outcome.startsWith('failed'))) classes.push('failed');
    if (place === this.selected) classes.push('selected');
    if (place === this.parting) classes.push('parting');
    if (!loaded) classes.push('loading');
    const took = r?.dur_us === undefined ? '' : `+${r.dur_us}us`;
    const element = h('div', {
      class: classes.join(' '), role: 'row', 'data-at': String(place), 'data-i': r ? String(r.i) : null,
      'aria-rowindex': String(place + 2), 'aria-selected': place === this.selected ? 'true' : null,
    },
    h('span', { class: 'num col-seq', role: 'gridcell' }, r ? `#${r.i + 1}` : '…'),
    h('span', { class: 'num col-start', role: 'gridcell' }, r ? seconds(r.t_us) : ''),
    this.timed ? h('span', { class: 'num col-took', role: 'gridcell' }, took) : null,
    h('span', { class: 'col-node', role: 'gridcell', title: r ? r.node : null }, r ? nodeName(r.node) : ''),
    h('span', { class: 'num col-thread', role: 'gridcell' }, r ? String(r.thread) : ''),
    h('span', { class: 'col-what', role: 'gridcell' }, loaded ? loaded.what : '…'),
    h('span', { class: 'outcome col-outcome', role: 'gridcell', title: loaded ? loaded.outcome : null }, loaded ? shortOutcome(loaded.outcome) : ''));
    element.style.top = `${top}px`;
    return element;
  }

  // Fetches the pages the rows in sight are on, keeping the last few.
  want(first, last) {
    for (let page = Math.floor(first / PAGE_ROWS); page * PAGE_ROWS < last; ++page) {
      if (this.pages.has(page) || this.loading.has(page)) continue;
      this.loading.add(page);
      const generation = this.generation;
      this.fetchRows(page * PAGE_ROWS, PAGE_ROWS).then((rows) => {
        if (generation !== this.generation) return;
        this.loading.delete(page);
        this.pages.set(page, rows);
        while (this.pages.size > PAGES_KEPT) this.pages.delete(this.pages.keys().next().value);
        if (page * PAGE_ROWS < this.last && (page + 1) * PAGE_ROWS > this.first) this.render();
      }, (e) => {
        if (generation !== this.generation) return;
        this.loading.delete(page);
        this.onError?.(e);
      });
    }
  }

  // Scrolls so that row i is in sight, near the middle if it was not.
  reveal(i) {
    if (i < 0) return;
    // A list just put in the page has not been sized yet.
    this.size();
    const view = this.viewHeight();
    const at = this.position();
    const top = i * ROW_PX;
    if (top >= at && top + ROW_PX <= at + view) return;
    const { scroll, rows } = this.travel();
    const wanted = Math.max(0, Math.min(rows, top - view / 2 + ROW_PX / 2));
    this.scroller.scrollTop = rows === 0 ? 0 : wanted / rows * scroll;
    this.render();
  }

  select(i) {
    this.selected = i;
    this.reveal(i);
    this.render();
  }

  markParting(i) {
    this.parting = i;
    this.render();
  }

  key(e) {
    const page = Math.max(1, Math.floor(this.viewHeight() / ROW_PX) - 1);
    const from = this.selected < 0 ? this.first ?? 0 : this.selected;
    const to = {
      ArrowDown: from + 1, ArrowUp: from - 1, PageDown: from + page, PageUp: from - page,
      Home: 0, End: this.count - 1,
    }[e.key];
    if (to === undefined || this.count === 0) return;
    e.preventDefault();
    this.onPick(Math.max(0, Math.min(this.count - 1, to)));
  }
}
