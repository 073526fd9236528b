// A bench worked as an engineer would: what the views' screenshots and the
// accessibility checks look at.
const fs = require('fs');
const path = require('path');
const { expect, enter } = require('./fixtures');
const { ledAnalytics } = require('./serve_process');

// Fills each view with what an engineer would have there: a change, a dry
// run, readings, a compare, a trace with an exchange picked, a verdict.
async function workedBench(page, workbench) {
  workbench.setRegisters({ [workbench.hub]: { 0x50: ledAnalytics([120, 480, 300, 900, 40, 60, 200, 700, 150, 650, 180, 720]) } });
  await page.keyboard.press('Alt+2');
  await enter(page, 'mTopRight.mAmbientOffsetHP', 288);
  await enter(page, 'mSwipeCount', 4);
  await enter(page, 'mBottomBoth.mProxHysteresisThreshold', 1500);
  await page.keyboard.press('Alt+4');
  await expect(page.locator('[data-value="mAmbientMinRead"]')).toHaveText('120');
  await page.keyboard.press('Alt+3');
  await page.click('#hub-dry-run');
  await expect(page.locator('#hub-apply-confirm')).toBeVisible();
  await page.keyboard.press('Alt+5');
  await page.locator('.compare-input').nth(1).fill('hub.hex');
  await page.click('#compare-run');
  await expect(page.locator('#compare-summary')).toContainText('differ');
  const limits = path.join(workbench.dir, 'limits.json');
  fs.writeFileSync(limits, JSON.stringify({
    format: 'ambrix-ir-limits', formatVersion: 1,
    channels: { mAmbientOffsetHP: { max: 256 } }, mSwipeCount: { min: 1, max: 3, severity: 'warning' },
  }));
  await page.keyboard.press('Alt+6');
  // The view lists the session's traces once it asked the server for them;
  // Open before that opens nothing.
  await page.selectOption('#trace-file', 'scenario-x86_64.jsonl');
  await page.click('#trace-open');
  const pane = page.locator('.trace-pane');
  await expect(pane).toHaveAttribute('data-events', /[1-9]/);
  await pane.locator('.trace-row[data-i="11"]').click();
  await expect(pane.locator('.trace-detail')).toHaveAttribute('data-shown', '11');
  await page.keyboard.press('Alt+7');
  await page.setInputFiles('#verdict-file', limits);
  await expect(page.locator('#verdict-word')).toHaveText('FAIL');
}

module.exports = { workedBench };
