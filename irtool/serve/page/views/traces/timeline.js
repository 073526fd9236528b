// One trace's timeline on a canvas: a lane per node and thread, each
// exchange a tick (a box once it is wide enough to show how long it took),
// coloured by kind, failures red and raised, each pixel column's failures
// shaded by how many fell in it. The wheel, +/- or W/S zooms, a drag, the
// arrow keys or A/D pan, 0 shows the whole trace; a drag with Shift held
// marks a range, Escape lets it go. What is drawn is folded into pixel
// columns first, so a million exchanges cost one pass.

import { h } from '../../dom.js';

const GUTTER = 150;  // the lane labels
const AXIS = 20;
const LANE = 24;
const PICK_PX = 5;
const SHORTEST_VIEW_US = 5;

// A pixel column's colour, the strongest of what falls in it: a failed call
// only where nothing else does, as failures have their own mark above.
const FAILED = 1, ACCESS = 2, OPEN = 3, IOCTL = 4;
const KIND_CODE = [ACCESS, OPEN, IOCTL];

// The columns GET /api/traces/<id>/columns answers: u32 count, then the
// columns one after the other.
export function parseColumns(bytes) {
  const buffer = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
  const count = new DataView(buffer).getUint32(0, true);
  const tAt = 4, durAt = tAt + 8 * count, laneAt = durAt + 4 * count, flagsAt = laneAt + 2 * count;
  if (buffer.byteLength !== flagsAt + count) {
    throw new Error(`the columns have ${buffer.byteLength} bytes where ${count} events take ${flagsAt + count}`);
  }
  // Float64Array wants its offset a multiple of 8: that column is copied.
  const t = new Float64Array(buffer.slice(tAt, durAt));
  const columns = {
    count,
    t,
    dur: new Float32Array(buffer, durAt, count),
    lane: new Uint16Array(buffer, laneAt, count),
    flags: new Uint8Array(buffer, flagsAt, count),
    sorted: true,
    longest: 0,
  };
  for (let i = 0; i < count; ++i) {
    if (i > 0 && t[i] < t[i - 1]) columns.sorted = false;
    if (columns.dur[i] > columns.longest) columns.longest = columns.dur[i];
  }
  return columns;
}

// The first index whose start is at or after `time` (columns sorted by start).
function firstAtOrAfter(t, time) {
  let lo = 0, hi = t.length;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (t[mid] < time) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

// A pixel column's failures shaded against the most any column of its lane
// holds: a single failure stays in sight, the densest is solid.
function failureShade(count, most) {
  return 0.2 + 0.8 * (count / most);
}

function timeText(us, step) {
  if (step >= 1e6) return `${(us / 1e6).toFixed(0)} s`;
  if (step >= 1e3) return `${(us / 1e3).toFixed(step >= 1e4 ? 0 : 1)} ms`;
  return `${(us / 1e3).toFixed(3)} ms`;
}

export class Timeline {
  // `lanes`: [{node, thread}], `onPick(i)`: an exchange clicked,
  // `onRange(from, to)`: a range marked (in µs), or null when let go.
  constructor(columns, lanes, onPick, onRange) {
    this.columns = columns;
    this.lanes = lanes;
    this.onPick = onPick;
    this.onRange = onRange;
    this.range = null;
    this.selected = -1;
    this.parting = -1;
    let start = Infinity, end = -Infinity;
    for (let i = 0; i < columns.count; ++i) {
      start = Math.min(start, columns.t[i]);
      end = Math.max(end, columns.t[i] + columns.dur[i]);
    }
    if (!columns.count) start = end = 0;
    this.start = start;
    this.end = Math.max(end, start + SHORTEST_VIEW_US);
    this.from = this.start;
    this.to = this.end;
    this.canvas = h('canvas', {
      class: 'trace-timeline', tabindex: '0',
      'aria-label': 'timeline: wheel, +/- or W/S zooms, drag, arrow keys or A/D pan, 0 shows the whole trace, '
        + 'Shift+drag marks a range, Escape lets it go',
    });
    this.element = h('div', { class: 'timeline-host' }, this.canvas);
    this.wire();
    new ResizeObserver(() => this.draw()).observe(this.element);
  }

  wire() {
    const canvas = this.canvas;
    canvas.addEventListener('wheel', (e) => {
      e.preventDefault();
      this.zoom(e.deltaY < 0 ? 1 / 1.3 : 1.3, this.timeAt(e.offsetX));
    }, { passive: false });
    canvas.addEventListener('keydown', (e) => {
      const span = this.to - this.from;
      const step = e.shiftKey ? span / 2 : span / 10;
      const actions = {
        '+': () => this.zoom(1 / 1.5), '=': () => this.zoom(1 / 1.5), '-': () => this.zoom(1.5),
        w: () => this.zoom(1 / 1.5), s: () => this.zoom(1.5),
        ArrowLeft: () => this.pan(-step), ArrowRight: () => this.pan(step), a: () => this.pan(-step), d: () => this.pan(step),
        0: () => this.show(this.start, this.end), Home: () => this.show(this.start, this.end),
        Escape: () => this.markRange(null),
      };
      if (e.ctrlKey || e.altKey || e.metaKey) return;
      const action = actions[e.key.length === 1 ? e.key.toLowerCase() : e.key];
      if (action) {
        e.preventDefault();
        action();
      }
    });
    let drag = null;
    canvas.addEventListener('pointerdown', (e) => {
      canvas.setPointerCapture(e.pointerId);
      drag = { x: e.offsetX, from: this.from, moved: false, marking: e.shiftKey };
    });
    canvas.addEventListener('pointermove', (e) => {
      if (!drag) return;
      const dx = e.offsetX - drag.x;
      if (Math.abs(dx) > 3) drag.moved = true;
      if (drag.moved && drag.marking) {
        const [a, b] = [this.timeAt(drag.x), this.timeAt(e.offsetX)].sort((x, y) => x - y);
        this.range = { from: Math.max(a, this.start), to: Math.min(b, this.end) };
        this.draw();
      } else if (drag.moved) {
        const span = this.to - this.from;
        this.show(drag.from - dx / this.plotWidth() * span, drag.from - dx / this.plotWidth() * span + span);
      }
    });
    canvas.addEventListener('pointerup', (e) => {
      if (drag && !drag.moved) {
        const i = this.pick(e.offsetX, e.offsetY);
        if (i >= 0) this.onPick(i);
      } else if (drag?.marking && this.range) {
        this.markRange(this.range);
      }
      drag = null;
    });
  }

  // The range marked, {from, to} in µs, or null for none.
  markRange(range) {
    if (!range && !this.range) return;
    this.range = range;
    this.draw();
    this.onRange?.(range);
  }

  plotWidth() {
    return Math.max(1, this.canvas.clientWidth - GUTTER);
  }

  timeAt(x) {
    return this.from + (x - GUTTER) / this.plotWidth() * (this.to - this.from);
  }

  // The window shown, kept within the trace and no shorter than a few µs.
  show(from, to) {
    const whole = this.end - this.start;
    let span = Math.min(Math.max(to - from, SHORTEST_VIEW_US), whole);
    from = Math.min(Math.max(from, this.start), this.end - span);
    this.from = from;
    this.to = from + span;
    this.draw();
  }

  zoom(factor, around = (this.from + this.to) / 2) {
    const span = (this.to - this.from) * factor;
    const share = (around - this.from) / (this.to - this.from);
    this.show(around - share * span, around - share * span + span);
  }

  pan(by) {
    this.show(this.from + by, this.to + by);
  }

  // The window moved so that exchange `i` is in it, near the middle if it was not.
  reveal(i) {
    const t = this.columns.t[i];
    if (t < this.from || t > this.to) {
      const span = this.to - this.from;
      this.show(t - span / 2, t + span / 2);
    }
  }

  select(i) {
    this.selected = i;
    if (i >= 0) this.reveal(i);
    this.draw();
  }

  markParting(i) {
    this.parting = i;
    this.draw();
  }

  // The exchanges that may be drawn in the window: a range of indexes.
  visibleRange() {
    const c = this.columns;
    if (!c.sorted) return [0, c.count];
    return [firstAtOrAfter(c.t, this.from - c.longest), firstAtOrAfter(c.t, this.to + 1e-9)];
  }

  // The exchange nearest the point in its lane, within a few pixels.
  pick(x, y) {
    const lane = Math.floor((y - AXIS) / LANE);
    if (x < GUTTER || lane < 0 || lane >= this.lanes.length) return -1;
    const c = this.columns;
    const perPx = (this.to - this.from) / this.plotWidth();
    const at = this.timeAt(x), slack = PICK_PX * perPx;
    let [lo, hi] = this.visibleRange();
    if (c.sorted) {
      lo = firstAtOrAfter(c.t, at - slack - c.longest);
      hi = firstAtOrAfter(c.t, at + slack + 1e-9);
    }
    let best = -1, bestDistance = Infinity;
    for (let i = lo; i < hi; ++i) {
      if (c.lane[i] !== lane) continue;
      const begin = c.t[i], end = c.t[i] + c.dur[i];
      const distance = at < begin ? begin - at : at > end ? at - end : 0;
      if (distance <= slack && distance < bestDistance) {
        best = i;
        bestDistance = distance;
      }
    }
    return best;
  }

  draw() {
    if (this.pending) return;
    this.pending = requestAnimationFrame(() => {
      this.pending = 0;
      this.paint();
    });
  }

  paint() {
    const canvas = this.canvas;
    const width = this.element.clientWidth;
    if (width === 0) return;
    const height = AXIS + LANE * this.lanes.length + 4;
    const ratio = window.devicePixelRatio || 1;
    if (canvas.width !== Math.round(width * ratio) || canvas.height !== Math.round(height * ratio)) {
      canvas.width = Math.round(width * ratio);
      canvas.height = Math.round(height * ratio);
      canvas.style.width = `${width}px`;
      canvas.style.height = `${height}px`;
    }
    const g = canvas.getContext('2d');
    g.setTransform(ratio, 0, 0, ratio, 0, 0);
    const style = getComputedStyle(canvas);
    const colour = (name) => style.getPropertyValue(name).trim();
    const colours = [null, colour('--kind-failed'), colour('--kind-access'), colour('--kind-open'), colour('--kind-ioctl')];
    g.clearRect(0, 0, width, height);

    const plot = width - GUTTER;
    const span = this.to - this.from;
    const perUs = plot / span;
    this.paintAxis(g, plot, height, perUs);
    g.font = '11.5px system-ui, sans-serif';
    g.textBaseline = 'middle';
    this.lanes.forEach((lane, n) => {
      const y = AXIS + n * LANE;
      if (n % 2 === 1) {
        g.fillStyle = 'rgba(0, 0, 0, 0.03)';
        g.fillRect(0, y, width, LANE);
      }
      g.fillStyle = colour('--ink') || '#1d2330';
      g.fillText(`${lane.node.replace('/dev/', '')} · ${lane.thread}`, 6, y + LANE / 2);
    });

    // Each lane's pixel columns, the strongest code of what falls in each.
    const c = this.columns;
    const columnsPerLane = Math.ceil(plot);
    const paint = new Uint8Array(columnsPerLane * this.lanes.length);
    const failed = new Uint32Array(columnsPerLane * this.lanes.length);
    const [lo, hi] = this.visibleRange();
    let drawn = 0;
    for (let i = lo; i < hi; ++i) {
      const begin = (c.t[i] - this.from) * perUs;
      const end = begin + c.dur[i] * perUs;
      if (end < 0 || begin >= plot) continue;
      const didFail = c.flags[i] & 1;
      const code = didFail ? FAILED : KIND_CODE[(c.flags[i] >> 1) & 3] || IOCTL;
      const row = c.lane[i] * columnsPerLane;
      const last = Math.min(columnsPerLane - 1, Math.floor(end));
      for (let x = Math.max(0, Math.floor(begin)); x <= last; ++x) {
        if (paint[row + x] < code) paint[row + x] = code;
        if (didFail) ++failed[row + x];
      }
      ++drawn;
    }
    for (let n = 0; n < this.lanes.length; ++n) {
      const y = AXIS + n * LANE;
      const row = n * columnsPerLane;
      for (let x = 0; x < columnsPerLane;) {
        const code = paint[row + x];
        let run = x + 1;
        while (run < columnsPerLane && paint[row + run] === code) ++run;
        if (code) {
          g.fillStyle = colours[code];
          g.fillRect(GUTTER + x, y + 7, run - x, LANE - 12);
        }
        x = run;
      }
      // Failures: a red mark above the lane's ticks, two pixels at least,
      // as dark as the column holds failures against the lane's most.
      let most = 0;
      for (let x = 0; x < columnsPerLane; ++x) most = Math.max(most, failed[row + x]);
      g.fillStyle = colours[FAILED];
      for (let x = 0; x < columnsPerLane; ++x) {
        const count = failed[row + x];
        if (!count) continue;
        let run = x + 1;
        while (run < columnsPerLane && failed[row + run] === count) ++run;
        g.globalAlpha = failureShade(count, most);
        g.fillRect(GUTTER + x, y + 1, Math.max(run - x, 2), 5);
        x = run - 1;
      }
      g.globalAlpha = 1;
    }
    this.paintRange(g, height, perUs);
    // Where two traces part stays in sight over the selection.
    this.paintMark(g, this.selected, colour('--accent') || '#2456c7', height, perUs, false);
    this.paintMark(g, this.parting, colour('--parting') || '#c11574', height, perUs, true);
    g.strokeStyle = colour('--line') || '#d6dae1';
    g.beginPath();
    g.moveTo(GUTTER - 0.5, 0);
    g.lineTo(GUTTER - 0.5, height);
    g.stroke();

    canvas.dataset.gutter = String(GUTTER);
    canvas.dataset.axisPx = String(AXIS);
    canvas.dataset.lanePx = String(LANE);
    canvas.dataset.from = String(this.from);
    canvas.dataset.to = String(this.to);
    canvas.dataset.drawn = String(drawn);
    canvas.dataset.range = this.range ? `${this.range.from},${this.range.to}` : '';
    canvas.dataset.paints = String(Number(canvas.dataset.paints || 0) + 1);
    this.onPaint?.();
  }

  paintAxis(g, plot, height, perUs) {
    const span = this.to - this.from;
    const rough = span / Math.max(1, plot / 90);
    const power = 10 ** Math.floor(Math.log10(rough));
    const step = [1, 2, 5, 10].map((m) => m * power).find((s) => s >= rough);
    g.font = '10.5px system-ui, sans-serif';
    g.textBaseline = 'middle';
    g.fillStyle = '#667085';
    g.strokeStyle = 'rgba(0, 0, 0, 0.07)';
    for (let t = Math.ceil(this.from / step) * step; t <= this.to; t += step) {
      const x = GUTTER + (t - this.from) * perUs;
      g.beginPath();
      g.moveTo(Math.round(x) + 0.5, AXIS - 4);
      g.lineTo(Math.round(x) + 0.5, height);
      g.stroke();
      g.fillText(timeText(t, step), x + 3, AXIS / 2);
    }
  }

  paintRange(g, height, perUs) {
    if (!this.range) return;
    const from = Math.max(GUTTER, GUTTER + (this.range.from - this.from) * perUs);
    const to = Math.min(GUTTER + this.plotWidth(), GUTTER + (this.range.to - this.from) * perUs);
    if (to <= from) return;
    g.save();
    g.fillStyle = 'rgba(36, 86, 199, 0.12)';
    g.fillRect(from, 0, to - from, height);
    g.strokeStyle = 'rgba(36, 86, 199, 0.7)';
    g.strokeRect(Math.round(from) + 0.5, 0.5, Math.round(to - from), height - 1);
    g.restore();
  }

  paintMark(g, i, colour, height, perUs, dashed) {
    if (i < 0 || i >= this.columns.count) return;
    const c = this.columns;
    const x = GUTTER + (c.t[i] - this.from) * perUs;
    if (x < GUTTER || x > GUTTER + this.plotWidth()) return;
    const y = AXIS + c.lane[i] * LANE;
    g.save();
    g.strokeStyle = colour;
    g.lineWidth = dashed ? 1.5 : 1;
    if (dashed) g.setLineDash([4, 3]);
    g.beginPath();
    g.moveTo(Math.round(x) + 0.5, AXIS);
    g.lineTo(Math.round(x) + 0.5, height);
    g.stroke();
    g.setLineDash([]);
    g.lineWidth = 2;
    g.strokeRect(x - 3, y + 2, Math.max(6, c.dur[i] * perUs + 6), LANE - 4);
    if (dashed) {
      g.fillStyle = colour;
      g.font = '600 10.5px system-ui, sans-serif';
      g.fillText('parts here', x + 5, AXIS + 2);
    }
    g.restore();
  }
}
