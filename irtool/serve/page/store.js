// The set on the bench: the base block it came from, the tuning file as the
// engineer edits it, the members that differ between the two, and the block
// encode makes of them, with the steps to undo and redo. Every view reads
// it and listens to its events: `source` (another base), `tuning` (a value
// edited; detail 'history' for an undo or a redo), `changed` (the set of
// changed members is another), `bytes` (encode answered), `history` (what
// can be undone or redone is another), `hub` (a read of the hub since its
// block became the base differs from it, or no longer does). Only this
// module runs decode and encode; none of it writes to the hub.

import { api, runFailure, stderrLines } from './api.js';
import { numericValue, parseToolHex } from './dom.js';

const EDIT_FILE = 'workbench.json';

const listeners = {};
let encodeTurn = 0;
const UNDO_STEPS = 200;

export const store = {
  tables: null,
  session: null,
  // {input: session file or FILE#SEQ, or null for zeros; label: what the
  // engineer chose; fromHub: the block was read from the hub}
  source: { input: null, label: 'zeros', fromHub: false },
  // The base came from the hub, and a later read of it differs.
  hubChanged: false,
  version: 7,
  // The hub a version 7 block is laid out for: the one found, else the
  // tables' fallback hub (set once the tables came).
  hub: null,
  base: null,
  tuning: null,
  baseBytes: null,
  bytes: null,
  // {member: message} of the members encode refused; `general` for the rest
  refused: {},
  // The names of the header fields and members whose value is not the base's.
  changed: new Set(),
  editFile: EDIT_FILE,
  // The tuning as it was before each step, newest last; a step is a run of
  // edits of one field (until endStep), a revert or a file loaded over it.
  undoSteps: [],
  redoSteps: [],
  openStep: null,

  on(event, listener) {
    (listeners[event] ||= []).push(listener);
  },
  emit(event, detail) {
    for (const listener of listeners[event] || []) listener(detail);
  },

  layout() {
    return layoutFor(this.tables, this.version, this.hub);
  },

  hubArgs() {
    return this.version === 7 ? ['--hub', this.hub] : [];
  },
  baseArgs() {
    return this.source.input ? ['--base', this.source.input] : [];
  },

  value(field) {
    return valueSlot(this.tuning, field.name, false)?.[leafName(field.name)];
  },
  baseValue(field) {
    return valueSlot(this.base, field.name, false)?.[leafName(field.name)];
  },
  isChanged(field) {
    const now = numericValue(this.value(field));
    const was = numericValue(this.baseValue(field));
    if (Number.isNaN(now) || Number.isNaN(was)) return this.value(field) !== this.baseValue(field);
    return now !== was;
  },

  setValue(field, value) {
    if (this.openStep !== field.name) this.beginStep(field.name);
    valueSlot(this.tuning, field.name, true)[leafName(field.name)] = value;
    this.tuningChanged(field);
    this.scheduleEncode();
  },

  revertToBase() {
    this.beginStep(null);
    this.tuning = structuredClone(this.base);
    this.tuningChanged();
    this.encodeNow();
  },

  // The tuning before a step, kept to undo it; `field` keeps the step open
  // for that field's next edits.
  beginStep(field) {
    this.undoSteps.push(structuredClone(this.tuning));
    if (this.undoSteps.length > UNDO_STEPS) this.undoSteps.shift();
    this.redoSteps = [];
    this.openStep = field;
    this.emit('history');
  },
  // The field's run of edits ends (Enter, Escape, leaving it); one that
  // came back to where it began (Escape) leaves no step behind.
  endStep() {
    if (this.openStep === null) return;
    this.openStep = null;
    const before = this.undoSteps[this.undoSteps.length - 1];
    if (JSON.stringify(before) === JSON.stringify(this.tuning)) {
      this.undoSteps.pop();
      this.emit('history');
    }
  },
  undo() {
    return this.stepTo(this.undoSteps, this.redoSteps);
  },
  redo() {
    return this.stepTo(this.redoSteps, this.undoSteps);
  },
  stepTo(from, to) {
    if (!from.length) return false;
    to.push(this.tuning);
    this.tuning = from.pop();
    this.openStep = null;
    this.tuningChanged('history');
    this.emit('history');
    this.encodeNow();
    return true;
  },

  // A tuning file's values over the set; a member it leaves out keeps its
  // value, as encode does.
  mergeTuning(parsed) {
    this.beginStep(null);
    for (const [key, value] of Object.entries(parsed)) {
      if (value && typeof value === 'object' && !Array.isArray(value)) this.tuning[key] = { ...(this.tuning[key] || {}), ...value };
      else if (!['format', 'formatVersion', 'tuningVersion'].includes(key)) this.tuning[key] = value;
    }
    this.tuningChanged();
    this.encodeNow();
  },

  tuningChanged(field) {
    this.updateChanged();
    this.emit('tuning', field);
  },

  updateChanged() {
    const fields = this.layout()?.fields || [];
    const changed = new Set(fields.filter((f) => (f.kind === 'member' || f.kind === 'header') && this.isChanged(f)).map((f) => f.name));
    const same = changed.size === this.changed.size && [...changed].every((name) => this.changed.has(name));
    this.changed = changed;
    if (!same) this.emit('changed', changed);
  },

  // A read of the hub's block: a base read from the hub that it no longer
  // holds is marked, one it holds again is not.
  noteHubRead(bytes) {
    const base = this.baseBytes;
    const differs = Boolean(this.source.fromHub && base && (base.length !== bytes.length || base.some((b, i) => b !== bytes[i])));
    if (differs === this.hubChanged) return;
    this.hubChanged = differs;
    this.emit('hub');
  },

  // Loads a base: a session file, FILE#SEQ, or zeros of `version`;
  // `fromHub` when the file is the hub's block as just read.
  async load(input, label, { version = this.version, hub = this.hub, fromHub = false } = {}) {
    let base;
    if (input) {
      const hubArgs = hub ? ['--hub', hub] : [];
      let result = await api.run(['decode', input, '--json']);
      // A version 7 raw block does not say its layout: the hub picker does.
      if (result.exitStatus !== 0 && /--layout|--hub/.test(result.stderr) && hubArgs.length) {
        result = await api.run(['decode', input, '--json', ...hubArgs]);
      }
      if (result.exitStatus !== 0) throw new Error(runFailure(result));
      base = JSON.parse(result.stdout);
      version = base.tuningVersion;
      if (base.hub) hub = base.hub;
    } else {
      base = zeroTuning(this.tables, version, hub);
    }
    if (version === 7) base.hub = hub;
    else delete base.hub;
    this.source = { input, label, fromHub };
    this.version = version;
    this.hub = hub;
    this.base = base;
    this.tuning = structuredClone(base);
    this.refused = {};
    this.baseBytes = null;
    this.hubChanged = false;
    this.forgetSteps();
    this.updateChanged();
    this.emit('source');
    this.emit('hub');
    await this.encodeNow();
  },

  // Another base: the steps were over the last one.
  forgetSteps() {
    this.undoSteps = [];
    this.redoSteps = [];
    this.openStep = null;
    this.emit('history');
  },

  // What serve's state folder keeps of the bench, for a reload or a
  // restarted server to give back: the base with its bytes, and the edits.
  snapshot() {
    const { source, version, hub, base, tuning } = this;
    return { source, version, hub, base, tuning, baseBlock: this.baseBytes ? Array.from(this.baseBytes) : null };
  },

  // A kept bench back on the bench. A base whose file this server does not
  // hold (a restarted one holds only its command line's) comes back from
  // its kept bytes as a session file of its own.
  async restore(kept) {
    let { input, label } = kept.source;
    const file = input ? input.replace(/#\d+$/, '') : null;
    if (file && kept.baseBlock && !(await api.files()).some((f) => f.name === file)) {
      input = await api.upload('kept-base.bin', Uint8Array.from(kept.baseBlock));
    }
    this.source = { input, label };
    this.version = kept.version;
    this.hub = kept.hub;
    this.base = kept.base;
    this.tuning = kept.tuning;
    this.refused = {};
    this.baseBytes = kept.baseBlock ? Uint8Array.from(kept.baseBlock) : null;
    this.forgetSteps();
    this.updateChanged();
    this.emit('source');
    await this.encodeNow();
  },

  // The editor's set as a whole tuning file, header and all: what a
  // download saves, which encodes alone to the block on the bench.
  tuningText() {
    return `${JSON.stringify(this.tuning, null, 2)}\n`;
  },

  // The file every run of encode, apply and check reads: the members, and
  // the header only when one of its fields was edited (apply says that it
  // does not write a header, and should say so only then). The base's other
  // bytes come from --base, or from the hub's block for apply.
  workingText() {
    const { header, bytes, ...rest } = this.tuning;
    const headerEdited = [...this.changed].some((name) => isHeaderName(name));
    return `${JSON.stringify(headerEdited && header ? { ...rest, header } : rest, null, 2)}\n`;
  },

  async uploadTuning() {
    this.editFile = await api.putFile(EDIT_FILE, this.workingText());
    return this.editFile;
  },

  scheduleEncode() {
    clearTimeout(this.encodeTimer);
    this.encodeTimer = setTimeout(() => this.encodeNow(), 150);
  },

  async encodeNow() {
    clearTimeout(this.encodeTimer);
    const turn = ++encodeTurn;
    try {
      const file = await this.uploadTuning();
      const result = await api.run(['encode', file, ...this.baseArgs(), ...this.hubArgs(), '--hex', '-o', '-']);
      if (turn !== encodeTurn) return;
      if (result.exitStatus === 0) {
        this.refused = {};
        this.bytes = parseToolHex(result.stdout);
        if (!this.baseBytes) this.baseBytes = this.bytes;
      } else {
        this.refused = refusals(result, this.layout());
      }
    } catch (e) {
      if (turn !== encodeTurn) return;
      // A server that does not answer is the page's banner to say; the
      // set is encoded again once it answers.
      if (e.connection) {
        api.whenUp().then(() => { if (turn === encodeTurn) this.encodeNow(); });
        return;
      }
      this.refused = { general: e.message };
    }
    this.emit('bytes');
  },

  // A block of the current set in `form` (raw, hex, c-array, java), as bytes.
  async blockIn(form, name) {
    const file = await this.uploadTuning();
    const result = await api.run(['encode', file, ...this.baseArgs(), ...this.hubArgs(), '--format', form, '-o', name]);
    if (result.exitStatus !== 0) throw new Error(runFailure(result));
    return api.fileBytes(result.written?.[0]?.name || name);
  },
};

export function layoutFor(tables, version, hub) {
  const layouts = tables.layouts.filter((l) => l.version === version);
  if (layouts.length <= 1) return layouts[0];
  const wanted = tables.hubs.find((h) => h.name === hub)?.layout;
  return layouts.find((l) => l.layout === wanted) || layouts[0];
}

function leafName(name) {
  return name.slice(name.lastIndexOf('.') + 1);
}

// The object of a tuning file that holds field `name`: a channel's object,
// the header's, or the file itself for a global.
function valueSlot(tuning, name, create) {
  if (!tuning) return undefined;
  const dot = name.lastIndexOf('.');
  let key = dot < 0 ? null : name.slice(0, dot);
  if (key === null && isHeaderName(name)) key = 'header';
  if (key === null) return tuning;
  if (!tuning[key] && create) tuning[key] = {};
  return tuning[key];
}

const headerNames = new Set();
function isHeaderName(name) {
  return headerNames.has(name);
}

export function rememberHeaderNames(tables) {
  for (const layout of tables.layouts) {
    for (const field of layout.fields) if (field.kind === 'header') headerNames.add(field.name);
  }
}

export function editableFields(layout) {
  return layout.fields.filter((f) => f.kind === 'member' || (f.kind === 'header' && f.name !== 'config_version'));
}

function zeroTuning(tables, version, hub) {
  const tuning = { format: 'ambrix-ir-tuning', formatVersion: 1, tuningVersion: version };
  if (version === 7) tuning.hub = hub;
  const layout = layoutFor(tables, version, hub);
  for (const field of editableFields(layout)) {
    const value = field.kind === 'header' ? `0x${'00'.repeat(field.width)}` : 0;
    valueSlot(tuning, field.name, true)[leafName(field.name)] = value;
  }
  return tuning;
}

// encode's refusal, placed at the member it names; what it said besides
// (what it read, a warning) is no refusal.
function refusals(result, layout) {
  const refused = {};
  const names = layout ? layout.fields.map((f) => f.name).sort((a, b) => b.length - a.length) : [];
  for (const { kind, text } of stderrLines(result)) {
    if (kind !== 'error' || /nothing written/.test(text)) continue;
    const name = names.find((n) => text.includes(`${n}:`) || text.includes(`"${n}"`));
    if (name && !refused[name]) refused[name] = text.slice(text.indexOf(name));
    else refused.general = refused.general ? `${refused.general}\n${text}` : text;
  }
  return refused;
}
