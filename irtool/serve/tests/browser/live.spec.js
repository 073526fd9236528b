// The live readings: sampled by the server from its start, one plot per
// LED channel and per kind of state reading on one time axis, and every
// series' value at the time under the cursor.
const { test, expect, enter, downloaded } = require('./fixtures');
const { ledAnalytics } = require('./serve_process');

test('an apply made before the view was first opened has readings on both sides of it, each readable under the cursor', async ({ bench: page, workbench }) => {
  const hub = workbench.hub;
  const ring = async () => (await (await workbench.api('/api/hub/readings/ring?after=-1')).json()).samples;
  workbench.setRegisters({ [hub]: { 0x50: ledAnalytics([100, 200]) } });
  await expect.poll(async () => (await ring()).filter((s) => s.values?.mAmbientMinRead === 100).length, 'samples of the first readings').toBeGreaterThanOrEqual(2);

  await page.keyboard.press('Alt+2');
  await enter(page, 'mSwipeCount', 3);
  await page.keyboard.press('Alt+3');
  await page.click('#hub-dry-run');
  await page.click('#hub-apply-confirm');
  await expect(page.locator('.hub-results')).toHaveAttribute('data-applied', '0');
  const [mark] = (await (await workbench.api('/api/hub/applied')).json()).marks;
  workbench.setRegisters({ [hub]: { 0x50: ledAnalytics([4660, 200]) } });
  await expect.poll(async () => (await ring()).filter((s) => s.values?.mAmbientMinRead === 4660).length, 'samples of the later readings').toBeGreaterThanOrEqual(2);

  // Only now is the view opened: the server's ring has what came before.
  await page.keyboard.press('Alt+4');
  await page.selectOption('#live-window', 'all');
  const plot = page.locator('#live-plot');
  await expect(plot).toHaveAttribute('data-marks', '1');
  const captions = await plot.locator('figcaption').allTextContents();
  expect(captions).toEqual([
    ...['Ambient', 'TopRightHP', 'TopRightLP', 'BottomLeft', 'BottomBoth', 'BottomRight'].map((c) => `${c} LED · reading, 0 to 65535`),
    'state · state code', 'state times · hub time counts']);
  // Paused, so that the samples stay where they are drawn.
  await expect(plot).toHaveAttribute('data-samples', /\d/);
  await page.click('#live-pause');
  const csv = (await downloaded(page, () => page.click('#live-csv'))).toString().trim().split('\n');
  const column = csv[0].split(',').indexOf('mAmbientMinRead');
  const samples = csv.slice(1).map((line) => line.split(',')).map((cells) => ({ t: Number(cells[0]), value: Number(cells[column]) }));
  const before = samples.filter((s) => s.t < mark.t_ms);
  const after = samples.filter((s) => s.t > mark.t_ms);
  expect(before.map((s) => s.value), 'readings before the apply').toContain(100);
  expect(after.map((s) => s.value), 'readings after the apply').toContain(4660);

  // Under the cursor, on the first plot, each of two samples: its time and
  // the values of every series, the other plots' too.
  const over = plot.locator('.plot-cell').first().locator('.u-over');
  const box = await over.boundingBox();
  const [first, last] = [samples[0].t, samples[samples.length - 1].t];
  for (const sample of [before[before.length - 1], after.find((s) => s.value === 4660)]) {
    const x = Math.min(((sample.t - first) / (last - first)) * box.width, box.width - 1);
    await page.mouse.move(box.x + x, box.y + box.height / 2, { steps: 4 });
    await expect(page.locator('#live-readout-time')).toHaveText(`at ${(sample.t / 1000).toFixed(1)} s`);
    await expect(page.locator('[data-value="mAmbientMinRead"]')).toHaveText(String(sample.value));
    await expect(page.locator('[data-value="mAmbientMaxRead"]')).toHaveText('200');
    await expect(page.locator('[data-value="mCustomOnTime"]')).toHaveText('0');
  }
  await page.hover('#view-live h2');
  await expect(page.locator('#live-readout-time')).toHaveText(/^newest \d+\.\d s$/);
});
