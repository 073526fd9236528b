// Live readings: what the server samples from its start (one a second,
// into a ring it keeps), fetched while the view is shown. One small plot per
// LED channel and one each for the state and its times, on one time axis,
// with a mark where each apply ended; beside them every series' value, the
// newest or at the time under the cursor.

import uPlot from '/app/vendor/uPlot.esm.js';
import { h, clear, download, showMessage } from '../dom.js';

const FETCH_MS = 1000;
const MARKS_MS = 2000;
const MAX_SAMPLES = 60000;
const PLOT_HEIGHT = 150;
const WINDOWS = [['10', '10 s'], ['60', '1 min'], ['300', '5 min'], ['all', 'all']];
// Min and max of a channel, and the five times, in hues far apart.
const PALETTE = ['#2456c7', '#d9480f', '#1b7f47', '#7048e8', '#a15c00'];

// The plots and their units: an LED channel's minimum and maximum reading
// (two bytes each), the state's code, and the state's times (four bytes
// each, counted by the hub).
function plotGroups(names) {
  const groups = new Map();
  for (const name of names) {
    const led = /^m(.+?)(Min|Max)Read$/.exec(name);
    const key = led ? led[1] : name === 'mState' ? 'state' : 'times';
    if (!groups.has(key)) {
      const [title, unit] = led ? [`${key} LED`, 'reading, 0 to 65535']
        : key === 'state' ? ['state', 'state code'] : ['state times', 'hub time counts'];
      groups.set(key, { key, title, unit, names: [] });
    }
    groups.get(key).names.push(name);
  }
  return [...groups.values()];
}

function seriesLabel(name) {
  const led = /(Min|Max)Read$/.exec(name);
  return led ? led[1].toLowerCase() : name.replace(/^m/, '');
}

// Vertical lines at the apply marks, drawn under the series; the first
// plot names them.
function marksPlugin(getMarks, named) {
  return {
    hooks: {
      drawAxes: [(u) => {
        const { ctx } = u;
        const { top, height } = u.bbox;
        ctx.save();
        ctx.strokeStyle = 'rgba(190, 40, 40, 0.8)';
        ctx.fillStyle = 'rgba(190, 40, 40, 0.9)';
        ctx.lineWidth = 1.5 * devicePixelRatio;
        ctx.setLineDash([6 * devicePixelRatio, 4 * devicePixelRatio]);
        ctx.font = `${11 * devicePixelRatio}px system-ui, sans-serif`;
        for (const mark of getMarks()) {
          const x = Math.round(u.valToPos(mark.t_ms / 1000, 'x', true));
          if (x < u.bbox.left || x > u.bbox.left + u.bbox.width) continue;
          ctx.beginPath();
          ctx.moveTo(x, top);
          ctx.lineTo(x, top + height);
          ctx.stroke();
          if (named) ctx.fillText(`applied ${mark.name}`, x + 4 * devicePixelRatio, top + 12 * devicePixelRatio);
        }
        ctx.restore();
      }],
    },
  };
}

export function mount(section, { api, store }) {
  const message = h('div', { class: 'action-message', 'aria-live': 'polite' });
  const pauseButton = h('button', { id: 'live-pause', onclick: () => setPaused(!paused) }, 'Pause');
  const windowPicker = h('select', { id: 'live-window', 'aria-label': 'time window', onchange: () => redraw() },
    WINDOWS.map(([value, label]) => h('option', { value, selected: value === '60' }, label)));
  const sampleCount = h('span', { id: 'live-count', class: 'muted' }, 'no samples yet');
  const readoutTime = h('div', { id: 'live-readout-time', class: 'readout-time muted' }, 'newest');
  const seriesList = h('div', { class: 'series-list', role: 'group', 'aria-label': 'readings shown' });
  const plotHost = h('div', { class: 'plot-grid', id: 'live-plot' });

  let names = [];
  let groups = [];
  let data = [[]];
  let columns = {};
  let plots = [];
  let marks = [];
  let paused = false;
  let visible = false;
  let fetching = false;
  let newest = -1;
  let shownIndex = null;
  let marksTimer = null;

  clear(section,
    h('h2', {}, 'Live readings'),
    h('div', { class: 'toolbar' }, pauseButton, h('label', {}, 'window ', windowPicker),
      h('button', { id: 'live-csv', onclick: () => downloadCsv() }, 'Download CSV'), sampleCount,
      h('span', { class: 'muted small' }, 'the server samples once a second from its start; time in seconds since then')),
    message,
    h('div', { class: 'live-columns' }, plotHost, h('div', { class: 'live-side' }, readoutTime, seriesList)));

  function setup() {
    names = store.tables.readings;
    groups = plotGroups(names);
    data = [[]];
    columns = Object.fromEntries(names.map((name) => [name, []]));
    const sync = { key: 'live-readings' };
    plots = groups.map((group, g) => {
      const cell = h('figure', { class: 'plot-cell', dataset: { plot: group.key } }, h('figcaption', {}, group.title, h('span', { class: 'muted' }, ` · ${group.unit}`)));
      plotHost.append(cell);
      const plot = new uPlot({
        width: Math.max(cell.clientWidth - 4, 280),
        height: PLOT_HEIGHT,
        scales: { x: { time: false } },
        axes: [{ size: 30 }, { size: 56, label: null }],
        legend: { show: false },
        cursor: { sync, drag: { x: false, y: false } },
        series: [{}, ...group.names.map((name, i) => ({ label: seriesLabel(name), stroke: PALETTE[i % PALETTE.length], width: 1.5, spanGaps: false }))],
        hooks: { setCursor: [(u) => showAt(u.cursor.idx)] },
        plugins: [marksPlugin(() => marks, g === 0)],
      }, [data[0], ...group.names.map((name) => columns[name])], cell);
      return { group, plot, cell };
    });
    clear(seriesList, groups.map((group, g) => h('div', { class: 'series-group' },
      h('div', { class: 'series-group-title' }, group.title),
      group.names.map((name, i) => h('label', { class: 'series-toggle' },
        h('input', { type: 'checkbox', checked: true, dataset: { series: name }, onchange: (e) => plots[g].plot.setSeries(i + 1, { show: e.target.checked }) }),
        h('span', { class: 'swatch', style: `background: ${PALETTE[i % PALETTE.length]}` }), seriesLabel(name),
        h('span', { class: 'series-value num', dataset: { value: name } }))))));
    const fit = () => {
      for (const { plot, cell } of plots) plot.setSize({ width: Math.max(cell.clientWidth - 4, 280), height: PLOT_HEIGHT });
    };
    new ResizeObserver(fit).observe(plotHost);
  }

  function redraw() {
    const times = data[0];
    const last = times.length ? times[times.length - 1] : 0;
    const span = windowPicker.value === 'all' ? null : Number(windowPicker.value);
    const min = span === null ? (times.length ? times[0] : 0) : Math.max(0, last - span);
    for (const { group, plot } of plots) {
      plot.setData([times, ...group.names.map((name) => columns[name])], false);
      plot.setScale('x', { min, max: Math.max(last, min + 1) });
    }
    if (shownIndex === null) showAt(null);
  }

  // The values at sample `index`, or the newest when the cursor is off
  // every plot.
  function showAt(index) {
    shownIndex = index ?? null;
    const at = shownIndex ?? data[0].length - 1;
    readoutTime.textContent = at < 0 ? 'no samples yet'
      : `${shownIndex === null ? 'newest' : 'at'} ${data[0][at].toFixed(1)} s`;
    for (const element of seriesList.querySelectorAll('[data-value]')) {
      const value = at < 0 ? null : columns[element.dataset.value][at];
      element.textContent = value === null || value === undefined ? '' : String(value);
    }
  }

  function take(samples) {
    for (const sample of samples) {
      data[0].push(sample.t_ms / 1000);
      for (const name of names) columns[name].push(sample.failure ? null : (sample.values?.[name] ?? null));
      newest = sample.t_ms;
    }
    const extra = data[0].length - MAX_SAMPLES;
    if (extra > 0) for (const column of [data[0], ...Object.values(columns)]) column.splice(0, extra);
  }

  // What the ring holds since the newest sample here; every FETCH_MS while
  // the view is shown and not paused.
  async function fetchRing() {
    if (paused || !visible) {
      fetching = false;
      return;
    }
    await api.whenUp();
    try {
      const { samples } = await api.get(`/api/hub/readings/ring?after=${newest}`);
      if (samples.length) {
        take(samples);
        const last = samples[samples.length - 1];
        showMessage(message, last.failure ? `reading failed: ${last.failure}` : null);
        sampleCount.textContent = `${data[0].length} samples`;
        plotHost.dataset.samples = String(data[0].length);
        redraw();
      }
    } catch (e) {
      if (!e.connection) showMessage(message, e.message);
    }
    setTimeout(fetchRing, FETCH_MS);
  }

  async function fetchMarks() {
    if (paused || !visible) return;
    await api.whenUp();
    try {
      marks = (await api.get('/api/hub/applied')).marks;
      plotHost.dataset.marks = String(marks.length);
      for (const { plot } of plots) plot.redraw(false);
    } catch (_) { /* the readings' own message shows a server that went away */ }
    marksTimer = setTimeout(fetchMarks, MARKS_MS);
  }

  function resume() {
    if (fetching || paused || !visible) return;
    fetching = true;
    clearTimeout(marksTimer);
    fetchRing();
    fetchMarks();
  }

  function setPaused(value) {
    paused = value;
    pauseButton.textContent = paused ? 'Resume' : 'Pause';
    pauseButton.setAttribute('aria-pressed', String(paused));
    resume();
  }

  function downloadCsv() {
    const lines = [['t_ms', ...names].join(',')];
    for (let r = 0; r < data[0].length; r++) {
      lines.push([(data[0][r] * 1000).toFixed(1), ...names.map((name) => columns[name][r] ?? '')].join(','));
    }
    download('readings.csv', `${lines.join('\n')}\n`, 'text/csv');
  }

  return {
    show(first) {
      visible = true;
      if (first) setup();
      resume();
    },
    hide() {
      visible = false;
    },
  };
}
