// Live readings: the hub's LED analytics and state information, polled and
// plotted over time, with a mark where each apply ended.

import uPlot from '/app/vendor/uPlot.esm.js';
import { h, clear, download, showMessage } from '../dom.js';

const POLL_MS = 200;
const MAX_SAMPLES = 60000;
const WINDOWS = [['10', '10 s'], ['60', '1 min'], ['300', '5 min'], ['all', 'all']];

// Neighbours in the list get far-apart hues (the golden angle).
// As tall as the window leaves room for, within reason.
function plotHeight() {
  return Math.max(300, Math.min(window.innerHeight - 250, 680));
}

function colour(i) {
  return `hsl(${Math.round(i * 137.5 + 210) % 360} 70% ${i % 2 ? 36 : 46}%)`;
}

// The state information's times run to millions, the LED readings to a few
// thousand: the times get a scale and an axis of their own, on the right.
function scaleOf(name) {
  return /Time$/.test(name) ? 'time' : 'y';
}

// Vertical lines at the apply marks, drawn under the series.
function marksPlugin(getMarks) {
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
          ctx.fillText(`applied ${mark.name}`, x + 4 * devicePixelRatio, top + 12 * devicePixelRatio);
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
  const seriesList = h('div', { class: 'series-list', role: 'group', 'aria-label': 'readings shown' });
  const plotHost = h('div', { class: 'plot-host', id: 'live-plot' });

  let names = [];
  let data = [[]];
  let marks = [];
  let plot = null;
  let paused = false;
  let visible = false;
  let polling = false;
  let samples = 0;

  clear(section,
    h('h2', {}, 'Live readings'),
    h('div', { class: 'toolbar' }, pauseButton, h('label', {}, 'window ', windowPicker),
      h('button', { id: 'live-csv', onclick: () => downloadCsv() }, 'Download CSV'), sampleCount),
    message,
    h('div', { class: 'live-columns' }, plotHost, seriesList));

  function setup() {
    names = store.tables.readings;
    data = [[], ...names.map(() => [])];
    const series = [{ label: 't (s)', value: (u, v) => (v === null || v === undefined ? '' : v.toFixed(1)) },
      ...names.map((name, i) => ({ label: name, scale: scaleOf(name), stroke: colour(i), width: 1.5, spanGaps: false }))];
    plot = new uPlot({
      width: Math.max(plotHost.clientWidth - 12, 400),
      height: plotHeight(),
      scales: { x: { time: false } },
      axes: [{ label: 'seconds since the server started' }, { scale: 'y', label: 'readings' },
        { scale: 'time', side: 1, label: 'times', grid: { show: false } }],
      legend: { show: false },
      cursor: { drag: { x: false, y: false } },
      series,
      plugins: [marksPlugin(() => marks)],
    }, data, plotHost);
    clear(seriesList, names.map((name, i) => h('label', { class: 'series-toggle' },
      h('input', { type: 'checkbox', checked: true, dataset: { series: name }, onchange: (e) => plot.setSeries(i + 1, { show: e.target.checked }) }),
      h('span', { class: 'swatch', style: `background: ${colour(i)}` }), name,
      h('span', { class: 'series-value num', dataset: { value: name } }))));
    const fit = () => plot.setSize({ width: Math.max(plotHost.clientWidth - 12, 400), height: plotHeight() });
    new ResizeObserver(fit).observe(plotHost);
    window.addEventListener('resize', fit);
  }

  function redraw() {
    if (!plot) return;
    plot.setData(data, false);
    const times = data[0];
    const last = times.length ? times[times.length - 1] : 0;
    const span = windowPicker.value === 'all' ? null : Number(windowPicker.value);
    const min = span === null ? (times.length ? times[0] : 0) : Math.max(0, last - span);
    plot.setScale('x', { min, max: Math.max(last, min + 1) });
  }

  function showLatest(values) {
    for (const element of seriesList.querySelectorAll('[data-value]')) {
      const value = values?.[element.dataset.value];
      element.textContent = value === undefined ? '' : String(value);
    }
  }

  async function poll() {
    if (paused || !visible) {
      polling = false;
      return;
    }
    await api.whenUp();
    try {
      const sample = await api.get('/api/hub/readings');
      data[0].push(sample.t_ms / 1000);
      names.forEach((name, i) => data[i + 1].push(sample.failure ? null : (sample.values?.[name] ?? null)));
      if (data[0].length > MAX_SAMPLES) for (const column of data) column.shift();
      samples++;
      sampleCount.textContent = `${samples} samples`;
      plotHost.dataset.samples = String(samples);
      showMessage(message, sample.failure ? `reading failed: ${sample.failure}` : null);
      showLatest(sample.failure ? null : sample.values);
      redraw();
    } catch (e) {
      if (!e.connection) showMessage(message, e.message);
    }
    setTimeout(poll, POLL_MS);
  }

  async function pollMarks() {
    await api.whenUp();
    try {
      marks = (await api.get('/api/hub/applied')).marks;
      plotHost.dataset.marks = String(marks.length);
      plot?.redraw(false);
    } catch (_) { /* the readings' own message shows a server that went away */ }
    if (!paused && visible) setTimeout(pollMarks, 1000);
  }

  function setPaused(value) {
    paused = value;
    pauseButton.textContent = paused ? 'Resume' : 'Pause';
    pauseButton.setAttribute('aria-pressed', String(paused));
    if (!paused && visible && !polling) start();
  }

  function start() {
    polling = true;
    poll();
    pollMarks();
  }

  function downloadCsv() {
    const lines = [['t_ms', ...names].join(',')];
    for (let r = 0; r < data[0].length; r++) {
      lines.push([(data[0][r] * 1000).toFixed(1), ...names.map((_, i) => data[i + 1][r] ?? '')].join(','));
    }
    download('readings.csv', `${lines.join('\n')}\n`, 'text/csv');
  }

  return {
    // Polls while shown only: a slow hub then answers the engineer first.
    show(first) {
      visible = true;
      if (first) setup();
      if (!paused && !polling) start();
    },
    hide() {
      visible = false;
    },
  };
}
