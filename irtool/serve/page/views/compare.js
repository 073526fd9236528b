// Compare: blocks, tuning files and FILE#SEQ inputs side by side, as
// diff --table --json has them, and the map with what differs marked.

import { runFailure } from '../api.js';
import { h, clear, showMessage } from '../dom.js';
import { BlockMap, legend, fileButton } from '../widgets.js';

const CURRENT = '(the editor’s set)';

export function mount(section, { api, store }) {
  const message = h('div', { class: 'action-message', 'aria-live': 'polite' });
  const rows = h('ol', { class: 'compare-inputs' });
  const { input: fileInput, button: fileButtonLabel } = fileButton('compare-file', 'Upload files…', { multiple: true, onchange: () => addFiles() });
  const tableHost = h('div', { class: 'compare-table-host' });
  const mapHost = h('div', { class: 'map-host' });
  const map = new BlockMap(mapHost, {});
  let files = [];

  clear(section,
    h('h2', {}, 'Compare'),
    h('p', { class: 'muted' }, 'Two or more inputs: session files, the editor’s set, or FILE#SEQ for the block a trace’s exchange carried.'),
    rows,
    h('div', { class: 'toolbar' },
      h('button', { id: 'compare-add', onclick: () => addRow('') }, 'Add an input'),
      fileButtonLabel,
      fileInput,
      h('button', { id: 'compare-run', class: 'primary', onclick: () => compare() }, 'Compare')),
    message,
    h('div', { class: 'compare-columns' }, tableHost, h('div', {}, mapHost, legend())));

  function addRow(value) {
    const input = h('input', { class: 'compare-input', list: 'compare-choices', value, 'aria-label': 'input to compare', placeholder: 'file, FILE#SEQ or the editor’s set' });
    const row = h('li', {}, input, h('button', { class: 'small', 'aria-label': 'remove this input', onclick: () => row.remove() }, '×'));
    rows.append(row);
    return input;
  }

  async function refreshChoices() {
    try {
      files = await api.files();
    } catch (e) {
      showMessage(message, e.message);
      return;
    }
    let list = document.getElementById('compare-choices');
    if (!list) {
      list = h('datalist', { id: 'compare-choices' });
      section.append(list);
    }
    clear(list, h('option', { value: CURRENT }),
      files.filter((f) => f.kind !== 'limits' && f.kind !== 'other').map((f) => h('option', { value: f.kind === 'trace' ? `${f.name}#` : f.name }, f.kind)));
  }

  async function addFiles() {
    for (const file of fileInput.files) {
      try {
        addRow(await api.uploadFile(file));
      } catch (e) {
        showMessage(message, e.message);
      }
    }
    fileInput.value = '';
    refreshChoices();
  }

  async function compare() {
    const wanted = [...rows.querySelectorAll('.compare-input')].map((i) => i.value.trim()).filter(Boolean);
    if (wanted.length < 2) {
      showMessage(message, 'name at least two inputs');
      return;
    }
    showMessage(message, 'comparing…', 'busy');
    try {
      const inputs = [];
      for (const name of wanted) inputs.push(name === CURRENT ? await store.uploadTuning() : name);
      let result = await api.run(['diff', ...inputs, '--table', '--json']);
      if (result.exitStatus === store.tables.exitStatus.badInput && /--layout|--hub/.test(result.stderr)) {
        result = await api.run(['diff', ...inputs, '--table', '--json', '--hub', store.hub]);
      }
      if (result.exitStatus === store.tables.exitStatus.badInput || !result.stdout.trim()) throw new Error(runFailure(result));
      show(JSON.parse(result.stdout));
      showMessage(message, null);
    } catch (e) {
      showMessage(message, e.message);
    }
  }

  function show(answer) {
    const table = h('table', { class: 'compare-table', id: 'compare-result' },
      h('thead', {}, h('tr', {}, h('th', { scope: 'col' }, 'member'),
        answer.inputs.map((input) => h('th', { scope: 'col', title: `${input.read}\n${input.layout}` }, input.input,
          h('div', { class: 'muted small' }, input.layout))))),
      h('tbody', {}, answer.rows.map((row) => h('tr', { dataset: { member: row.member } }, h('th', { scope: 'row' }, row.member),
        row.values.map((v, i) => h('td', { class: `num${i > 0 && v !== row.values[0] ? ' differs' : ''}` }, v === null ? '—' : String(v)))))));
    clear(tableHost,
      h('p', { id: 'compare-summary' }, answer.rows.length ? `${answer.rows.length} member${answer.rows.length > 1 ? 's' : ''} differ` : 'the inputs hold the same members'),
      table);
    const layout = store.tables.layouts.find((l) => l.label === answer.inputs[0].layout) || store.layout();
    const differing = new Set(answer.rows.map((r) => r.member));
    const labels = new Map(answer.rows.map((r) => [r.member, r.values.map((v) => (v === null ? '—' : v)).join('→')]));
    map.draw(layout, null, { differing, labels });
  }

  addRow(CURRENT);
  addRow('');
  return { show: () => refreshChoices() };
}
