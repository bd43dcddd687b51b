// A notice that is only passing by does not outlive a change of language: after "English" the
// Japanese "exported" notice is gone at once, not left to fade in the old language.
import assert from 'node:assert/strict';
import { journey, clickAt, until, inPage } from './harness.mjs';
import { fileMenu, takeDownload } from './helpers.mjs';

journey('notice_language', async ({ page, downloads }) => {
  await page.click('#toolbar [data-tool="rect"]');
  await clickAt(page, 30, 30);
  await clickAt(page, 60, 50);
  await page.keyboard.press('Escape');
  const lang = () => page.evaluate(() => document.documentElement.lang);
  // The export's notice, marked so that it can be found again.
  const markNotice = inPage(() => {
    const el = [...document.querySelectorAll('#toasts .toast:not(.error)')].find((n) =>
      /書き出しました/.test(n.textContent),
    );
    if (el) el.dataset.probe = 'export';
    return Boolean(el);
  });
  // What became of it: "gone", "fading" (its own time ran out first) or "shown".
  const fate = inPage(() => {
    const el = document.querySelector('#toasts [data-probe="export"]');
    if (!el) return 'gone';
    return el.classList.contains('leaving') ? 'fading' : 'shown';
  });
  // A notice fades by itself after a few seconds; on a machine too busy to switch the language
  // within that time the round proves nothing and is run again.
  for (let round = 0; ; round += 1) {
    if ((await lang()) !== 'ja') {
      await page.click('#topbar .lang');
      await until(page, lang, 'ja');
    }
    await takeDownload(page, downloads, async () => {
      await fileMenu(page, 'exportSvg');
      await page.click('.modal footer button.primary');
    });
    await until(page, markNotice, true, { message: 'the Japanese notice of the export' });
    await page.click('#topbar .lang');
    await until(page, lang, 'en');
    const seen = await fate(page);
    if (seen === 'fading' && round < 5) continue;
    assert.equal(seen, 'gone', 'the passing notice in the old language');
    break;
  }
});
