// What the workbench costs: API calls per second for decode, encode and one
// live reading, side by side from one run, and the reading again while 200
// slow callers hold connections open; the page's time from navigation to
// the block map drawn and the editor filled; and, with the golden trace
// and with a million exchanges, serve's start (which indexes them) and the
// page's time from navigation to the trace drawn; serve's memory with a
// trace of 650 MB: its own (the index and the rest) beside the trace's pages
// it maps, which are the kernel's to keep or drop, and its peak; and the
// growth of its resident peak with an upload of 100 MiB.
const fs = require('fs');
const net = require('net');
const os = require('os');
const path = require('path');
const { chromium } = require('playwright-core');
const { Workbench, chromiumPath, chromiumArgs } = require('./serve_process');
const { writeLongTrace } = require('./long_trace');

const GOLDEN_V2 = path.resolve(__dirname, '../../../../tests/trace/golden/scenario-v2-x86_64.jsonl');
const LONG_EVENTS = 1000000;
// The golden trace's lines average 318 bytes: 650 MB.
const MAPPED_EVENTS = 2044000;

const SECONDS_EACH = 1;
const PAGE_LOADS = 5;
const SLOW_CALLERS = 200;
const UPLOAD_BYTES = 100 << 20;

// Ceilings of the waits here, none of them a figure: ten times and more what
// each takes on two busy cores (medians there: 0.7 s, 11 s, 1.6 s). The
// page's load to body[data-ready]; serve's start with a million exchanges,
// which it indexes first; and the page's open of them to the first paint of
// the timeline and list.
const READY_MS = 30000;
const LONG_START_MS = 150000;
const LONG_PAINT_MS = 60000;

async function callsPerSecond(call) {
  for (let i = 0; i < 10; i++) await call();
  const latencies = [];
  const end = performance.now() + SECONDS_EACH * 1000;
  const started = performance.now();
  while (performance.now() < end) {
    const t = performance.now();
    await call();
    latencies.push(performance.now() - t);
  }
  const elapsed = (performance.now() - started) / 1000;
  latencies.sort((a, b) => a - b);
  return { rate: latencies.length / elapsed, median: latencies[Math.floor(latencies.length / 2)], calls: latencies.length };
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

async function main() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'ambrix-ir-serve-bench-'));
  const workbench = await new Workbench('kovish', dir).start();
  const failures = [];
  try {
    const tuning = { format: 'ambrix-ir-tuning', formatVersion: 1, tuningVersion: 7, hub: 'kovish', mSwipeCount: 4, mTopRight: { mAmbientOffsetHP: 288 } };
    const upload = async (name, text) => (await (await workbench.api('/api/files', {
      method: 'POST', body: JSON.stringify({ name, base64: Buffer.from(text).toString('base64') }),
    })).json()).name;
    const tuningName = await upload('bench.json', JSON.stringify(tuning));
    const block = workbench.run(['encode', '-', '--hex', '-o', '-'], { input: JSON.stringify(tuning) });
    if (block.status !== 0) throw new Error(`encode at the command line failed: ${block.stderr}`);
    const blockName = await upload('bench.hex', block.stdout);

    // The calls measured keep their connection open, as the page's do.
    const kept = { Connection: 'keep-alive' };
    const run = (args) => async () => {
      const answer = await (await workbench.api('/api/run', { method: 'POST', body: JSON.stringify({ args }), headers: kept })).json();
      if (answer.exitStatus !== 0) throw new Error(`${args.join(' ')}: ${answer.stderr || answer.error}`);
    };
    const reading = async () => {
      const answer = await (await workbench.api('/api/hub/readings', { headers: kept })).json();
      if (answer.failure || !answer.values) throw new Error(`reading: ${answer.failure || JSON.stringify(answer)}`);
    };
    const measured = [
      ['decode --json', await callsPerSecond(run(['decode', blockName, '--json']))],
      ['encode --hex -o -', await callsPerSecond(run(['encode', tuningName, '--hex', '-o', '-']))],
      ['live reading', await callsPerSecond(reading)],
      [`live reading, ${SLOW_CALLERS} slow callers`, await amongSlowCallers(workbench, () => callsPerSecond(reading))],
    ];
    console.log('API call                        calls/s   median ms   calls');
    for (const [name, m] of measured) {
      console.log(`${name.padEnd(30)} ${m.rate.toFixed(0).padStart(8)} ${m.median.toFixed(2).padStart(11)} ${String(m.calls).padStart(7)}`);
      if (!(m.rate > 0 && m.rate < 1e6)) failures.push(`${name}: ${m.rate} calls/s is not a plausible figure`);
    }

    const browser = await chromium.launch({ executablePath: chromiumPath(), args: chromiumArgs, headless: true });
    const ready = [];
    try {
      for (let i = 0; i < PAGE_LOADS; i++) {
        const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
        await page.goto(workbench.url, { timeout: READY_MS });
        await page.waitForSelector('body[data-ready]', { timeout: READY_MS });
        ready.push(await page.evaluate(() => performance.getEntriesByName('ambrix-ready')[0].startTime));
        await page.close();
      }
    } finally {
      await browser.close();
    }
    console.log(`page ready (navigation start to map drawn and editor filled), ${PAGE_LOADS} loads: ` +
      `median ${median(ready).toFixed(0)} ms, best ${Math.min(...ready).toFixed(0)} ms, worst ${Math.max(...ready).toFixed(0)} ms`);
    for (const ms of ready) if (!(ms > 0 && ms < 10000)) failures.push(`page ready after ${ms} ms`);
  } finally {
    await workbench.stop();
  }
  try {
    await uploadFigure(dir, failures);
    await traceFigures(dir, failures);
    await mappedFigure(dir, failures);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
  if (failures.length) {
    console.error(failures.join('\n'));
    process.exit(1);
  }
}

// Resident KiB of a process: its own memory, the files it maps, and the
// peak of both together so far.
function residentKib(pid) {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(status)[1]);
  return { own: field('RssAnon'), mapped: field('RssFile'), peak: field('VmHWM') };
}

// `measure` run while `SLOW_CALLERS` connections each send a byte of their
// headers every quarter second, as a slow or hostile caller would; the
// server ends each at its header deadline, some seconds on.
async function amongSlowCallers(workbench, measure) {
  const head = `GET /api/session HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ${'a'.repeat(1000)}`;
  const sockets = await Promise.all(Array.from({ length: SLOW_CALLERS }, () => new Promise((resolve, reject) => {
    const socket = net.connect(workbench.port, '127.0.0.1', () => resolve(socket));
    socket.on('error', reject);
  })));
  for (const socket of sockets) socket.on('error', () => {});
  let at = 0;
  const timer = setInterval(() => {
    for (const socket of sockets) socket.write(head[at % head.length]);
    at += 1;
  }, 250);
  try {
    return await measure();
  } finally {
    clearInterval(timer);
    for (const socket of sockets) socket.destroy();
  }
}

// A trace of 100 MiB uploaded as the page uploads one, in base64 in JSON:
// how much serve's resident peak grows, against the file.
async function uploadFigure(dir, failures) {
  const trace = path.join(dir, 'upload.jsonl');
  writeLongTrace(GOLDEN_V2, trace, Math.ceil(UPLOAD_BYTES / 300));
  const data = fs.readFileSync(trace).subarray(0, UPLOAD_BYTES);
  fs.rmSync(trace);
  const workbench = await new Workbench('kovish', path.join(dir, 'upload')).start();
  try {
    const before = residentKib(workbench.child.pid).peak;
    const started = performance.now();
    const answer = await (await workbench.api('/api/files', {
      method: 'POST', body: JSON.stringify({ name: 'upload.jsonl', base64: data.toString('base64') }),
    })).json();
    const ms = performance.now() - started;
    const grown = (residentKib(workbench.child.pid).peak - before) * 1024;
    console.log(`an upload of ${(data.length / 1048576).toFixed(0)} MiB: ${ms.toFixed(0)} ms; serve's resident peak ` +
      `grew by ${(grown / 1048576).toFixed(1)} MiB (${(grown / data.length).toFixed(2)}x the file)`);
    if (answer.kind !== 'trace') failures.push(`the upload of ${data.length} bytes: ${JSON.stringify(answer).slice(0, 200)}`);
    if (!(grown > 0 && grown < 10 * data.length)) failures.push(`the upload grew serve's peak by ${grown} bytes`);
  } finally {
    await workbench.stop();
  }
}

// Serve started with a trace of 650 MB, which it indexes before it prints
// its address: its memory then, against the trace's size.
async function mappedFigure(dir, failures) {
  const trace = path.join(dir, 'mapped.jsonl');
  writeLongTrace(GOLDEN_V2, trace, MAPPED_EVENTS);
  const size = fs.statSync(trace).size;
  const workbench = new Workbench('kovish', path.join(dir, 'mapped'));
  try {
    const started = performance.now();
    await workbench.start(['--trace', trace], { within: LONG_START_MS });
    const serving = performance.now() - started;
    const kib = residentKib(workbench.child.pid);
    const mib = (k) => (k / 1024).toFixed(1);
    console.log(`serve with a trace of ${(size / 1e6).toFixed(0)} MB (${MAPPED_EVENTS} events): start ${serving.toFixed(0)} ms; ` +
      `its own memory ${mib(kib.own)} MiB (the index ${mib(MAPPED_EVENTS * 24 / 1024)} MiB of it), ` +
      `the trace's pages mapped ${mib(kib.mapped)} MiB, its resident peak ${mib(kib.peak)} MiB`);
    // Text held in memory would be its size again; the index is 24 bytes an event.
    if (kib.own * 1024 > size / 10) failures.push(`serve holds ${mib(kib.own)} MiB of its own for a trace of ${size} bytes`);
  } finally {
    await workbench.stop();
    fs.rmSync(trace, { force: true });
  }
}

// Serve started with `trace`, then the page loaded and the trace opened in
// it: navigation start to the trace's timeline and list drawn.
async function traceFigure(dir, name, trace, browser) {
  const workbench = new Workbench('kovish', path.join(dir, name));
  const started = performance.now();
  await workbench.start(['--trace', trace], { within: LONG_START_MS });
  const serving = performance.now() - started;
  try {
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    page.setDefaultTimeout(READY_MS);
    await page.goto(workbench.url);
    await page.waitForSelector('body[data-ready]');
    await page.keyboard.press('Alt+6');
    // Waits until the view lists the trace: Open before that opens nothing.
    await page.selectOption('#trace-file', path.basename(trace));
    await page.click('#trace-open');
    await page.waitForSelector('.trace-panes[data-first-paint-ms]', { timeout: LONG_PAINT_MS });
    const drawn = await page.evaluate(() => performance.now());
    const events = await page.locator('.trace-pane').getAttribute('data-events');
    await page.close();
    return { serving, drawn, events: Number(events) };
  } finally {
    await workbench.stop();
  }
}

async function traceFigures(dir, failures) {
  const long = path.join(dir, `long-${LONG_EVENTS}.jsonl`);
  writeLongTrace(GOLDEN_V2, long, LONG_EVENTS);
  const browser = await chromium.launch({ executablePath: chromiumPath(), args: chromiumArgs, headless: true });
  try {
    console.log('trace               events   serve start ms   page: navigation to trace drawn, ms');
    for (const [name, file, want] of [['golden', GOLDEN_V2, 60], ['a million', long, LONG_EVENTS]]) {
      const figure = await traceFigure(dir, name.replace(' ', '-'), file, browser);
      console.log(`${name.padEnd(18)} ${String(figure.events).padStart(8)} ${figure.serving.toFixed(0).padStart(16)} ` +
        `${figure.drawn.toFixed(0).padStart(12)}`);
      if (figure.events !== want) failures.push(`${name}: ${figure.events} events shown, ${want} in the trace`);
      if (!(figure.drawn > 0 && figure.drawn < 60000)) failures.push(`${name}: drawn after ${figure.drawn} ms`);
    }
  } finally {
    await browser.close();
    fs.rmSync(long, { force: true });
  }
}

main().catch((e) => {
  console.error(e.stack || e.message);
  process.exit(1);
});
