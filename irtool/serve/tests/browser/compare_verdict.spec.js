const fs = require('fs');
const path = require('path');
const { test, expect, enter } = require('./fixtures');

function tuningFile(hub, members) {
  return JSON.stringify({ format: 'ambrix-ir-tuning', formatVersion: 1, tuningVersion: 7, hub, ...members });
}

test('a compare of two blocks lists and marks the members that differ', async ({ bench: page, workbench }) => {
  const made = [];
  for (const [name, members] of [['before', {}], ['after', { mSwipeCount: 4, mTopRight: { mAmbientOffsetHP: 288 } }]]) {
    fs.writeFileSync(path.join(workbench.dir, `${name}.json`), tuningFile(workbench.hub, members));
    const cli = workbench.run(['encode', `${name}.json`, '--hex', '-o', `${name}.hex`]);
    expect(cli.status, cli.stderr).toBe(0);
    made.push(path.join(workbench.dir, `${name}.hex`));
  }
  await page.keyboard.press('Alt+5');
  await page.setInputFiles('#compare-file', made);
  await expect(page.locator('.compare-input')).toHaveCount(4);
  // Keep only the two uploaded blocks.
  for (let i = 0; i < 2; i++) await page.locator('.compare-inputs li').first().getByRole('button').click();
  await expect(page.locator('.compare-input').nth(0)).toHaveValue('before.hex');
  await page.click('#compare-run');

  await expect(page.locator('#compare-summary')).toHaveText('2 members differ');
  const rows = page.locator('#compare-result tbody tr');
  await expect(rows).toHaveCount(2);
  await expect(page.locator('#compare-result tr[data-member="mSwipeCount"] td')).toHaveText(['0', '4']);
  const map = page.locator('#view-compare .block-map');
  await expect(map.locator('.map-box.differing[data-field]')).toHaveCount(2);
  await expect(map.locator('.map-box[data-field="mSwipeCount"]')).toHaveClass(/differing/);
  await expect(map.locator('.map-box[data-field="mSwipeCount"]')).toHaveText('0→4');
  await expect(map.locator('.map-box[data-field="mTopRight.mAmbientOffsetHP"]')).toHaveText('0→288');
  await expect(map.locator('.map-box[data-field="mSwipeHighThreshold"]')).not.toHaveClass(/differing/);
});

// The same set against two limits: within them, and above them.
for (const [max, word] of [[8, 'PASS'], [3, 'FAIL']]) {
  test(`a verdict of ${word}: mSwipeCount 4 against a maximum of ${max}`, async ({ bench: page, workbench }) => {
    await page.keyboard.press('Alt+2');
    await enter(page, 'mSwipeCount', 4);
    const limits = path.join(workbench.dir, 'limits.json');
    fs.writeFileSync(limits, JSON.stringify({
      format: 'ambrix-ir-limits', formatVersion: 1, mSwipeCount: { min: 1, max },
    }));
    await page.keyboard.press('Alt+7');
    await page.setInputFiles('#verdict-file', limits);
    await expect(page.locator('#verdict-word')).toHaveText(word);
    // What was checked, as check's header says it.
    const checked = page.locator('#verdict-checked');
    await expect(checked.locator('dd').first()).toHaveText('limits.json');
    await expect(checked).toContainText('1 member');
    await expect(checked).toContainText(/SHA-256 of the tuning file[0-9a-f]{64}/);
    const globals = page.locator('.finding-group', { hasText: 'globals' });
    if (word === 'FAIL') await expect(globals).toContainText(`mSwipeCount: 4 is above the limits (1 to ${max})`);
    else await expect(page.locator('.finding.error')).toHaveCount(0);
  });
}
