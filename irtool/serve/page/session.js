// The session as the engineer lives it: the bench kept in serve's state
// folder as it changes (so a reload or a restarted server gives it back),
// a question before a reload throws away what is not kept yet, and one
// banner, in plain words, for a server that does not answer or a page
// that lost its session.

import { api } from './api.js';
import { h, clear } from './dom.js';
import { store } from './store.js';

const KEEP_AFTER_MS = 300;

const ADDRESS_AGAIN = 'To print the address again, run  ambrix-ir serve --address  in a terminal of the machine serve runs on (with the same AMBRIX_SIM_STATE, for a simulated hub).';

// What the banner says for each state of the server but 'up'.
function bannerText(state, { hasToken }) {
  if (state === 'down') {
    return ['The server does not answer. If ambrix-ir serve was stopped, start it again and open the address it prints; ',
      'this page tries again every few seconds, and keeps your edits until then.'];
  }
  if (!hasToken) {
    return ['This address has no session in it: open the one ambrix-ir serve printed, which ends in #token=…. ', ADDRESS_AGAIN];
  }
  return ['This page\'s session has ended: the server was restarted, and its page has a new address. ',
    ADDRESS_AGAIN, ' Your bench comes back there.'];
}

export function startSession() {
  const banner = document.getElementById('connection-banner');
  const showState = (state) => {
    banner.hidden = state === 'up';
    banner.dataset.state = state;
    clear(banner, state === 'up' ? null : h('p', {}, bannerText(state, { hasToken: api.hasToken })));
  };
  api.onConnection(showState);
  showState(api.connection);

  // The bench is kept once it has rested a moment; `unkept` until the
  // server has the latest (body[data-kept] says which).
  let keeping = false;
  let unkept = false;
  let timer = null;
  let turn = 0;
  async function keep() {
    const mine = ++turn;
    if (api.connection !== 'up') {
      // Kept when the server is back; a probe, not this, finds out when.
      await api.whenUp();
      if (mine === turn) schedule();
      return;
    }
    try {
      await api.put('/api/bench', store.snapshot());
      if (mine === turn) {
        unkept = false;
        document.body.dataset.kept = 'true';
      }
    } catch (e) {
      if (e.connection && mine === turn) keep();
    }
  }
  function schedule() {
    unkept = true;
    document.body.dataset.kept = 'false';
    if (!keeping) return;
    clearTimeout(timer);
    timer = setTimeout(keep, KEEP_AFTER_MS);
  }
  store.on('tuning', schedule);
  store.on('source', schedule);

  // Only edits the server does not have yet are asked about.
  window.addEventListener('beforeunload', (e) => {
    if (unkept && store.changed.size > 0) {
      e.preventDefault();
      e.returnValue = '';
    }
  });

  return {
    // The bench the server kept, or null; whether it keeps one at all
    // decides whether the page sends it.
    async fetchKept() {
      const answer = await api.get('/api/bench');
      keeping = answer.kept;
      return answer.bench;
    },
  };
}
