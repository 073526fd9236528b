// Editor: every member and header field, by LED channel and the globals,
// encoded into the block as one types.

import { h, clear, download, showMessage, numericValue } from '../dom.js';
import { editableFields } from '../store.js';
import { BlockMap, byteRange, hexDump, fileButton } from '../widgets.js';

// What the engineer typed, as a tuning file holds it: a number, a "0x.."
// string, else the text itself, which encode then refuses in its own words.
function typedValue(text) {
  const trimmed = text.trim();
  if (/^-?\d+$/.test(trimmed)) return Number(trimmed);
  if (/^0x[0-9a-f]+$/i.test(trimmed)) return trimmed.toLowerCase();
  return trimmed;
}

function shownValue(value) {
  return value === undefined ? '' : String(value);
}

function rangeText(field) {
  return `${byteRange(field)} (${field.width} byte${field.width > 1 ? 's' : ''}), ${field.min} to ${field.max}`;
}

export function mount(section, { store }) {
  const inputs = new Map();
  const message = h('div', { class: 'action-message', 'aria-live': 'polite' });
  const info = h('div', { class: 'field-info', 'aria-live': 'polite' }, 'Tab moves between fields; Enter commits, Escape reverts the field, ↑/↓ step (Shift: ×16); Ctrl+Z undoes, Ctrl+Shift+Z redoes.');
  const undoButton = h('button', { id: 'editor-undo', title: 'Ctrl+Z', disabled: true, onclick: () => store.undo() }, 'Undo');
  const redoButton = h('button', { id: 'editor-redo', title: 'Ctrl+Shift+Z', disabled: true, onclick: () => store.redo() }, 'Redo');
  const { input: tuningInput, button: tuningButton } = fileButton('editor-tuning-file', 'Load a tuning file…',
    { accept: '.json,application/json', onchange: () => loadTuning() });
  const fieldsHost = h('div', { class: 'editor-fields' });
  const mapHost = h('div', { class: 'map-host' });
  const hexHost = h('div', { class: 'hex-host' });
  const map = new BlockMap(mapHost, { compact: true, onSelect: (field) => focusField(field.name) });
  let selected = null;
  let drawnLayout = null;

  const formButton = (form, label, name) => h('button', { dataset: { form }, onclick: () => downloadBlock(form, name) }, label);
  clear(section,
    h('h2', {}, 'Editor'),
    h('div', { class: 'toolbar' },
      tuningButton,
      tuningInput,
      h('button', { id: 'editor-save-tuning', onclick: () => download('tuning.json', store.tuningText(), 'application/json') }, 'Save tuning file'),
      h('span', { class: 'tool-group' }, 'download the block:',
        formButton('raw', 'raw', 'block.bin'), formButton('hex', 'hex', 'block.hex'),
        formButton('c-array', 'C array', 'block.c'), formButton('java', 'Java', 'Tuning.java')),
      h('span', { class: 'tool-group' }, undoButton, redoButton,
        h('button', { id: 'editor-revert-all', onclick: () => revertAll() }, 'Revert all to the base'))),
    message,
    info,
    h('div', { class: 'editor-columns' }, fieldsHost,
      h('div', { class: 'editor-side' }, mapHost, hexHost)));

  function build() {
    const layout = store.layout();
    if (!layout) return;
    drawnLayout = layout;
    inputs.clear();
    const fields = editableFields(layout);
    const channels = store.tables.channels;
    const header = fields.filter((f) => f.kind === 'header');
    const globals = fields.filter((f) => f.group === 'globals');
    const channelMembers = [];
    for (const f of fields) if (channels.includes(f.group) && !channelMembers.includes(f.member)) channelMembers.push(f.member);
    const byName = new Map(fields.map((f) => [f.name, f]));

    const channelTable = h('table', { class: 'channel-table' },
      h('thead', {}, h('tr', {}, h('th', { scope: 'col' }, 'member'), channels.map((c) => h('th', { scope: 'col', class: `group-head group-${c}` }, c)))),
      h('tbody', {}, channelMembers.map((member) => h('tr', {},
        h('th', { scope: 'row' }, member),
        channels.map((c) => {
          const field = byName.get(`${c}.${member}`);
          return h('td', {}, field ? fieldInput(field) : null);
        })))));
    const list = (title, cls, list) => h('fieldset', { class: `field-list ${cls}` }, h('legend', {}, title),
      list.map((f) => h('label', { class: 'field-row' }, h('span', { class: 'field-name' }, f.member || f.name), fieldInput(f))));
    // A keyboard user's way to a channel's column without tabbing through the others.
    const goToChannel = h('div', { class: 'toolbar channel-jump', role: 'group', 'aria-label': 'go to a channel' }, 'go to:',
      channels.map((c) => h('button', { class: 'small', dataset: { channel: c },
        onclick: () => inputs.get(`${c}.${channelMembers.find((member) => byName.has(`${c}.${member}`))}`)?.focus() }, c)),
      globals.length ? h('button', { class: 'small', dataset: { channel: 'globals' }, onclick: () => inputs.get(globals[0].name)?.focus() }, 'globals') : null);
    clear(fieldsHost,
      goToChannel,
      h('div', { class: 'editor-top' }, list('header', 'group-header', header)),
      h('section', { 'aria-label': 'LED channels' }, channelTable),
      list('globals', 'group-globals', globals));
    refresh();
  }

  function fieldInput(field) {
    const refusal = h('div', { class: 'refusal', role: 'alert' });
    const input = h('input', {
      class: 'field-input', type: 'text', inputmode: 'numeric', spellcheck: 'false', autocomplete: 'off',
      'aria-label': field.name, dataset: { field: field.name }, value: shownValue(store.value(field)),
      oninput: () => store.setValue(field, typedValue(input.value)),
      onfocus: () => {
        input.committed = input.value;
        selected = field.name;
        describe(field);
        drawMap();
      },
      onchange: () => {
        input.committed = input.value;
        store.endStep();
      },
      onkeydown: (e) => {
        if (e.key === 'Enter') {
          e.preventDefault();
          input.committed = input.value;
          store.endStep();
          store.encodeNow();
        } else if (e.key === 'Escape') {
          e.preventDefault();
          if (input.value !== input.committed) {
            input.value = input.committed;
            store.setValue(field, typedValue(input.committed));
          }
          store.endStep();
        } else if (e.key === 'ArrowUp' || e.key === 'ArrowDown') {
          e.preventDefault();
          const current = numericValue(typedValue(input.value));
          const step = (e.key === 'ArrowUp' ? 1 : -1) * (e.shiftKey ? 16 : 1);
          const next = Math.min(field.max, Math.max(field.min, (Number.isNaN(current) ? 0 : current) + step));
          input.value = field.kind === 'header' ? `0x${next.toString(16).padStart(field.width * 2, '0')}` : String(next);
          store.setValue(field, typedValue(input.value));
        }
      },
    });
    input.committed = input.value;
    input.title = rangeText(field);
    const cell = h('div', { class: 'field-cell' }, input, refusal);
    inputs.set(field.name, input);
    input.refusal = refusal;
    input.cell = cell;
    input.fieldInfo = field;
    return cell;
  }

  function describe(field) {
    const base = shownValue(store.baseValue(field));
    clear(info, h('strong', {}, field.name), ` · ${rangeText(field)} · base ${base}`);
  }

  // `all`: the field being typed in too (an undo changed it under the cursor).
  function refresh(all = false) {
    for (const [name, input] of inputs) {
      const field = input.fieldInfo;
      if (all || document.activeElement !== input) {
        input.value = shownValue(store.value(field));
        if (all) input.committed = input.value;
      }
      const changed = store.changed.has(name);
      input.cell.classList.toggle('changed', changed);
      input.title = `${rangeText(field)}${changed ? ` · base ${shownValue(store.baseValue(field))}` : ''}`;
      const refused = store.refused[name];
      input.setAttribute('aria-invalid', refused ? 'true' : 'false');
      input.cell.classList.toggle('refused', Boolean(refused));
      input.refusal.textContent = refused || '';
    }
    showMessage(message, store.refused.general || null);
    drawMap();
  }

  function drawMap() {
    const layout = store.layout();
    if (!layout || !store.bytes) return;
    map.draw(layout, store.bytes, { changed: store.changed, selected });
    clear(hexHost, hexDump(store.bytes, store.baseBytes));
  }

  function revertAll() {
    store.revertToBase();
    for (const [, input] of inputs) input.value = shownValue(store.value(input.fieldInfo));
  }

  async function loadTuning() {
    const file = tuningInput.files[0];
    tuningInput.value = '';
    if (!file) return;
    let parsed;
    try {
      parsed = JSON.parse(await file.text());
    } catch (e) {
      showMessage(message, `${file.name}: not JSON (${e.message})`);
      return;
    }
    if (parsed.tuningVersion !== undefined && parsed.tuningVersion !== store.version) {
      showMessage(message, `${file.name}: tuning version ${parsed.tuningVersion}, the block on the bench is version ${store.version}: load a version ${parsed.tuningVersion} block first`);
      return;
    }
    store.mergeTuning(parsed);
    for (const [, input] of inputs) input.value = shownValue(store.value(input.fieldInfo));
    showMessage(message, `${file.name} loaded over the base`, 'ok');
  }

  async function downloadBlock(form, name) {
    showMessage(message, `encoding ${name}…`, 'busy');
    try {
      const bytes = await store.blockIn(form, name);
      download(name, bytes);
      showMessage(message, null);
    } catch (e) {
      showMessage(message, e.message);
    }
  }

  store.on('source', () => build());
  store.on('bytes', () => {
    if (store.layout() !== drawnLayout) build();
    else refresh();
  });
  store.on('tuning', (detail) => refresh(detail === 'history'));
  store.on('history', () => {
    undoButton.disabled = store.undoSteps.length === 0;
    redoButton.disabled = store.redoSteps.length === 0;
  });
  // Ctrl+Z and Ctrl+Shift+Z (or Ctrl+Y) step through the bench's edits
  // wherever the focus is but in another text box, which keeps its own.
  document.addEventListener('keydown', (e) => {
    if (!e.ctrlKey || e.altKey || e.metaKey) return;
    const key = e.key.toLowerCase();
    const redo = (key === 'z' && e.shiftKey) || (key === 'y' && !e.shiftKey);
    if (!redo && !(key === 'z' && !e.shiftKey)) return;
    const target = e.target;
    if (target.matches?.('input, textarea, select') && !target.classList.contains('field-input')) return;
    e.preventDefault();
    if (redo) store.redo();
    else store.undo();
  });

  function focusField(name) {
    const input = inputs.get(name);
    if (!input) return;
    input.scrollIntoView({ block: 'nearest' });
    input.focus();
    input.select();
  }

  return {
    // `{field: name}` puts the cursor in that field.
    show(first, { field } = {}) {
      if (field) focusField(field);
    },
  };
}
