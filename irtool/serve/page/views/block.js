// Block: where the set on the bench comes from, and its map and bytes.

import { runFailure } from '../api.js';
import { h, clear, showMessage } from '../dom.js';
import { BlockMap, hexDump, legend, fileButton } from '../widgets.js';

export function mount(section, { api, store, showView }) {
  const message = h('div', { class: 'action-message', 'aria-live': 'polite' });
  const { input: fileInput, button: fileButtonLabel } = fileButton('block-file', 'Open a file…', { onchange: () => openFile() });
  const sessionFiles = h('select', { id: 'block-session-file', 'aria-label': 'a file of the session' });
  const traceFiles = h('select', { id: 'block-trace-file', 'aria-label': 'trace' });
  const traceSeq = h('input', { id: 'block-trace-seq', type: 'number', min: '0', value: '0', class: 'narrow', 'aria-label': 'exchange seq' });
  const zeroVersion = h('select', { id: 'block-zero-version', 'aria-label': 'version of the block of zeros' },
    h('option', { value: '7' }, 'version 7'), h('option', { value: '6' }, 'version 6'));
  // The fallback hub's layout first: the one a page without a hub starts on.
  const hubs = [...store.tables.hubs].sort((a, b) => (b.name === store.tables.fallbackHub) - (a.name === store.tables.fallbackHub));
  const hubPicker = h('select', { id: 'block-hub', 'aria-label': 'layout of a version 7 block', onchange: () => reload() },
    hubs.map((hub) => h('option', { value: hub.name }, `${hub.layout} (${hub.name})`)));
  const heading = h('h2', {}, 'Block');
  const mapHost = h('div', { class: 'map-host' });
  // A refused value leaves the map on the last block encode made: said so.
  const stale = h('p', { id: 'block-map-stale', class: 'map-stale', hidden: true });
  const hexHost = h('div', { class: 'hex-host' });
  const map = new BlockMap(mapHost, {
    onSelect: (field) => showView('editor', { field: field.name }),
  });

  clear(section,
    heading,
    h('div', { class: 'toolbar', role: 'group', 'aria-label': 'source of the block' },
      h('button', { id: 'block-read-hub', onclick: () => readHub() }, 'Read the hub'),
      fileButtonLabel,
      fileInput,
      h('span', { class: 'tool-group' }, sessionFiles, h('button', { onclick: () => loadSessionFile() }, 'Load')),
      h('span', { class: 'tool-group' }, 'exchange', traceFiles, '#', traceSeq, h('button', { id: 'block-load-trace', onclick: () => loadTrace() }, 'Load')),
      h('span', { class: 'tool-group' }, zeroVersion, h('button', { id: 'block-zeros', onclick: () => loadZeros() }, 'Zeros')),
      h('label', { class: 'tool-group' }, 'version 7 layout ', hubPicker)),
    message,
    h('div', { class: 'block-columns' },
      h('div', {}, stale, mapHost, legend()),
      h('div', {}, h('h3', {}, 'Bytes'), hexHost, h('p', { class: 'muted small' }, 'Bytes that differ from the base are marked. Click a member to edit it.'))));

  function draw() {
    const layout = store.layout();
    if (!layout || !store.bytes) return;
    hubPicker.value = store.hub;
    heading.textContent = `Block · ${store.source.label}`;
    map.draw(layout, store.bytes, { changed: store.changed });
    const refused = Object.keys(store.refused).length > 0;
    stale.hidden = !refused;
    stale.textContent = refused ? 'Stale: a value is refused, so the map and the bytes show the last set that encoded, not the one in the editor.' : '';
    clear(hexHost, hexDump(store.bytes, store.baseBytes));
  }
  store.on('bytes', draw);
  store.on('source', draw);
  store.on('changed', draw);

  async function refreshFiles() {
    let files;
    try {
      files = await api.files();
    } catch (e) {
      if (!e.connection) showMessage(message, e.message);
      return;
    }
    const option = (f) => h('option', { value: f.name }, `${f.name} (${f.kind})`);
    clear(sessionFiles, files.filter((f) => f.kind === 'block' || f.kind === 'tuning').map(option));
    clear(traceFiles, files.filter((f) => f.kind === 'trace').map(option));
  }

  async function load(input, label, options) {
    showMessage(message, 'loading…', 'busy');
    try {
      await store.load(input, label, options);
      showMessage(message, null);
    } catch (e) {
      showMessage(message, e.message);
    }
    refreshFiles();
  }

  // Resolves with the failure's message, if the hub could not be read.
  async function readHub() {
    showMessage(message, 'reading the hub…', 'busy');
    try {
      const result = await api.run(['read', '--hex', '-o', 'hub.hex']);
      if (result.exitStatus !== 0) throw new Error(runFailure(result));
      const name = result.written?.[0]?.name || 'hub.hex';
      await load(name, `the hub (${name})`, { hub: store.session.hub === 'none' ? store.hub : store.session.hub, fromHub: true });
      return null;
    } catch (e) {
      showMessage(message, e.message);
      return e.message;
    }
  }

  async function openFile() {
    const file = fileInput.files[0];
    if (!file) return;
    try {
      const name = await api.uploadFile(file);
      await load(name, name, { hub: hubPicker.value });
    } catch (e) {
      showMessage(message, e.message);
    }
    fileInput.value = '';
  }

  function loadSessionFile() {
    if (sessionFiles.value) load(sessionFiles.value, sessionFiles.value, { hub: hubPicker.value });
  }

  function loadTrace() {
    if (!traceFiles.value) {
      showMessage(message, 'no trace in the session: upload one (Open a file…) or start serve with --trace FILE');
      return;
    }
    const input = `${traceFiles.value}#${traceSeq.value}`;
    load(input, input, { hub: hubPicker.value });
  }

  function loadZeros() {
    const version = Number(zeroVersion.value);
    load(null, `zeros, version ${version}`, { version, hub: hubPicker.value });
  }

  function reload() {
    load(store.source.input, store.source.label, { version: store.version, hub: hubPicker.value });
  }

  return {
    // `{read: 'hub'}` puts the hub's block on the bench.
    show(first, { read } = {}) {
      refreshFiles();
      if (read === 'hub') readHub();
    },
    // The first set on the bench: the one the server kept, else the hub's
    // block when there is a hub, else zeros.
    async start() {
      hubPicker.value = store.hub;
      await refreshFiles();
      if (store.bytes) return;
      const failure = store.session.hub === 'none' ? null : await readHub();
      if (!store.bytes) {
        await load(null, `zeros, version ${store.version}`, { hub: hubPicker.value });
        if (failure) showMessage(message, `${failure}\nzeros instead, until the hub answers`);
      }
    },
  };
}
