const fs = require('fs');
const path = require('path');
const { test, expect, nextFrames } = require('./fixtures');
const { workedBench } = require('./worked_bench');

const VIEWS = ['block', 'editor', 'hub', 'live', 'compare', 'traces', 'verdict'];

for (const [width, height] of [[1280, 800], [1920, 1080], [900, 700]]) {
  test(`every view at ${width} × ${height}, without a scroll bar across, into the screenshots`, async ({ bench: page, workbench }, testInfo) => {
    await page.setViewportSize({ width, height });
    await workedBench(page, workbench);
    const folder = process.env.SCREENSHOT_DIR || testInfo.outputPath('screenshots');
    fs.mkdirSync(folder, { recursive: true });
    for (const [i, view] of VIEWS.entries()) {
      await page.keyboard.press(`Alt+${i + 1}`);
      await expect(page.locator(`#view-${view}`)).toBeVisible();
      if (view === 'block') {
        await page.hover('#view-block .map-box[data-field="mTopRight.mAmbientOffsetHP"]');
        await expect(page.locator('#view-block .map-tooltip')).toBeVisible();
      }
      // A view just shown fits itself to its width (the live plot, the
      // trace's timeline and list) on the next frame; the rows a trace's
      // list shows are asked for then.
      await nextFrames(page);
      if (view === 'traces') await expect(page.locator('#view-traces .trace-row.loading')).toHaveCount(0);
      const across = await page.evaluate(() => [document.querySelector('main').scrollWidth, document.querySelector('main').clientWidth]);
      expect(across[0], `${view}: the view fits the width`).toBeLessThanOrEqual(across[1]);
      await page.screenshot({ path: path.join(folder, `${testInfo.project.name}-${width}x${height}-${i + 1}-${view}.png`) });
    }
  });
}
