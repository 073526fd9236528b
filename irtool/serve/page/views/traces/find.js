// The question asked of one trace: which node, request, result, errno and
// member changed; the server answers it over the trace's index (GET
// .../query and .../find), so a million exchanges answer as fast as sixty.
// Left empty, a field asks nothing.

import { h } from '../../dom.js';

let made = 0;

// A text field offering what the trace holds; `name` is the query's parameter.
function field(name, label, offered, placeholder) {
  const list = `trace-${name}-offered-${++made}`;
  return {
    name,
    input: h('input', {
      type: 'search', class: 'trace-ask', 'data-ask': name, list, placeholder, 'aria-label': label,
      autocomplete: 'off', spellcheck: 'false',
    }),
    offered: h('datalist', { id: list }, offered.map((value) => h('option', { value }))),
  };
}

export class FindBar {
  // `opened`: what POST /api/traces/open answered; `members`: the block's
  // members by name; `onAsk()` runs when the question changed.
  constructor(opened, members, onAsk) {
    const nodes = [...new Set(opened.lanes.map((lane) => lane.node))];
    const { requests, errnos } = opened.askable;
    this.fields = [
      field('node', 'node', nodes, 'node'),
      field('request', 'request', requests, 'request'),
      field('result', 'result: ok, failed or a number', ['failed', 'ok'], 'result'),
      field('errno', 'errno', errnos, 'errno'),
      field('member', 'member a block write changed', members, 'member changed'),
    ];
    this.only = h('input', { type: 'checkbox', 'data-ask': 'only' });
    this.count = h('span', { class: 'trace-matches muted', 'aria-live': 'polite' });
    this.element = h('div', { class: 'trace-find', role: 'search' },
      this.fields.flatMap((f) => [f.input, f.offered]),
      h('label', { class: 'trace-only' }, this.only, ' only these'),
      this.count);
    let timer = null;
    const changed = () => {
      clearTimeout(timer);
      timer = setTimeout(onAsk, 150);
    };
    for (const f of this.fields) {
      f.input.addEventListener('input', changed);
      f.input.addEventListener('keydown', (e) => {
        if (e.key === 'Enter') {
          clearTimeout(timer);
          onAsk();
        }
      });
    }
    this.only.addEventListener('change', () => onAsk());
  }

  // The question as a query's parameters ('' when nothing is asked).
  params() {
    const params = new URLSearchParams();
    for (const f of this.fields) {
      const value = f.input.value.trim();
      if (value) params.set(f.name, value);
    }
    return params.toString();
  }

  // Only the matches listed, and something asked.
  filtering() {
    return this.only.checked && this.params() !== '';
  }

  focus() {
    this.fields[1].input.focus();
  }

  said(text) {
    this.count.textContent = text;
  }
}
