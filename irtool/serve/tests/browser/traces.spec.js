// The traces view: a trace uploaded and opened shows each exchange as
// `trace show` does; a million exchanges open, scroll and zoom; two traces
// compared are marked where `trace diff` says they part.
const fs = require('fs');
const path = require('path');
const { test, expect } = require('./fixtures');
const { Workbench } = require('./serve_process');
const { writeLongTrace } = require('./long_trace');

const GOLDEN_V2 = path.resolve(__dirname, '../../../../tests/trace/golden/scenario-v2-x86_64.jsonl');
const LONG_EVENTS = 1000000;
// A million exchanges on two busy cores (see playwright.config.js; ten
// runs): written in a median of 2.6 s; indexed by serve before it prints its
// address in 10.4 s (the worst seen 11.4 s); opened in the page to the first
// paint in 0.35 s (0.5 s). Their ceilings: 150 s for serve's start, 30 s for
// the first paint; the test's, 240 s, is 15 times its median of 16 s and
// more than it takes to fail at either ceiling.
const LONG_START_MS = 150000;
const LONG_PAINT_MS = 30000;
const LONG_TEST_MS = 240000;

// The lines `trace show` gives exchange `seq`: its own line and those
// under it, up to the next exchange's.
function shownLines(text, seq) {
  const lines = text.split('\n');
  const at = lines.findIndex((line) => line.startsWith(`#${seq}  `));
  let end = at + 1;
  while (end < lines.length && lines[end] !== '' && !lines[end].startsWith('#')) ++end;
  return `${lines.slice(at, end).join('\n')}\n`;
}

async function uploadTrace(page, file, name = path.basename(file)) {
  await page.locator('#trace-upload').setInputFiles({ name, mimeType: 'application/x-ndjson', buffer: fs.readFileSync(file) });
}

async function openView(page) {
  await page.keyboard.press('Alt+6');
  await expect(page.locator('#trace-open')).toBeVisible();
}

// Where exchange `i` is drawn on a pane's timeline: its start and lane from
// the server, placed in the window the canvas says it shows, once it drew
// itself (on the frame after the pane was put in the page).
async function timelinePoint(workbench, pane, i) {
  await expect(pane.locator('canvas'), 'the timeline drawn').toHaveAttribute('data-lane-px', /\d/);
  const id = await pane.getAttribute('data-trace-id');
  const [row] = (await (await workbench.api(`/api/traces/${id}/events?from=${i}&count=1`)).json()).rows;
  const opened = await (await workbench.api('/api/traces/open', {
    method: 'POST', body: JSON.stringify({ file: await pane.getAttribute('data-trace') }),
  })).json();
  const lane = opened.lanes.findIndex((l) => l.node === row.node && l.thread === row.thread);
  return pane.locator('canvas').evaluate((canvas, { t, lane }) => {
    const d = canvas.dataset;
    const width = canvas.getBoundingClientRect().width;
    const gutter = Number(d.gutter);
    return {
      x: gutter + (t - Number(d.from)) / (Number(d.to) - Number(d.from)) * (width - gutter),
      y: Number(d.axisPx) + (lane + 0.5) * Number(d.lanePx),
    };
  }, { t: row.t_us, lane });
}

test('a trace uploaded opens with its 60 exchanges, each shown as trace show shows it', async ({ bench: page, workbench }) => {
  await openView(page);
  await uploadTrace(page, GOLDEN_V2);
  const pane = page.locator('.trace-pane');
  await expect(pane).toHaveAttribute('data-events', '60');
  await expect(pane.locator('.trace-list')).toHaveAttribute('aria-rowcount', '61');
  await expect(pane.locator('.trace-row[data-i="0"]')).toContainText('access');

  const show = workbench.run(['trace', 'show', GOLDEN_V2]);
  expect(show.status, show.stderr).toBe(0);
  const cli = String(show.stdout);
  // A block write: its line and the member it changed, decoded.
  await pane.locator('.trace-row[data-i="11"]').click();
  await expect(pane.locator('.trace-detail')).toHaveAttribute('data-shown', '11');
  expect(await pane.locator('.trace-detail pre.trace-shown').textContent()).toBe(shownLines(cli, 12));
  const changed = pane.locator('.trace-members[data-part=changed] tr[data-member="ir_disable_flags"] td');
  await expect(changed).toHaveText(['ir_disable_flags', '0', '1']);
  await expect(pane.locator('.trace-row[data-i="11"]')).toHaveClass(/selected/);

  // The keyboard moves on through the list; a frame's reply shows decoded.
  await pane.locator('.trace-scroller').press('End');
  await expect(pane.locator('.trace-detail')).toHaveAttribute('data-shown', '59');
  expect(await pane.locator('.trace-detail pre.trace-shown').textContent()).toBe(shownLines(cli, 60));
  const reply = await workbench.api('/api/traces/1/events/29').then((r) => r.json());
  await pane.locator('.trace-scroller').press('Home');
  await pane.locator('.trace-scroller').evaluate((list) => { list.scrollTop = 25 * 22; });
  await pane.locator('.trace-row[data-i="29"]').click();
  for (const [field, value] of Object.entries(reply.json.reply)) {
    await expect(pane.locator(`.trace-members[data-part=reply] tr[data-member="${field}"] td`).nth(1)).toHaveText(String(value));
  }

  // An exchange clicked on the timeline is the one selected in the list.
  const point = await timelinePoint(workbench, pane, 7);
  await pane.locator('canvas').click({ position: point });
  await expect(pane).toHaveAttribute('data-selected', '7');
  await expect(pane.locator('.trace-row[data-i="7"]')).toHaveClass(/selected/);
  await expect(pane.locator('.trace-detail')).toHaveAttribute('data-shown', '7');
  expect(await pane.locator('.trace-detail pre.trace-shown').textContent()).toBe(shownLines(cli, 8));
});

// The view's lists of traces come from the server after the view is shown;
// Open and Compare wait for them, or a click that came first would find
// nothing picked and do nothing. The list is held here until the buttons
// were seen disabled.
test('Open and Compare wait for the list of the session\'s traces', async ({ bench: page }) => {
  let release;
  const held = new Promise((resolve) => { release = resolve; });
  await page.route('**/api/session', async (route) => { await held; await route.continue(); });
  await page.keyboard.press('Alt+6');
  await expect(page.locator('#trace-open')).toBeDisabled();
  await expect(page.locator('#trace-compare')).toBeDisabled();
  release();
  await page.click('#trace-open');
  await expect(page.locator('.trace-pane')).toHaveAttribute('data-events', /[1-9]/);
});

// Made once per run beside the tests' other output (in 2.6 s on two busy cores).
function longTrace(testInfo) {
  const file = path.join(testInfo.project.outputDir, `long-${LONG_EVENTS}.jsonl`);
  if (!fs.existsSync(file)) {
    fs.mkdirSync(path.dirname(file), { recursive: true });
    const started = Date.now();
    const partial = `${file}.${process.pid}`;
    writeLongTrace(GOLDEN_V2, partial, LONG_EVENTS);
    fs.renameSync(partial, file);
    console.log(`made ${LONG_EVENTS} exchanges (${fs.statSync(file).size} bytes) in ${Date.now() - started} ms`);
  }
  return file;
}

const longTest = test.extend({
  workbench: async ({ hub }, use, testInfo) => {
    const workbench = new Workbench(hub, testInfo.outputPath('bench'));
    const trace = await test.step('a million exchanges written', () => longTrace(testInfo));
    await test.step('ambrix-ir serve indexes a million exchanges and starts',
      () => workbench.start(['--trace', trace], { within: LONG_START_MS }));
    await use(workbench);
    await test.step('ambrix-ir serve ends on SIGTERM', () => workbench.stop());
  },
});

longTest.describe(() => {
  longTest.skip(({ hub }) => hub !== 'kovish', 'the trace is the same on either hub');
  // Unoptimised under the sanitizers, the server indexes a million
  // exchanges in minutes; the optimised build runs this, the sanitized one
  // every other trace test.
  longTest.skip(() => Boolean(process.env.AMBRIX_IR_SANITIZED), 'a sanitized server is too slow for a million exchanges');
  longTest.setTimeout(LONG_TEST_MS);

longTest('a million exchanges open, scroll to the end and back, and the timeline zooms', async ({ bench: page }) => {
  await openView(page);
  await page.selectOption('#trace-file', `long-${LONG_EVENTS}.jsonl`);
  const started = Date.now();
  await page.click('#trace-open');
  const pane = page.locator('.trace-pane');
  await expect(page.locator('.trace-panes')).toHaveAttribute('data-first-paint-ms', /\d+/, { timeout: LONG_PAINT_MS });
  const firstPaint = Date.now() - started;
  const pageSays = await page.locator('.trace-panes').getAttribute('data-first-paint-ms');
  console.log(`${LONG_EVENTS} exchanges: first paint ${firstPaint} ms from the click (the page says ${pageSays} ms)`);
  await expect(pane).toHaveAttribute('data-events', String(LONG_EVENTS));

  const list = pane.locator('.trace-scroller');
  const rendered = await list.locator('.trace-row').count();
  expect(rendered, 'only the rows in sight are in the page').toBeLessThan(60);
  await list.press('End');
  await expect(pane.locator(`.trace-row[data-i="${LONG_EVENTS - 1}"]`)).toHaveClass(/selected/);
  await expect(pane.locator(`.trace-row[data-i="${LONG_EVENTS - 1}"]`)).not.toHaveClass(/loading/);
  await expect(pane.locator(`.trace-row[data-i="${LONG_EVENTS - 1}"]`)).toContainText(`#${LONG_EVENTS}`);
  await expect(pane.locator('.trace-detail')).toHaveAttribute('data-shown', String(LONG_EVENTS - 1));
  // Scrolled by hand to the middle, the rows there come.
  await list.evaluate((element) => { element.scrollTop = element.scrollHeight / 2; });
  await expect(list.locator('.trace-row:not(.loading)').first()).toBeVisible();
  await list.press('Home');
  await expect(pane.locator('.trace-row[data-i="0"]')).toHaveClass(/selected/);
  expect(await list.locator('.trace-row').count()).toBeLessThan(60);

  const canvas = pane.locator('canvas');
  const span = async () => canvas.evaluate((c) => Number(c.dataset.to) - Number(c.dataset.from));
  const whole = await span();
  await canvas.press('+');
  await canvas.press('+');
  await expect.poll(span).toBeLessThan(whole / 2);
  const box = await canvas.boundingBox();
  await page.mouse.move(box.x + box.width * 0.6, box.y + 30);
  const before = await span();
  await page.mouse.wheel(0, -400);
  await expect.poll(span).toBeLessThan(before);
  await canvas.press('ArrowRight');
  await expect.poll(() => canvas.evaluate((c) => Number(c.dataset.from))).toBeGreaterThan(0);
  await canvas.press('0');
  await expect.poll(span).toBe(whole);
});
});

test('two traces compared: trace diff\'s answer, and where they part marked in both', async ({ bench: page, workbench }, testInfo) => {
  // Exchange #20, a block write, with one byte of its block other than recorded.
  const lines = fs.readFileSync(GOLDEN_V2, 'utf8').split('\n');
  const at = lines.findIndex((line) => line.startsWith('{"seq":20,'));
  lines[at] = lines[at].replace('"in":"00070100000001000000000000c2', '"in":"00070100000001000000000000c3');
  const other = testInfo.outputPath('scenario-changed.jsonl');
  fs.writeFileSync(other, lines.join('\n'));

  await openView(page);
  await uploadTrace(page, GOLDEN_V2);
  await expect(page.locator('.trace-pane')).toHaveAttribute('data-events', '60');
  await uploadTrace(page, other);
  await expect(page.locator('.trace-pane')).toHaveAttribute('data-trace', 'scenario-changed.jsonl');
  await page.selectOption('#trace-file', 'scenario-v2-x86_64.jsonl');
  await page.selectOption('#trace-other', 'scenario-changed.jsonl');
  await page.click('#trace-compare');

  const cli = workbench.run(['trace', 'diff', GOLDEN_V2, other]);
  expect(cli.status).toBe(1);
  await expect(page.locator('#trace-diff')).toHaveAttribute('data-exit-status', '1');
  expect(await page.locator('#trace-diff pre').textContent()).toBe(String(cli.stdout));
  const panes = page.locator('.trace-pane');
  await expect(panes).toHaveCount(2);
  for (const pane of [panes.nth(0), panes.nth(1)]) {
    await expect(pane).toHaveAttribute('data-parting', '19');
    await expect(pane.locator('.trace-row[data-i="19"]')).toHaveClass(/parting/);
    await expect(pane.locator('.trace-detail')).toHaveAttribute('data-shown', '19');
    // The timeline's mark: the parting colour down the column where #20 starts.
    // The timeline draws the mark on the next frame after the parting is known.
    const point = await timelinePoint(workbench, pane, 19);
    const marked = () => pane.locator('canvas').evaluate((canvas, x) => {
      const ratio = canvas.width / canvas.getBoundingClientRect().width;
      const pixels = canvas.getContext('2d').getImageData(Math.round(x * ratio), 0, 1, canvas.height).data;
      let count = 0;
      for (let i = 0; i < pixels.length; i += 4) {
        if (pixels[i] > 150 && pixels[i + 1] < 80 && pixels[i + 2] > 80 && pixels[i + 2] < 160) ++count;
      }
      return count;
    }, point.x);
    await expect.poll(marked, 'the parting mark on the timeline').toBeGreaterThan(5);
  }
  // Another exchange picked, the way back to the parting.
  await panes.nth(0).locator('.trace-scroller').press('Home');
  await expect(panes.nth(0)).toHaveAttribute('data-selected', '0');
  await page.click('#trace-go-parting');
  await expect(panes.nth(0)).toHaveAttribute('data-selected', '19');
});

test('a file that does not read as a trace is refused in the reader\'s words; what is not there is not found', async ({ workbench }) => {
  const lines = fs.readFileSync(GOLDEN_V2, 'utf8').split('\n');
  lines[3] = lines[3].replace('"seq":3,', '"seq":9,');
  const upload = await workbench.api('/api/files', {
    method: 'POST', body: JSON.stringify({ name: 'renumbered.jsonl', base64: Buffer.from(lines.join('\n')).toString('base64') }),
  });
  expect(upload.status).toBe(200);
  const open = (file) => workbench.api('/api/traces/open', { method: 'POST', body: JSON.stringify({ file }) });
  const refused = await open('renumbered.jsonl');
  expect(refused.status).toBe(400);
  expect(await refused.json()).toEqual({
    error: 'renumbered.jsonl: line 4: sequence number 9 where 3 was due', exitStatus: 2,
  });
  const { id, events } = await (await open('scenario-x86_64.jsonl')).json();
  expect(events).toBe(60);
  for (const [pathname, status] of [
    [`/api/traces/${id}/events/60`, 404], [`/api/traces/${id + 1}/columns`, 404],
    [`/api/traces/${id}/events?from=x`, 400], [`/api/traces/${id}/events?from=61`, 400],
    [`/api/traces/${id}/events?count=1001`, 400], [`/api/traces/diff?a=${id}`, 400],
  ]) {
    expect((await workbench.api(pathname)).status, pathname).toBe(status);
  }
  const last = await (await workbench.api(`/api/traces/${id}/events?from=59&count=5`)).json();
  expect(last.rows.map((r) => r.seq)).toEqual([60]);
});
