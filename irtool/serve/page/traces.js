import { h, clear } from './dom.js';

export async function mountTraces(element, api) {
  const files = (await api.files()).filter((f) => f.kind === 'trace');
  clear(element,
    h('h2', {}, 'Traces'),
    h('p', { class: 'muted' }, 'The traces view is on its way. The session’s traces:'),
    h('ul', {}, files.length ? files.map((f) => h('li', {}, `${f.name} (${f.size} bytes)`)) : h('li', {}, 'none yet')));
}
