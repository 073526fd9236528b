// Hub: versions, read, apply after a dry run and a confirmation, the
// read-back, and the log of every exchange the server made with the hub.
// The confirmation writes the dry run's plan (apply --expect PLAN), only
// onto the block the dry run read; an edit after the dry run, or Escape,
// cancels it. After an apply the bench follows the hub: its base is the
// block read back.

import { commandLine, runFailure } from '../api.js';
import { h, clear, showMessage, parseToolHex } from '../dom.js';
import { hexDump, runOutput } from '../widgets.js';

const LOG_ROWS = 2000;
// This tab's plan: another tab's dry run leaves its own, never this one's.
const PLAN_FILE = `dry-run-${[...crypto.getRandomValues(new Uint8Array(4))].map((b) => b.toString(16).padStart(2, '0')).join('')}.plan`;
const READ_BACK_FILE = 'hub.hex';

function hubTime(date) {
  return date.toTimeString().slice(0, 8);
}

// The block a plan file says the dry run read.
async function plannedRead(api, plan) {
  const text = new TextDecoder().decode(await api.fileBytes(plan));
  const digits = JSON.parse(text).read;
  return Uint8Array.from(digits.match(/../g), (pair) => parseInt(pair, 16));
}

export function mount(section, { api, store, showView }) {
  const message = h('div', { class: 'action-message', 'aria-live': 'polite' });
  const results = h('div', { class: 'hub-results', 'aria-live': 'polite' });
  const confirm = h('div', { class: 'confirm', hidden: true });
  const logBody = h('tbody');
  const logFilter = h('input', { id: 'hub-log-filter', type: 'search', placeholder: 'filter: node, request, errno…', 'aria-label': 'filter the bus log' });
  // The readings' polls are most of the exchanges: shown apart, so that an
  // apply's own exchanges stay in sight.
  const logKind = h('select', { id: 'hub-log-kind', 'aria-label': 'which exchanges the bus log shows' },
    h('option', { value: 'requests', selected: true }, 'not the readings\u2019 polls'),
    h('option', { value: 'polls' }, 'the readings\u2019 polls only'),
    h('option', { value: 'all' }, 'every exchange'));
  const logFollow = h('input', { type: 'checkbox', id: 'hub-log-follow', checked: true });
  const logCount = h('span', { class: 'muted' });
  // A scroll box of its own: a keyboard user scrolls it once it has the focus.
  const logScroll = h('div', { class: 'log-scroll', tabindex: '0', role: 'region', 'aria-label': 'bus log' },
    h('table', { class: 'bus-log' },
      h('thead', {}, h('tr', {}, ['#', 't (ms)', 'node', 'request', 'result', 'errno', 'bytes'].map((t) => h('th', { scope: 'col' }, t)))),
      logBody));

  clear(section,
    h('h2', {}, 'Hub'),
    h('div', { class: 'toolbar' },
      h('button', { id: 'hub-versions', onclick: (e) => simple(['versions'], e.currentTarget) }, 'Versions'),
      h('button', { id: 'hub-read', onclick: (e) => read(e.currentTarget) }, 'Read the block'),
      h('button', { id: 'hub-dry-run', class: 'primary', onclick: (e) => dryRun(e.currentTarget) }, 'Apply the editor’s set…')),
    message,
    confirm,
    results,
    h('h3', {}, 'Bus log ', logCount),
    h('div', { class: 'toolbar' }, logKind, logFilter, h('label', {}, logFollow, ' follow the newest')),
    logScroll);

  // An action that waits for the hub: it says so, and for how long, and
  // its button stays disabled until it ends.
  async function guarded(label, work, button = null) {
    if (button) button.disabled = true;
    const started = performance.now();
    const tell = () => showMessage(message, `${label}: waiting for the hub… ${((performance.now() - started) / 1000).toFixed(1)} s`, 'busy');
    tell();
    const ticking = setInterval(tell, 100);
    try {
      await work();
      showMessage(message, null);
    } catch (e) {
      showMessage(message, e.message);
    } finally {
      clearInterval(ticking);
      if (button) button.disabled = false;
    }
  }

  function simple(args, button) {
    return guarded(args[0], async () => {
      clear(results, runOutput(await api.run(args)));
    }, button);
  }

  // The hub's block as the tool's hex, as a session file; bytes too.
  async function readHub(name) {
    const result = await api.run(['read', '--hex', '-o', name]);
    if (result.exitStatus !== 0) return { result };
    const file = result.written?.[0]?.name || name;
    const bytes = parseToolHex(new TextDecoder().decode(await api.fileBytes(file)));
    store.noteHubRead(bytes);
    return { result, file, bytes };
  }

  function read(button) {
    return guarded('reading the block', async () => {
      const { result, bytes } = await readHub(READ_BACK_FILE);
      clear(results, runOutput({ ...result, stdout: '' }),
        bytes ? hexDump(bytes) : runOutput(result),
        h('div', { class: 'toolbar' }, h('button', { onclick: () => loadIntoBench() }, 'Put it on the bench (Block view)')));
      if (result.exitStatus !== 0) throw new Error(runFailure(result));
    }, button);
  }

  function loadIntoBench() {
    showView('block', { read: 'hub' });
  }

  // The dry run waiting for its confirmation: {plan, file}, or null.
  let pending = null;
  let edits = 0;
  function cancelConfirm(why) {
    if (!pending) return;
    pending = null;
    confirm.hidden = true;
    showMessage(message, why, 'info');
  }
  store.on('tuning', () => {
    edits++;
    cancelConfirm('The set was edited after the dry run: nothing written. Make a dry run again.');
  });
  store.on('source', () => cancelConfirm('Another set is on the bench: nothing written. Make a dry run again.'));
  document.addEventListener('keydown', (event) => {
    if (event.key !== 'Escape' || !pending) return;
    event.preventDefault();
    cancelConfirm('Cancelled: nothing written.');
  });

  function dryRun(button) {
    cancelConfirm(null);
    return guarded('dry run', async () => {
      const editsBefore = edits;
      const file = await store.uploadTuning();
      const result = await api.run(['apply', file, '--dry-run', '-o', PLAN_FILE]);
      clear(results, h('h3', {}, 'What the apply would change'), runOutput(result));
      if (result.exitStatus !== 0) throw new Error(runFailure(result));
      if (edits !== editsBefore) throw new Error('The set was edited during the dry run: make a dry run again.');
      const plan = result.written?.[0]?.name || PLAN_FILE;
      pending = { plan, file };
      const go = h('button', { id: 'hub-apply-confirm', class: 'primary danger', onclick: () => apply() }, 'Write it to the hub');
      clear(confirm, h('span', {}, `Write the block of this dry run of ${file} to the hub, if it still holds the block the dry run read? `,
        h('code', {}, commandLine(['apply', '--expect', plan, '--verify']))),
      go, h('button', { id: 'hub-apply-cancel', onclick: () => cancelConfirm('Cancelled: nothing written.') }, 'Cancel'));
      confirm.hidden = false;
      go.focus();
    }, button);
  }

  function apply() {
    const planned = pending;
    if (!planned) return null;
    pending = null;
    confirm.hidden = true;
    return guarded('applying', async () => {
      const applied = await api.run(['apply', '--expect', planned.plan, '--verify']);
      const wasRead = await plannedRead(api, planned.plan);
      const back = await readHub(READ_BACK_FILE);
      const at = hubTime(new Date());
      const done = applied.exitStatus === 0;
      clear(results, h('h3', {}, done ? 'Applied' : 'Not applied: nothing written'), runOutput(applied),
        h('h3', {}, 'Read back from the hub'),
        back.bytes ? [h('p', { class: 'muted small' }, `at ${at}; the bytes that differ from the block the dry run read are marked`), hexDump(back.bytes, wasRead)]
          : runOutput(back.result));
      results.dataset.applied = String(applied.exitStatus);
      if (done && back.bytes) {
        await store.load(back.file, `the hub, read back after the apply at ${at}`, { hub: store.session.hub === 'none' ? store.hub : store.session.hub, fromHub: true });
      }
      if (!done) throw new Error(runFailure(applied));
    });
  }

  // The bus log, polled while the view is shown; each exchange once,
  // oldest first (the server keeps what came meanwhile).
  let visible = false;
  let polling = false;
  let next = 0;
  let received = 0;
  let failing = false;
  function matches(row) {
    const kind = logKind.value;
    if (kind !== 'all' && (row.dataset.poll === 'true') !== (kind === 'polls')) return false;
    const filter = logFilter.value.trim().toLowerCase();
    return !filter || row.textContent.toLowerCase().includes(filter);
  }
  // Following: the newest row in sight, after every change of what is
  // shown; scrolling away from it stops following, ticking it again goes back.
  function followNewest() {
    if (logFollow.checked) logScroll.scrollTop = logScroll.scrollHeight;
  }
  function refilter() {
    for (const row of logBody.children) row.hidden = !matches(row);
    followNewest();
  }
  logFilter.addEventListener('input', refilter);
  logKind.addEventListener('change', refilter);
  logFollow.addEventListener('change', followNewest);
  logScroll.addEventListener('scroll', () => {
    const below = logScroll.scrollHeight - logScroll.clientHeight - logScroll.scrollTop;
    if (below > 4) logFollow.checked = false;
  });
  // The oldest rows go first, the polls' before any other.
  function trimLog() {
    let extra = logBody.children.length - LOG_ROWS;
    for (const poll of [true, false]) {
      for (const row of [...logBody.children]) {
        if (extra <= 0) return;
        if ((row.dataset.poll === 'true') === poll) {
          row.remove();
          extra--;
        }
      }
    }
  }
  async function pollLog() {
    if (!visible) {
      polling = false;
      return;
    }
    await api.whenUp();
    try {
      const answer = await api.get(`/api/hub/log?after=${next}`);
      next = answer.next;
      failing = false;
      if (answer.entries.length) {
        for (const e of answer.entries) {
          const failed = e.result !== 0;
          const row = h('tr', { class: failed ? 'failed' : null, dataset: { poll: String(Boolean(e.poll)) } },
            h('td', {}, String(e.n)), h('td', { class: 'num' }, e.t_ms.toFixed(1)), h('td', {}, e.node),
            h('td', {}, e.request), h('td', { class: 'num' }, String(e.result)), h('td', {}, e.errno || ''),
            h('td', { class: 'num' }, e.bytes === undefined ? '' : String(e.bytes)));
          row.hidden = !matches(row);
          logBody.append(row);
        }
        trimLog();
        received += answer.entries.length;
        logCount.textContent = `· ${received} exchange${received === 1 ? '' : 's'}`;
        followNewest();
      }
    } catch (e) {
      // A server that went away: the page's banner says so.
      if (!failing && !e.connection) showMessage(message, `bus log: ${e.message}`);
      failing = true;
    }
    setTimeout(pollLog, 500);
  }
  return {
    show() {
      visible = true;
      if (!polling) {
        polling = true;
        pollLog();
      }
    },
    hide() {
      visible = false;
    },
  };
}
