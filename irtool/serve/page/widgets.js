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

// What each arrow moves the map's focus by: a member, or a row.
const ARROWS = { ArrowLeft: ['member', -1], ArrowRight: ['member', 1], ArrowUp: ['row', -1], ArrowDown: ['row', 1] };

export class BlockMap {
  // onSelect(field) is called on a click or Enter on a member's box. Where
  // there is one, the members' boxes are one tab stop: the arrows move
  // between them (up and down by a row), Home and End to the first and last.
  constructor(container, { onSelect, compact = false } = {}) {
    this.container = container;
    this.onSelect = onSelect;
    this.grid = h('div', {
      class: `block-map${compact ? ' compact' : ''}`, role: 'group',
      'aria-label': onSelect ? 'block map, 16 bytes a row: arrows move between members, Enter edits one' : 'block map, 16 bytes a row',
      onkeydown: onSelect ? (e) => this.key(e) : null,
    });
    this.tooltip = h('div', { class: 'map-tooltip', role: 'tooltip', hidden: true });
    container.append(this.grid, this.tooltip);
    this.boxes = new Map();
    this.current = null;
  }

  // marks: {changed: Set of field names, differing: Set, selected: name,
  // labels: Map of field name to the text shown in place of its value}
  draw(layout, bytes, marks = {}) {
    this.layout = layout;
    this.bytes = bytes;
    this.boxes.clear();
    const cells = [];
    // The heads are for the eye; each box's name says its bytes.
    for (let c = 0; c < COLUMNS; c++) cells.push(h('div', { class: 'map-col-head', style: `grid-column: ${c + 2}`, 'aria-hidden': 'true' }, `+${c}`));
    for (let r = 0; r < Math.ceil(store.tables.blockSize / COLUMNS); r++) {
      cells.push(h('div', { class: 'map-row-head', style: `grid-row: ${r + 2}`, 'aria-hidden': 'true' }, String(r * COLUMNS)));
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
    this.members = [...this.boxes.values()].filter((box) => box.dataset.member !== undefined);
    if (!this.members.length) return;
    const keep = this.boxes.get(marks.selected) || this.boxes.get(this.current) || this.members[0];
    for (const box of this.members) box.tabIndex = box === keep ? 0 : -1;
  }

  key(e) {
    const from = this.members.indexOf(e.target);
    if (from < 0) return;
    let to = null;
    if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      this.onSelect(this.fieldOf(e.target));
      return;
    }
    if (e.key === 'Home') to = this.members[0];
    else if (e.key === 'End') to = this.members[this.members.length - 1];
    else if (ARROWS[e.key]) {
      const [by, step] = ARROWS[e.key];
      if (by === 'member') to = this.members[from + step];
      else {
        // The member holding the byte a row up or down, else the nearest one after (down) or before (up) it.
        const target = Number(e.target.dataset.offset) + step * COLUMNS;
        to = this.members.find((box) => Number(box.dataset.offset) <= target && target < Number(box.dataset.offset) + Number(box.dataset.width))
          || (step > 0 ? this.members.find((box) => Number(box.dataset.offset) > target) : [...this.members].reverse().find((box) => Number(box.dataset.offset) < target));
      }
    }
    if (!to) return;
    e.preventDefault();
    e.target.tabIndex = -1;
    to.tabIndex = 0;
    to.focus();
    this.current = to.dataset.field;
  }

  fieldOf(box) {
    return this.layout.fields.find((field) => field.name === box.dataset.field);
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
    // A member's first box is its control, named as the tooltip says it; a
    // second half past a row's end repeats it for the eye only.
    const control = selectable && first && this.onSelect;
    const shownValue = formatValue(field, fieldValue(field, this.bytes));
    const box = h('div', {
      class: classes.join(' '),
      style: `grid-row: ${row + 2}; grid-column: ${(start % COLUMNS) + 2} / span ${stop - start}`,
      role: control ? 'button' : null,
      tabindex: control ? '-1' : null,
      'aria-label': control ? [field.name, byteRange(field), shownValue === '' ? null : `value ${shownValue}`,
        marks.changed?.has(field.name) ? 'changed' : null].filter(Boolean).join(', ') : null,
      'aria-hidden': selectable && !first ? 'true' : null,
      dataset: control ? { field: field.name, offset: String(piece.offset), width: String(piece.width), member: '' } : { field: field.name, offset: String(start) },
      onmouseenter: (e) => this.showTooltip(piece, e.currentTarget),
      onmouseleave: () => { this.tooltip.hidden = true; },
      onfocus: control ? (e) => this.showTooltip(piece, e.currentTarget) : null,
      onblur: control ? () => { this.tooltip.hidden = true; } : null,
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
    this.tooltip.style.top = `${box.bottom - host.top + 4}px`;
    this.tooltip.hidden = false;
    // Under its box, but within the map's width: one at the right edge
    // would otherwise widen the view.
    const room = Math.max(0, host.width - this.tooltip.offsetWidth);
    this.tooltip.style.left = `${Math.min(box.left - host.left, room)}px`;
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

// A button that opens the file picker, and the hidden file input it opens
// (returned beside it), as a styled input cannot be.
export function fileButton(id, text, attributes) {
  // The input itself is out of the tab order and the accessibility tree: the
  // button is the one stop that opens it.
  const input = h('input', { type: 'file', id, class: 'visually-hidden', tabindex: '-1', 'aria-hidden': 'true', ...attributes });
  return { input, button: h('button', { type: 'button', id: `${id}-button`, onclick: () => input.click() }, text) };
}

// A run's output as a terminal shows it: standard output, then each line
// of standard error marked as what it is (stderrLines).
export function runOutput(result) {
  const out = (result.stdout || '').trimEnd();
  const said = stderrLines(result).map(({ kind, line }) => h('span', { class: `stderr-line ${kind}`, dataset: { kind } }, `${line}\n`));
  const empty = !out && said.length === 0;
  // Focusable: a long one scrolls, and a keyboard user scrolls it so.
  return h('pre', { class: `run-output ${result.exitStatus === 0 ? 'ok' : 'failed'}`, tabindex: '0' },
    out ? `${out}\n` : null, said, empty ? `(no output, exit status ${result.exitStatus})` : null);
}
