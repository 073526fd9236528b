// The Hub view's confirmation writes its dry run's plan: only onto the block
// the dry run read, never a set edited since (in this tab or another), and
// not at all after Escape; after an apply the bench follows the hub.
const fs = require('fs');
const path = require('path');
const { test, expect, enter } = require('./fixtures');

const TUNING = { format: 'ambrix-ir-tuning', formatVersion: 1, tuningVersion: 7 };

// The hub's block as another process reads it.
function hubBlock(workbench) {
  const read = workbench.run(['read', '-o', '-']);
  expect(read.status, read.stderr).toBe(0);
  return read.stdout;
}

// A colleague's apply from a process of its own, beside the page.
function colleagueApplies(workbench, members) {
  fs.writeFileSync(path.join(workbench.dir, 'colleague.json'), JSON.stringify({ ...TUNING, ...members }));
  const applied = workbench.run(['apply', 'colleague.json']);
  expect(applied.status, applied.stderr).toBe(0);
}

// The editor's set changed, then a dry run of it in the Hub view.
async function dryRun(page, swipeCount) {
  await page.keyboard.press('Alt+2');
  await enter(page, 'mSwipeCount', swipeCount);
  await expect(page.locator('#view-editor .map-box[data-field="mSwipeCount"]')).toHaveText(String(swipeCount));
  await page.keyboard.press('Alt+3');
  await page.click('#hub-dry-run');
  await expect(page.locator('#hub-apply-confirm')).toBeFocused();
  await expect(page.locator('.confirm code')).toHaveText(/^ambrix-ir apply --expect dry-run-[0-9a-f]{8}\.plan --verify$/);
}

const refusals = [
  {
    what: 'another tab edits the set after the dry run',
    meanwhile: async (page, workbench) => {
      const other = await page.context().newPage();
      await other.goto(workbench.url);
      await other.waitForSelector('body[data-ready]');
      await other.keyboard.press('Alt+2');
      await enter(other, 'mSwipeCount', 9);
      // Its encode answered: the session's tuning file holds its set.
      await expect(other.locator('#view-editor .map-box[data-field="mSwipeCount"]')).toHaveText('9');
      await other.close();
    },
    says: ['changed since the dry run that made dry-run-', 'nothing written'],
  },
  {
    what: 'a colleague applies from another process after the dry run',
    meanwhile: async (page, workbench) => colleagueApplies(workbench, { mSwipeCount: 5, mTopRight: { mAmbientSelection: 3 } }),
    says: ['no longer holds the block the dry run of dry-run-', 'nothing written',
      /mTopRight\.mAmbientSelection +\d+ +0 -> 3/, /mSwipeCount +\d+ +0 -> 5/],
  },
];

for (const refusal of refusals) {
  test(`the confirmation writes nothing when ${refusal.what}, and says why`, async ({ bench: page, workbench }) => {
    await dryRun(page, 4);
    await refusal.meanwhile(page, workbench);
    const before = hubBlock(workbench);

    await page.locator('#hub-apply-confirm').click();
    await expect(page.locator('.hub-results')).toHaveAttribute('data-applied', '1');
    await expect(page.locator('.hub-results h3').first()).toHaveText('Not applied: nothing written');
    for (const says of refusal.says) await expect(page.locator('.hub-results .run-output')).toContainText(says);
    expect(Buffer.compare(hubBlock(workbench), before), 'the hub as it was before the confirmation').toBe(0);
  });
}

const cancellations = [
  { what: 'Escape', act: (page) => page.keyboard.press('Escape'), says: 'Cancelled: nothing written.' },
  {
    what: 'an edit in this tab',
    act: async (page) => {
      await page.keyboard.press('Alt+2');
      await enter(page, 'mSwipeCount', 6);
    },
    says: 'The set was edited after the dry run: nothing written.',
  },
];

for (const cancellation of cancellations) {
  test(`${cancellation.what} cancels the confirmation, and nothing is written`, async ({ bench: page, workbench }) => {
    const before = hubBlock(workbench);
    await dryRun(page, 4);
    await cancellation.act(page);
    await page.keyboard.press('Alt+3');
    await expect(page.locator('#view-hub .confirm')).toBeHidden();
    await expect(page.locator('#view-hub .action-message')).toContainText(cancellation.says);
    // Enter on what had the focus writes nothing either.
    await page.keyboard.press('Enter');
    await expect(page.locator('#run-list')).not.toContainText('--expect');
    expect(Buffer.compare(hubBlock(workbench), before), 'the hub as it was').toBe(0);
  });
}

test('after an apply the bench is the block read back, and a later read that differs is marked', async ({ bench: page, workbench }) => {
  await page.keyboard.press('Alt+2');
  await enter(page, 'mTopRight.mAmbientSelection', 2);
  await dryRun(page, 4);
  await page.keyboard.press('Enter');
  await expect(page.locator('.hub-results')).toHaveAttribute('data-applied', '0');
  const setLine = page.locator('#set-line');
  await expect(setLine).toContainText(/on the bench: the hub, read back after the apply at \d\d:\d\d:\d\d/);
  await expect(setLine).not.toContainText('changed on the hub');
  // The read-back marks what the apply changed on the hub: the two bytes.
  await expect(page.locator('.hub-results .hex-byte.differs')).toHaveCount(2);
  // Nothing the hub holds is marked changed, in the editor or on the map.
  await page.keyboard.press('Alt+2');
  await expect(page.locator('#view-editor .map-box[data-field="mSwipeCount"]')).toHaveText('4');
  await expect(page.locator('#view-editor .changed')).toHaveCount(0);
  await page.keyboard.press('Alt+1');
  await expect(page.locator('#view-block .map-box.changed')).toHaveCount(0);
  await expect(page.locator('#view-block .hex-byte.differs')).toHaveCount(0);

  colleagueApplies(workbench, { mSwipeCount: 5 });
  await page.keyboard.press('Alt+3');
  await page.click('#hub-read');
  await expect(setLine).toContainText('changed on the hub since it was read');
});

test('a refused value says that the map shows the last set that encoded', async ({ bench: page }) => {
  const stale = page.locator('#block-map-stale');
  await page.keyboard.press('Alt+1');
  await expect(stale).toBeHidden();
  await page.keyboard.press('Alt+2');
  await enter(page, 'mSwipeCount', 300);
  await expect(page.locator('input[data-field="mSwipeCount"]')).toHaveAttribute('aria-invalid', 'true');
  await page.keyboard.press('Alt+1');
  await expect(stale).toBeVisible();
  await expect(stale).toContainText('Stale: a value is refused');
  await expect(page.locator('#view-block .map-box[data-field="mSwipeCount"]')).toHaveText('0');
  await page.keyboard.press('Alt+2');
  await enter(page, 'mSwipeCount', 30);
  await page.keyboard.press('Alt+1');
  await expect(stale).toBeHidden();
});
