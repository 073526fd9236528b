// Hub: versions, read, apply after a dry run and a confirmation, the
// read-back, and the log of every exchange the server made with the hub.

import { commandLine, runFailure } from '../api.js';
import { h, clear, showMessage, parseToolHex } from '../dom.js';
import { hexDump, runOutput } from '../widgets.js';

const LOG_ROWS = 2000;

const output = runOutput;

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
  const logScroll = h('div', { class: 'log-scroll' },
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
      clear(results, output(await api.run(args)));
    }, button);
  }

  function read(button) {
    return guarded('reading the block', async () => {
      const result = await api.run(['read', '--hex', '-o', '-']);
      clear(results, runOutput({ ...result, stdout: '' }),
        result.exitStatus === 0 ? hexDump(parseToolHex(result.stdout)) : null,
        h('div', { class: 'toolbar' }, h('button', { onclick: () => loadIntoBench() }, 'Put it on the bench (Block view)')));
      if (result.exitStatus !== 0) throw new Error(runFailure(result));
    }, button);
  }

  function loadIntoBench() {
    showView('block', { read: 'hub' });
  }

  function dryRun(button) {
    return guarded('dry run', async () => {
      const file = await store.uploadTuning();
      const result = await api.run(['apply', file, '--dry-run']);
      clear(results, h('h3', {}, 'What the apply would change'), output(result));
      if (result.exitStatus !== 0) {
        confirm.hidden = true;
        throw new Error(runFailure(result));
      }
      const go = h('button', { id: 'hub-apply-confirm', class: 'primary danger', onclick: () => apply(file) }, 'Write it to the hub');
      clear(confirm, h('span', {}, `Write ${file} to the hub? `, h('code', {}, commandLine(['apply', file, '--verify']))),
        go, h('button', { id: 'hub-apply-cancel', onclick: () => { confirm.hidden = true; } }, 'Cancel'));
      confirm.hidden = false;
      go.focus();
    }, button);
  }

  function apply(file) {
    confirm.hidden = true;
    return guarded('applying', async () => {
      const applied = await api.run(['apply', file, '--verify']);
      const back = await api.run(['read', '--hex', '-o', '-']);
      clear(results, h('h3', {}, 'Applied'), output(applied),
        h('h3', {}, 'Read back from the hub'),
        back.exitStatus === 0 ? hexDump(parseToolHex(back.stdout), store.bytes) : output(back));
      results.dataset.applied = String(applied.exitStatus);
      if (applied.exitStatus !== 0) throw new Error(runFailure(applied));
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
