// The widgets the views share: the map of the block (one box per field,
// split only where it wraps a row, coloured by group, with the value its
// bytes hold) and its legend, the hex dump, a button that picks files, and
// a run's output.

import { stderrLines } from './api.js';
import { h, clear, hexByte } from './dom.js';
import { store } from './store.js';

const COLUMNS = 16;

export function fieldValue(field, bytes) {
  if (!bytes) return null;
  let value = 0;
  for (let i = field.width - 1; i >= 0; i--) value = value * 256 + bytes[field.offset + i];
  return value;
}

export function formatValue(field, value) {
  if (value === null) return '';
  if (field.kind === 'header' && field.width > 1) return `0x${value.toString(16).padStart(field.width * 2, '0')}`;
  return String(value);
}

export function byteRange(field) {
  return field.width === 1 ? `byte ${field.offset}` : `bytes ${field.offset}–${field.offset + field.width - 1}`;
}

function groupClass(field) {
  if (field.kind === 'gap' || field.kind === 'untouched' || field.kind === 'unknown') return `kind-${field.kind}`;
  return `group-${field.group}`;
}

// One piece per byte for gaps and untouched runs (each byte can matter),
// one per field otherwise.
function pieces(layout) {
  const list = [];
  for (const field of layout.fields) {
    if (field.kind === 'member' || field.kind === 'header') list.push({ field, offset: field.offset, width: field.width });
    else for (let b = 0; b < field.width; b++) list.push({ field, offset: field.offset + b, width: 1, single: true });
  }
  return list;
}

export class BlockMap {
  // onSelect(field) is called on a click or Enter on a member's box.
  constructor(container, { onSelect, compact = false } = {}) {
    this.container = container;
    this.onSelect = onSelect;
    this.grid = h('div', { class: `block-map${compact ? ' compact' : ''}`, role: 'grid', 'aria-label': 'block map, 16 bytes a row' });
    this.tooltip = h('div', { class: 'map-tooltip', role: 'tooltip', hidden: true });
    container.append(this.grid, this.tooltip);
    this.boxes = new Map();
  }

  // marks: {changed: Set of field names, differing: Set, selected: name,
  // labels: Map of field name to the text shown in place of its value}
  draw(layout, bytes, marks = {}) {
    this.layout = layout;
    this.bytes = bytes;
    this.boxes.clear();
    const cells = [];
    for (let c = 0; c < COLUMNS; c++) cells.push(h('div', { class: 'map-col-head', style: `grid-column: ${c + 2}` }, `+${c}`));
    for (let r = 0; r < Math.ceil(store.tables.blockSize / COLUMNS); r++) {
      cells.push(h('div', { class: 'map-row-head', style: `grid-row: ${r + 2}` }, String(r * COLUMNS)));
    }
    for (const piece of pieces(layout)) {
      let start = piece.offset;
      const end = piece.offset + piece.width;
      while (start < end) {
        const row = Math.floor(start / COLUMNS);
        const stop = Math.min(end, (row + 1) * COLUMNS);
        cells.push(this.box(piece, start, stop, marks));
        start = stop;
      }
    }
    clear(this.grid, cells);
  }

  box(piece, start, stop, marks) {
    const { field } = piece;
    const first = start === piece.offset;
    const last = stop === piece.offset + piece.width;
    const row = Math.floor(start / COLUMNS);
    const classes = ['map-box', groupClass(field)];
    if (!first) classes.push('continued');
    if (!last) classes.push('continues');
    if (marks.changed?.has(field.name)) classes.push('changed');
    if (marks.differing?.has(field.name)) classes.push('differing');
    if (marks.selected === field.name) classes.push('selected');
    let value = '';
    if (piece.single) value = this.bytes ? hexByte(this.bytes[piece.offset]) : '';
    else if (first) value = marks.labels?.get(field.name) ?? formatValue(field, fieldValue(field, this.bytes));
    const selectable = field.kind === 'member' || field.kind === 'header';
    const box = h('div', {
      class: classes.join(' '),
      style: `grid-row: ${row + 2}; grid-column: ${(start % COLUMNS) + 2} / span ${stop - start}`,
      role: 'gridcell',
      tabindex: selectable && first ? '-1' : null,
      dataset: { field: field.name, offset: String(start) },
      onmouseenter: (e) => this.showTooltip(piece, e.currentTarget),
      onmouseleave: () => { this.tooltip.hidden = true; },
      onclick: selectable && this.onSelect ? () => this.onSelect(field) : null,
    }, h('span', { class: 'map-value' }, value));
    if (first) this.boxes.set(field.name, box);
    return box;
  }

  showTooltip(piece, target) {
    const { field } = piece;
    let name;
    let where;
    let value;
    if (piece.single) {
      name = field.kind === 'gap' ? 'gap byte (skipped by the layout, written back as read)' : `${field.kind} byte`;
      where = `byte ${piece.offset}`;
      value = this.bytes ? `0x${hexByte(this.bytes[piece.offset])}` : '';
    } else {
      name = field.name;
      where = `${byteRange(field)}, ${field.width} byte${field.width > 1 ? 's' : ''}${field.width > 1 ? ', little-endian' : ''}`;
      const v = fieldValue(field, this.bytes);
      value = v === null ? '' : `${formatValue(field, v)}${field.kind === 'member' ? ` (0x${v.toString(16)})` : ''}`;
    }
    clear(this.tooltip, h('strong', {}, name), h('div', {}, where), value !== '' ? h('div', {}, `value ${value}`) : null);
    const box = target.getBoundingClientRect();
    const host = this.container.getBoundingClientRect();
    this.tooltip.style.left = `${box.left - host.left}px`;
    this.tooltip.style.top = `${box.bottom - host.top + 4}px`;
    this.tooltip.hidden = false;
  }
}

// The bytes as a hex dump, the ones that differ from `base` marked.
export function hexDump(bytes, base) {
  const lines = [];
  const size = store.tables.blockSize;
  for (let row = 0; row < size; row += COLUMNS) {
    const cells = [h('span', { class: 'hex-offset' }, String(row).padStart(3, '0'))];
    for (let b = row; b < Math.min(row + COLUMNS, size); b++) {
      const differs = base && base[b] !== bytes[b];
      cells.push(h('span', { class: differs ? 'hex-byte differs' : 'hex-byte', title: differs ? `byte ${b}: was 0x${hexByte(base[b])}` : null }, hexByte(bytes[b])));
    }
    lines.push(h('div', { class: 'hex-line' }, cells));
  }
  return h('div', { class: 'hex-dump', 'aria-label': 'the block, in hex' }, lines);
}

// The map's colours: the header, each LED channel, the globals, and the
// bytes no member holds.
export function legend() {
  const groups = ['header', ...store.tables.channels, 'globals'].map((group) => [`group-${group}`, group]);
  const kinds = ['gap', 'untouched'].map((kind) => [`kind-${kind}`, kind]);
  return h('ul', { class: 'legend' }, [...groups, ...kinds].map(([cls, label]) => h('li', {}, h('span', { class: `swatch ${cls}` }), label)));
}

// A button that opens the file picker, by mouse or by keyboard: a label
// for a hidden file input (returned beside it), as a styled input cannot be.
export function fileButton(id, text, attributes) {
  const input = h('input', { type: 'file', id, class: 'visually-hidden', ...attributes });
  const open = (e) => {
    if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      input.click();
    }
  };
  return { input, button: h('label', { class: 'button', for: id, tabindex: '0', onkeydown: open }, text) };
}

// A run's output as a terminal shows it: standard output, then each line
// of standard error marked as what it is (stderrLines).
export function runOutput(result) {
  const out = (result.stdout || '').trimEnd();
  const said = stderrLines(result).map(({ kind, line }) => h('span', { class: `stderr-line ${kind}`, dataset: { kind } }, `${line}\n`));
  const empty = !out && said.length === 0;
  return h('pre', { class: `run-output ${result.exitStatus === 0 ? 'ok' : 'failed'}` },
    out ? `${out}\n` : null, said, empty ? `(no output, exit status ${result.exitStatus})` : null);
}
