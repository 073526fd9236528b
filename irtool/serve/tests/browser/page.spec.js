const { test, expect, pageReady } = require('./fixtures');

const VIEWS = ['block', 'editor', 'hub', 'live', 'compare', 'traces', 'verdict'];

test('the page loads on the hub, every view opens by keyboard, a reload keeps the session', async ({ bench: page, workbench }) => {
  expect(page.url(), 'the token is dropped from the address bar').not.toContain('token');
  await expect(page.locator('#session-line')).toContainText(`hub ${workbench.hub}`);
  // The hub's block, in the hub's layout: mTopRight starts at 13 aligned, 10 packed.
  const first = page.locator('#view-block .map-box[data-field="mTopRight.mAmbientSelection"]');
  await expect(first).toHaveAttribute('data-offset', workbench.hub === 'kovish' ? '13' : '10');
  await expect(page.locator('#set-line')).toContainText(workbench.hub === 'kovish' ? 'aligned' : 'packed');
  await first.hover();
  await expect(page.locator('#view-block .map-tooltip')).toHaveText(
    `mTopRight.mAmbientSelectionbyte ${workbench.hub === 'kovish' ? 13 : 10}, 1 bytevalue 0 (0x0)`);

  for (const [i, view] of VIEWS.entries()) {
    await page.keyboard.press(`Alt+${i + 1}`);
    await expect(page.locator(`#view-${view}`)).toBeVisible();
    await expect(page.locator(`#tab-${view}`)).toBeFocused();
  }
  await page.keyboard.press('ArrowUp');
  await expect(page.locator('#view-traces')).toBeVisible();
  await page.keyboard.press('Home');
  await expect(page.locator('#view-block')).toBeVisible();

  await page.keyboard.press('Alt+3');
  await page.reload();
  await pageReady(page);
  await expect(page.locator('#view-hub'), 'a reload comes back to the view').toBeVisible();
  await expect(page.locator('#session-line')).toContainText(`hub ${workbench.hub}`);
});

test('an exchange of a trace loads as FILE#SEQ with the bytes trace block writes', async ({ bench: page, workbench, }) => {
  await page.selectOption('#block-trace-file', 'scenario-x86_64.jsonl');
  await page.fill('#block-trace-seq', '8');
  await page.click('#block-load-trace');
  await expect(page.locator('#view-block h2')).toHaveText('Block · scenario-x86_64.jsonl#8');
  const cli = workbench.run(['trace', 'block', require('./fixtures').GOLDEN_TRACE, '8', '-o', '-']);
  expect(cli.status, cli.stderr).toBe(0);
  const shown = await page.locator('#view-block .hex-byte').allTextContents();
  expect(shown.map((b) => parseInt(b, 16))).toEqual([...cli.stdout]);
});

test.describe('with no hub found', () => {
  // The simulated hub with its stml0xx node alone: detection finds no hub.
  test.use({ hub: 'stml0xx' });

  test('the page starts on zeros laid out for the hub the tool falls back to, and lays them out for each hub the picker offers', async ({ bench: page }, testInfo) => {
    test.skip(testInfo.project.name !== 'kovish', 'no hub is no hub in either project');
    await expect(page.locator('#session-line')).toContainText('hub none found');
    const picker = page.locator('#block-hub');
    await expect(picker).toHaveValue('kovish');
    await expect(picker.locator('option')).toHaveText(['aligned (kovish)', 'packed (stm401)']);
    const first = page.locator('#view-block .map-box[data-field="mTopRight.mAmbientSelection"]');
    for (const [hub, layout, offset] of [['kovish', 'aligned', '13'], ['stm401', 'packed', '10']]) {
      await picker.selectOption(hub);
      await expect(page.locator('#set-line')).toContainText(`zeros, version 7 · version 7, ${layout} layout`);
      await expect(first).toHaveAttribute('data-offset', offset);
    }
    // The whole block: 16 rows of the map, and 255 bytes in the dump.
    await expect(page.locator('#view-block .map-row-head')).toHaveCount(16);
    await expect(page.locator('#view-block .hex-byte')).toHaveCount(255);
  });
});
