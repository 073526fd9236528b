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
// The ceiling of one timed answer on a million exchanges, in the timing
// lane: a search, a filter or a step to the next failure, from the key or
// click to the page showing it. Measured on two cores, nothing beside: 40
// to 120 ms; the ceiling is 25 times the slowest.
const TIMED_ANSWER_MS = 3000;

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

// What `trace show --json` says of each exchange of a trace.
function shownItems(workbench, file) {
  const show = workbench.run(['trace', 'show', '--json', file]);
  expect(show.status, show.stderr).toBe(0);
  return JSON.parse(String(show.stdout)).events;
}

// Asks the pane's question: the fields named, the others left empty.
async function ask(pane, question) {
  for (const name of ['node', 'request', 'result', 'errno', 'member']) {
    await pane.locator(`input[data-ask=${name}]`).fill(question[name] ?? '');
  }
  await pane.locator('input[data-ask=member]').press('Enter');
}

const changesMember = (item, member) => [...(item.changed || []), ...(item.not_applied || [])].some((c) => c.member === member);
// Each question, and what of an exchange shown by `trace show --json` answers it.
const QUESTIONS = [
  [{ request: 'IR_CONFIG_GET' }, (e) => e.request === 'IR_CONFIG_GET'],
  [{ request: 'open', result: 'failed' }, (e) => e.op === 'open' && e.result === -1],
  [{ errno: 'EIO' }, (e) => e.errno === 'EIO'],
  [{ node: '/dev/stml0xx', result: 'ok' }, (e) => e.node === '/dev/stml0xx' && e.result !== -1],
  [{ result: '5' }, (e) => e.result === 5],
  [{ member: 'ir_disable_flags' }, (e) => changesMember(e, 'ir_disable_flags')],
  [{ member: 'mNoisePeriod', node: 'kovish' }, (e) => e.node === '/dev/kovish' && changesMember(e, 'mNoisePeriod')],
];

test('asked by node, request, result, errno and member, the trace answers as trace show says; keys step through failures and matches', async ({ bench: page, workbench }) => {
  await openView(page);
  await uploadTrace(page, GOLDEN_V2);
  const pane = page.locator('.trace-pane');
  await expect(pane).toHaveAttribute('data-events', '60');
  const items = shownItems(workbench, GOLDEN_V2);
  const only = pane.locator('input[data-ask=only]');

  for (const [question, answers] of QUESTIONS) {
    const expected = items.flatMap((item, i) => (answers(item) ? [String(i)] : []));
    expect(expected.length, JSON.stringify(question)).toBeGreaterThan(0);
    await only.setChecked(false);
    await ask(pane, question);
    await expect(pane, JSON.stringify(question)).toHaveAttribute('data-matches', String(expected.length));
    await expect(pane.locator('.trace-list')).toHaveAttribute('aria-rowcount', '61');
    // Only the matches listed: their rows, in order, each its own exchange.
    await only.setChecked(true);
    await expect(pane.locator('.trace-list')).toHaveAttribute('aria-rowcount', String(expected.length + 1));
    const rows = pane.locator('.trace-rows .trace-row:not(.loading)');
    await expect(rows).toHaveCount(expected.length);
    expect(await rows.evaluateAll((r) => r.map((row) => row.dataset.i)), JSON.stringify(question)).toEqual(expected);
  }

  // Within the matches, a row clicked is its exchange; the list keeps it
  // selected when every exchange is listed again.
  await ask(pane, { request: 'REG_READ' });
  const regReads = items.flatMap((item, i) => (item.request === 'REG_READ' ? [i] : []));
  await pane.locator(`.trace-row[data-i="${regReads[1]}"]`).click();
  await expect(pane).toHaveAttribute('data-selected', String(regReads[1]));
  await expect(pane.locator('.trace-detail')).toHaveAttribute('data-shown', String(regReads[1]));
  await only.setChecked(false);
  await expect(pane.locator('.trace-list')).toHaveAttribute('aria-rowcount', '61');
  await expect(pane.locator(`.trace-row[data-i="${regReads[1]}"]`)).toHaveClass(/selected/);

  // Failures by F and Shift+F from the first exchange, matches by N and Shift+N.
  const failures = items.flatMap((item, i) => (item.result === -1 ? [i] : []));
  await pane.locator('.trace-scroller').press('Home');
  await expect(pane).toHaveAttribute('data-selected', '0');
  const list = pane.locator('.trace-scroller');
  // The walk the keys make, worked out from the shown exchanges.
  const after = (among, from) => among.find((i) => i > from);
  const before = (among, from) => among.filter((i) => i < from).pop();
  let at = 0;
  for (const [key, among, next] of [
    ['f', failures, after], ['f', failures, after], ['f', failures, after], ['Shift+F', failures, before],
    ['Shift+N', regReads, before], ['Shift+N', regReads, before], ['n', regReads, after],
  ]) {
    const wanted = next(among, at);
    expect(wanted, `a step by ${key} from #${at + 1}`).toBeDefined();
    await list.press(key);
    await expect(pane, `${key} from #${at + 1}`).toHaveAttribute('data-selected', String(wanted));
    await expect(pane.locator(`.trace-row[data-i="${wanted}"]`)).toHaveClass(/selected/);
    at = wanted;
  }
  // Past the last failure there is none: the selection stays and the pane says so.
  await pane.locator('input.trace-go').fill(`#${failures[failures.length - 1] + 1}`);
  await pane.locator('input.trace-go').press('Enter');
  await expect(pane).toHaveAttribute('data-selected', String(failures[failures.length - 1]));
  await list.press('f');
  await expect(pane.locator('.action-message')).toContainText(`No failure after #${failures[failures.length - 1] + 1}.`);
  await expect(pane).toHaveAttribute('data-selected', String(failures[failures.length - 1]));

});

test('the timeline zooms with W/S and pans with A/D as with +/- and the arrows', async ({ bench: page }) => {
  await openView(page);
  await page.click('#trace-open');
  const canvas = page.locator('.trace-pane canvas');
  await expect(canvas).toHaveAttribute('data-lane-px', /\d/);
  const window = () => canvas.evaluate((c) => [Number(c.dataset.from), Number(c.dataset.to)]);
  const [start, end] = await window();
  await canvas.press('w');
  await canvas.press('w');
  await expect.poll(async () => { const [a, b] = await window(); return b - a; }).toBeLessThan((end - start) / 2);
  const [from, to] = await window();
  await canvas.press('d');
  await expect.poll(async () => (await window())[0]).toBeGreaterThan(from);
  await canvas.press('a');
  await expect.poll(async () => (await window())[0]).toBeCloseTo(from, 3);
  await canvas.press('s');
  await expect.poll(async () => { const [a, b] = await window(); return b - a; }).toBeGreaterThan(to - from);
  await canvas.press('0');
  await expect.poll(window).toEqual([start, end]);
});

// A trace whose failures come thick, then thin: 4000 failed opens, then
// 4000 opens of which one in 40 failed, each a microsecond after the last.
function burstTrace(file) {
  const header = fs.readFileSync(GOLDEN_V2, 'utf8').split('\n')[0];
  const lines = [header];
  for (let seq = 1; seq <= 8000; ++seq) {
    const failed = seq <= 4000 || seq % 40 === 0;
    lines.push(`{"seq":${seq},"t_us":${seq},"dur_us":0,"tid":7,"op":"open","node":"/dev/kovish","flags":"O_RDWR|O_CLOEXEC",`
      + (failed ? '"result":-1,"errno":"EIO"}' : '"result":9}'));
  }
  fs.writeFileSync(file, `${lines.join('\n')}\n`);
}

test('at full zoom a lane of many failures shows where they are thick and where thin', async ({ bench: page }, testInfo) => {
  const file = testInfo.outputPath('burst.jsonl');
  burstTrace(file);
  await openView(page);
  await uploadTrace(page, file);
  const canvas = page.locator('.trace-pane canvas');
  await expect(page.locator('.trace-pane')).toHaveAttribute('data-events', '8000');
  await expect(canvas).toHaveAttribute('data-lane-px', /\d/);
  // The failure mark's opacity along its middle pixel row: the median where
  // failures are thick, the most where they are thin.
  const shades = () => canvas.evaluate((c) => {
    const d = c.dataset;
    const ratio = c.width / c.getBoundingClientRect().width;
    const y = Math.round((Number(d.axisPx) + 3) * ratio);
    const x0 = Math.round(Number(d.gutter) * ratio);
    const pixels = c.getContext('2d').getImageData(x0, y, c.width - x0, 1).data;
    const alpha = [];
    for (let i = 3; i < pixels.length; i += 4) alpha.push(pixels[i]);
    const third = Math.floor(alpha.length / 3);
    const thick = alpha.slice(10, third).sort((a, b) => a - b);
    return { thick: thick[thick.length >> 1], thin: Math.max(...alpha.slice(2 * third, alpha.length - 10)) };
  });
  await expect.poll(async () => (await shades()).thick).toBeGreaterThan(200);
  const { thick, thin } = await shades();
  // Thin failures are in sight, and fainter than the thick ones.
  expect(thin).toBeGreaterThan(30);
  expect(thin).toBeLessThan(thick * 0.6);
});

// A range marked on a pane's timeline by a drag with Shift held, from a
// little before exchange i starts to a little before exchange j does.
async function markRange(page, workbench, pane, i, j) {
  const box = await pane.locator('canvas').boundingBox();
  const a = await timelinePoint(workbench, pane, i);
  const b = await timelinePoint(workbench, pane, j);
  await page.keyboard.down('Shift');
  await page.mouse.move(box.x + a.x - 1, box.y + a.y);
  await page.mouse.down();
  await page.mouse.move(box.x + (a.x + b.x) / 2, box.y + a.y, { steps: 4 });
  await page.mouse.move(box.x + b.x - 1, box.y + a.y, { steps: 4 });
  await page.mouse.up();
  await page.keyboard.up('Shift');
}

test('a range marked on the timeline says what trace stats says of the exchanges in it', async ({ bench: page, workbench }, testInfo) => {
  await openView(page);
  await uploadTrace(page, GOLDEN_V2);
  const pane = page.locator('.trace-pane');
  await expect(pane).toHaveAttribute('data-events', '60');
  const canvas = pane.locator('canvas');
  await markRange(page, workbench, pane, 9, 40);
  const range = pane.locator('.trace-range');
  await expect(range).toHaveAttribute('data-events', /\d+/);
  // The exchanges that started in the range the canvas says it marked.
  const [from, to] = (await canvas.getAttribute('data-range')).split(',').map(Number);
  const items = shownItems(workbench, GOLDEN_V2);
  const inside = items.flatMap((e, i) => (e.t_us >= Math.floor(from) && e.t_us <= Math.ceil(to) ? [i] : []));
  expect(inside.length, "a range of many exchanges").toBeGreaterThan(10);
  await expect(range).toHaveAttribute('data-first', String(inside[0]));
  await expect(range).toHaveAttribute('data-last', String(inside[inside.length - 1]));

  // The same exchanges cut out and counted by trace stats.
  const cut = testInfo.outputPath('range.jsonl');
  expect(workbench.run(['trace', 'cut', GOLDEN_V2, '--from', String(inside[0] + 1), '--to', String(inside[inside.length - 1] + 1), '-o', cut]).status).toBe(0);
  const stats = workbench.run(['trace', 'stats', '--json', cut]);
  expect(stats.status, stats.stderr).toBe(0);
  const cli = JSON.parse(String(stats.stdout));
  await expect(range).toHaveAttribute('data-events', String(cli.events));
  await expect(range.locator('p').first()).toContainText(`${cli.events} exchanges (#${inside[0] + 1} to #${inside[inside.length - 1] + 1}), ${cli.failures} failed`);
  const rows = range.locator('table.trace-stats tr[data-request]');
  await expect(rows).toHaveCount(cli.requests.length);
  for (const [n, row] of cli.requests.entries()) {
    const failed = Object.entries(row.failures).map(([why, count]) => `${why}×${count}`).join(', ') || '–';
    await expect(rows.nth(n).locator('td')).toHaveText([row.node, row.request, String(row.count), failed,
      ...['p50', 'p90', 'p99', 'max'].map((key) => String(row.dur_us[key]))]);
  }
  // Escape lets the range go.
  await canvas.press('Escape');
  await expect(range).toBeEmpty();
  await expect(canvas).toHaveAttribute('data-range', '');
});

test('an exchange\'s address FILE#SEQ is copied as the tool takes it, and an address typed goes there', async ({ bench: page, workbench }) => {
  await page.context().grantPermissions(['clipboard-read', 'clipboard-write']);
  await openView(page);
  await uploadTrace(page, GOLDEN_V2);
  const pane = page.locator('.trace-pane');
  await expect(pane).toHaveAttribute('data-events', '60');
  await pane.locator('.trace-row[data-i="11"]').click();
  await expect(pane.locator('.trace-detail')).toHaveAttribute('data-shown', '11');
  await expect(pane.locator('.trace-address')).toHaveText('scenario-v2-x86_64.jsonl#12');
  await pane.locator('button.trace-copy').click();
  await expect(pane.locator('.action-message')).toContainText('copied scenario-v2-x86_64.jsonl#12');
  const copied = await page.evaluate(() => navigator.clipboard.readText());
  expect(copied).toBe('scenario-v2-x86_64.jsonl#12');
  // The tool takes it: exchange #12's block decoded, in the session.
  const decoded = await (await workbench.api('/api/run', { method: 'POST', body: JSON.stringify({ args: ['decode', copied] }) })).json();
  expect(decoded.exitStatus, decoded.stderr).toBe(0);
  expect(decoded.stdout).toContain('ir_disable_flags');

  const go = async (address) => {
    await pane.locator('input.trace-go').fill(address);
    await pane.locator('input.trace-go').press('Enter');
  };
  // #SEQ in the trace open, FILE#SEQ of another trace of the session opened first.
  await go('#30');
  await expect(pane).toHaveAttribute('data-selected', '29');
  await expect(pane.locator('.trace-detail')).toHaveAttribute('data-shown', '29');
  await go('scenario-x86_64.jsonl#5');
  await expect(pane).toHaveAttribute('data-trace', 'scenario-x86_64.jsonl');
  await expect(pane).toHaveAttribute('data-selected', '4');
  await expect(pane.locator('.trace-address')).toHaveText('scenario-x86_64.jsonl#5');
  // What is not there is said.
  for (const [address, said] of [
    ['#61', '#61: scenario-x86_64.jsonl has the exchanges #1 to #60'],
    ['nosuch.jsonl#3', 'nosuch.jsonl: no such trace in the session'],
    ['#x', '#x: not an address: #SEQ or FILE#SEQ'],
  ]) {
    await go(address);
    await expect(pane.locator('.action-message'), address).toHaveText(said);
    await expect(pane).toHaveAttribute('data-selected', '4');
  }
});

// Each sized window: the list's columns whole (no cell cut short), the
// detail beside or below the list inside the window, nothing wider than
// the page; shot into the screenshots.
for (const [width, height] of [[1280, 800], [1920, 1080], [900, 700]]) {
  test(`the traces view at ${width} × ${height}: the list's columns whole, the detail in the window`, async ({ bench: page, workbench }, testInfo) => {
    await page.setViewportSize({ width, height });
    await openView(page);
    await uploadTrace(page, GOLDEN_V2);
    const pane = page.locator('.trace-pane');
    await expect(pane).toHaveAttribute('data-events', '60');
    // Something asked, and a range marked: their answers shown too.
    await ask(pane, { result: 'failed' });
    await expect(pane).toHaveAttribute('data-matches', /\d/);
    await markRange(page, workbench, pane, 9, 50);
    await expect(pane.locator('.trace-range')).toHaveAttribute('data-events', /\d/);
    // The longest outcomes in sight: failed opens and a failed access.
    await pane.locator('input.trace-go').fill('#43');
    await pane.locator('input.trace-go').press('Enter');
    await expect(pane.locator('.trace-detail')).toHaveAttribute('data-shown', '42');
    await expect(pane.locator('.trace-row.loading')).toHaveCount(0);
    // Shot first, so that a window that fails is seen.
    const folder = process.env.SCREENSHOT_DIR || testInfo.outputPath('screenshots');
    fs.mkdirSync(folder, { recursive: true });
    await page.screenshot({ path: path.join(folder, `${testInfo.project.name}-traces-${width}x${height}.png`) });
    const cut = await pane.locator('.trace-rows .trace-row > span').evaluateAll((cells) => cells
      .filter((cell) => cell.scrollWidth > cell.clientWidth + 1)
      .map((cell) => `${cell.parentElement.dataset.i}: ${cell.textContent}`));
    expect(cut, 'cells cut short').toEqual([]);
    const outcome = await pane.locator('.trace-row[data-i="42"] .outcome').boundingBox();
    expect(outcome.x + outcome.width, 'the outcome inside the window').toBeLessThanOrEqual(width);
    const detail = await pane.locator('.trace-detail').boundingBox();
    expect(detail.x + detail.width, 'the detail inside the window').toBeLessThanOrEqual(width);
    expect(detail.width, 'the detail wide enough to read').toBeGreaterThanOrEqual(280);
    const across = await page.evaluate(() => [document.documentElement.scrollWidth, document.documentElement.clientWidth]);
    expect(across[0], 'nothing wider than the window').toBeLessThanOrEqual(across[1]);
  });
}

test('a format 1 trace says no duration was recorded, not +0us', async ({ bench: page }) => {
  await openView(page);
  await page.selectOption('#trace-file', 'scenario-x86_64.jsonl');
  await page.click('#trace-open');
  const pane = page.locator('.trace-pane');
  await expect(pane).toHaveAttribute('data-events', '60');
  await expect(pane.locator('h3')).toContainText('format 1 · no duration recorded');
  await expect(pane.locator('.trace-row.loading')).toHaveCount(0);
  await expect(pane.locator('.trace-head [role=columnheader]')).toHaveText(['#', 'start', 'node', 'thread', 'exchange', 'outcome']);
  expect(await pane.locator('.trace-list').textContent()).not.toMatch(/\+\d+us/);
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

// How long the page takes to answer on a million exchanges, each answer
// checked against what the golden trace's exchanges say, repeated: printed
// always, and held to a ceiling in the timing lane alone (BROWSER_TIMING),
// where nothing else runs beside it.
longTest('a million exchanges: a search, a filter and the next failure answer, timed @timing', async ({ bench: page, workbench }) => {
  const items = shownItems(workbench, GOLDEN_V2);
  // Of the million, those that answer: the golden trace's, round after round.
  const among = (answers) => {
    const found = [];
    for (let i = 0; i < LONG_EVENTS; ++i) if (answers(items[i % items.length])) found.push(i);
    return found;
  };
  await openView(page);
  await page.selectOption('#trace-file', `long-${LONG_EVENTS}.jsonl`);
  await page.click('#trace-open');
  await expect(page.locator('.trace-panes')).toHaveAttribute('data-first-paint-ms', /\d+/, { timeout: LONG_PAINT_MS });
  const pane = page.locator('.trace-pane');
  const list = pane.locator('.trace-scroller');
  const figures = [];
  const timed = async (what, act, answered) => {
    const started = Date.now();
    await act();
    await answered();
    figures.push([what, Date.now() - started]);
  };

  const writes = among((e) => e.request === 'IR_CONFIG_SET' && changesMember(e, 'mNoisePeriod'));
  await timed('search: request and member', () => ask(pane, { request: 'IR_CONFIG_SET', member: 'mNoisePeriod' }),
    () => expect(pane).toHaveAttribute('data-matches', String(writes.length)));
  await timed('filter: only the matches listed', () => pane.locator('input[data-ask=only]').check(), async () => {
    await expect(pane.locator('.trace-list')).toHaveAttribute('aria-rowcount', String(writes.length + 1));
    await expect(pane.locator('.trace-rows .trace-row:not(.loading)').first()).toHaveAttribute('data-i', String(writes[0]));
  });
  await list.press('End');
  await expect(pane).toHaveAttribute('data-selected', String(writes[writes.length - 1]));
  await pane.locator('input[data-ask=only]').uncheck();
  await expect(pane.locator('.trace-list')).toHaveAttribute('aria-rowcount', String(LONG_EVENTS + 1));

  const failures = among((e) => e.result === -1);
  await list.press('Home');
  await expect(pane).toHaveAttribute('data-selected', '0');
  await timed('next failure from the first exchange', () => list.press('f'),
    () => expect(pane).toHaveAttribute('data-selected', String(failures.find((i) => i > 0))));
  await list.press('End');
  await expect(pane).toHaveAttribute('data-selected', String(LONG_EVENTS - 1));
  await timed('previous failure from the last exchange', () => list.press('Shift+F'),
    () => expect(pane).toHaveAttribute('data-selected', String(failures.filter((i) => i < LONG_EVENTS - 1).pop())));
  const middle = LONG_EVENTS / 2;
  await pane.locator('input.trace-go').fill(`#${middle + 1}`);
  await pane.locator('input.trace-go').press('Enter');
  await expect(pane).toHaveAttribute('data-selected', String(middle));
  await timed('next match from the middle', () => list.press('n'),
    () => expect(pane).toHaveAttribute('data-selected', String(writes.find((i) => i > middle))));

  for (const [what, ms] of figures) console.log(`${LONG_EVENTS} exchanges: ${what}: ${ms} ms`);
  if (process.env.BROWSER_TIMING) {
    for (const [what, ms] of figures) expect(ms, what).toBeLessThan(TIMED_ANSWER_MS);
  }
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
    [`/api/traces/${id}/query?count=1001`, 400], [`/api/traces/${id}/find?result=failed`, 400],
    [`/api/traces/${id + 1}/query`, 404],
  ]) {
    expect((await workbench.api(pathname)).status, pathname).toBe(status);
  }
  // A question the server cannot answer is refused in its words; one of a
  // name the trace lacks matches nothing.
  for (const [question, error] of [
    ['errno=ENOTANERRNO', 'errno=ENOTANERRNO: not an errno name (EIO) or number'],
    ['node=/dev/null', 'node=/dev/null: not a node (/dev/stm401, /dev/kovish, /dev/stml0xx)'],
    ['result=maybe', 'result=maybe: ok, failed or a whole number'],
  ]) {
    const refusedQuery = await workbench.api(`/api/traces/${id}/query?${question}`);
    expect(refusedQuery.status, question).toBe(400);
    expect((await refusedQuery.json()).error).toBe(error);
  }
  const none = await (await workbench.api(`/api/traces/${id}/query?member=mNoSuchMember`)).json();
  expect(none).toEqual({ total: 0, from: 0, rows: [] });
  // Paged: the failures two at a time are the rows of every failure, in order.
  const failed = (await (await workbench.api(`/api/traces/${id}/query?result=failed&count=1000`)).json()).rows;
  expect(failed.length).toBeGreaterThan(3);
  const paged = [];
  for (let from = 0; from < failed.length; from += 2) {
    const page = await (await workbench.api(`/api/traces/${id}/query?result=failed&from=${from}&count=2`)).json();
    expect(page.total).toBe(failed.length);
    paged.push(...page.rows);
  }
  expect(paged).toEqual(failed);
  expect(failed.every((row) => row.outcome.startsWith('failed'))).toBe(true);
  const last = await (await workbench.api(`/api/traces/${id}/events?from=59&count=5`)).json();
  expect(last.rows.map((r) => r.seq)).toEqual([60]);
});
