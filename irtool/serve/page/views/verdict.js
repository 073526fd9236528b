// Verdict: the team's limits applied to the editor's set, findings by LED
// channel, and PASS or FAIL.

import { runFailure } from '../api.js';
import { h, clear, showMessage } from '../dom.js';
import { fileButton } from '../widgets.js';

export function mount(section, { api, store }) {
  const message = h('div', { class: 'action-message', 'aria-live': 'polite' });
  const limitsPicker = h('select', { id: 'verdict-limits', 'aria-label': 'limits file' });
  const { input: fileInput, button: fileButtonLabel } = fileButton('verdict-file', 'Upload a limits file…',
    { accept: '.json,application/json', onchange: () => upload() });
  const outcome = h('div', { class: 'verdict-outcome', id: 'verdict-outcome', 'aria-live': 'polite' });

  clear(section,
    h('h2', {}, 'Verdict'),
    h('div', { class: 'toolbar' },
      fileButtonLabel,
      fileInput,
      h('label', {}, 'limits ', limitsPicker),
      h('button', { id: 'verdict-check', class: 'primary', onclick: () => check() }, 'Check the editor’s set')),
    message,
    outcome);

  async function refresh(selected) {
    try {
      const files = await api.files();
      clear(limitsPicker, h('option', { value: '' }, '(none: structural findings only)'),
        files.filter((f) => f.kind === 'limits').map((f) => h('option', { value: f.name, selected: f.name === selected }, f.name)));
    } catch (e) {
      showMessage(message, e.message);
    }
  }

  async function upload() {
    const file = fileInput.files[0];
    fileInput.value = '';
    if (!file) return;
    try {
      const name = await api.uploadFile(file);
      await refresh(name);
      await check();
    } catch (e) {
      showMessage(message, e.message);
    }
  }

  async function check() {
    showMessage(message, 'checking…', 'busy');
    try {
      const file = await store.uploadTuning();
      const limits = limitsPicker.value ? ['--limits', limitsPicker.value] : [];
      const result = await api.run(['check', file, ...limits, '--json']);
      if (result.exitStatus === store.tables.exitStatus.badInput || !result.stdout.trim()) throw new Error(runFailure(result));
      show(JSON.parse(result.stdout));
      showMessage(message, null);
    } catch (e) {
      clear(outcome);
      showMessage(message, e.message);
    }
  }

  function show(answer) {
    const groups = new Map();
    for (const finding of answer.findings) {
      if (!groups.has(finding.group)) groups.set(finding.group, []);
      groups.get(finding.group).push(finding);
    }
    const pass = answer.conformity === 'PASS';
    clear(outcome,
      h('div', { class: `verdict-big ${pass ? 'pass' : 'fail'}`, id: 'verdict-word' }, answer.conformity),
      h('p', {}, answer.read, h('br'), `${answer.errors} error${answer.errors === 1 ? '' : 's'}, ${answer.warnings} warning${answer.warnings === 1 ? '' : 's'}`),
      checked(answer.checked),
      [...groups].map(([group, findings]) => h('section', { class: 'finding-group' },
        h('h3', {}, h('span', { class: `swatch group-${group}` }), group),
        h('ul', {}, findings.map((f) => h('li', { class: `finding ${f.severity}` },
          h('span', { class: 'severity' }, f.severity), ' ', f.member ? h('code', {}, f.member) : null, f.member ? ': ' : '', f.message))))));
  }

  // What the verdict judged, as check's header says it: enough to paste into a report.
  function checked(what) {
    if (!what) return null;
    const rules = Object.entries(what.applied || {}).map(([kind, n]) => `${n} ${kind}`).join(', ');
    const rows = [
      ['limits', what.limits ? `${what.limits}${what.note ? `: ${what.note}` : ''}` : null],
      ['rules applied', rules || 'none'],
      ['hub', what.hub],
      ['readings', what.readings],
      ['time', what.time],
      ['from', what.from ? `${what.from.trace}#${what.from.exchange}` : null],
      [`SHA-256 of the ${what.digestOf || 'block'}`, what.sha256],
    ].filter(([, value]) => value);
    return h('dl', { class: 'verdict-checked', id: 'verdict-checked' }, rows.flatMap(([term, value]) => [h('dt', {}, term), h('dd', {}, value)]));
  }

  return { show: () => refresh(limitsPicker.value) };
}
