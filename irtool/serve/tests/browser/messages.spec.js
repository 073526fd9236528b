// Messages in their place: standard error shown as what each line is, the
// header's warning only for an edited header, refusals that leave the
// layout alone, and a bus log that keeps the readings' polls apart.
const fs = require('fs');
const path = require('path');
const { test, expect, enter } = require('./fixtures');

const tuning = (members) => JSON.stringify({ format: 'ambrix-ir-tuning', formatVersion: 1, tuningVersion: 7, ...members });

test('each line of a run\'s standard error is classed by the tool\'s own message forms', async ({ bench: page, workbench }) => {
  fs.writeFileSync(path.join(workbench.dir, 'one.json'), tuning({ mSwipeCount: 3 }));
  fs.writeFileSync(path.join(workbench.dir, 'bad.json'), tuning({ header: { checksum: '0x00' } }));
  const hubHex = workbench.run(['read', '--hex', '-o', 'hub.hex']);
  expect(hubHex.status, hubHex.stderr).toBe(0);
  const decoded = workbench.run(['decode', 'hub.hex', '--json']);
  expect(decoded.status, decoded.stderr).toBe(0);
  fs.writeFileSync(path.join(workbench.dir, 'whole.json'), decoded.stdout);
  // Real runs of the tool, and the kind of each line they say.
  const runs = [
    [['read', '-o', 'r.bin'], ['info']],
    [['encode', 'one.json', '--base', 'hub.hex', '-o', 'e.bin'], ['info', 'warning']],
    [['apply', 'whole.json', '--dry-run'], ['warning']],
    [['encode', 'bad.json', '-o', 'x.bin'], ['error']],
  ];
  for (const [args, kinds] of runs) {
    const run = workbench.run(args);
    const result = { stderr: run.stderr, exitStatus: run.status };
    const seen = await page.evaluate(async (given) => (await import('/app/api.js')).stderrLines(given).map((l) => l.kind), result);
    expect(seen, `ambrix-ir ${args.join(' ')}: ${run.stderr}`).toEqual(kinds);
  }
});

test('apply warns that the header is not written only when the header was edited', async ({ bench: page }) => {
  const warning = page.locator('.hub-results .stderr-line.warning', { hasText: 'are not written' });
  await page.keyboard.press('Alt+2');
  await enter(page, 'mSwipeCount', 6);
  await page.keyboard.press('Alt+3');
  await page.click('#hub-dry-run');
  await expect(page.locator('.hub-results')).toContainText('mSwipeCount');
  await expect(warning).toHaveCount(0);

  await page.keyboard.press('Alt+2');
  await enter(page, 'ir_disable_flags', '0x00000001');
  await page.keyboard.press('Alt+3');
  await page.click('#hub-dry-run');
  await expect(warning).toHaveCount(1);
  await expect(page.locator('.hub-results .stderr-line.error')).toHaveCount(0);
});

for (const [width, height] of [[1280, 800], [900, 700]]) {
  test(`a refused value at ${width} × ${height} hangs below its field and moves nothing`, async ({ bench: page }) => {
    await page.setViewportSize({ width, height });
    await page.keyboard.press('Alt+2');
    // Across: where the map and the columns sit, and how wide they are (a
    // field in focus may scroll the view up and down).
    const across = async () => Promise.all(['.map-host', '.editor-columns', '.channel-table'].map(async (what) => {
      const box = await page.locator(`#view-editor ${what}`).boundingBox();
      return [what, Math.round(box.x), Math.round(box.width)];
    }));
    const before = await across();
    const scrollWidth = () => page.evaluate(() => document.querySelector('main').scrollWidth);
    const widthBefore = await scrollWidth();
    for (const member of ['mBottomBoth.mProxHysteresisThreshold', 'mTopRight.mAmbientSelection', 'mSwipeCount']) {
      await enter(page, member, 99999999);
      await expect(page.locator('.field-cell.refused', { has: page.locator(`input[data-field="${member}"]`) }).locator('.refusal')).toBeVisible();
    }
    expect(await across()).toEqual(before);
    expect(await scrollWidth(), 'the view as wide as before').toBe(widthBefore);
  });
}

test('the bus log starts on everything but the readings\' polls, and follows the newest as it says', async ({ bench: page }) => {
  await page.keyboard.press('Alt+4');
  // Enough polls that the whole log scrolls.
  await expect(page.locator('#live-plot')).toHaveAttribute('data-samples', /^(1[2-9]|[2-9]\d|\d\d\d+)$/);
  await page.keyboard.press('Alt+3');
  await page.click('#hub-versions');
  await expect(page.locator('.hub-results')).toContainText('firmware version');
  const rows = page.locator('.bus-log tbody tr');
  const shown = page.locator('.bus-log tbody tr:not([hidden])');
  await expect(shown.filter({ hasText: 'GET_VERSION' }).first()).toBeVisible();
  expect(await rows.filter({ has: page.locator('xpath=self::*[@data-poll="true"]') }).count(), 'polls in the log').toBeGreaterThan(0);
  const kinds = async () => shown.evaluateAll((list) => [...new Set(list.map((r) => r.dataset.poll))]);
  expect(await kinds()).toEqual(['false']);
  await page.selectOption('#hub-log-kind', 'polls');
  expect(await kinds()).toEqual(['true']);
  await page.selectOption('#hub-log-kind', 'all');
  expect((await kinds()).sort()).toEqual(['false', 'true']);

  const scroller = page.locator('.log-scroll');
  const atBottom = () => scroller.evaluate((s) => s.scrollHeight - s.clientHeight - s.scrollTop <= 4);
  await expect.poll(atBottom).toBe(true);
  await scroller.evaluate((s) => { s.scrollTop = 0; });
  await expect(page.locator('#hub-log-follow'), 'scrolling away stops following').not.toBeChecked();
  await page.check('#hub-log-follow');
  await expect.poll(atBottom, 'ticked again: back at the newest').toBe(true);
});
