// The editor's preferences belong to the service: what an older version kept in the page's
// storage (one port's) moves there once, the page then reads them from the service, and a
// change made in the page reaches the service's data folder.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { journey, until } from './harness.mjs';
import { keptPreferences } from './helpers.mjs';

journey('preferences', async ({ page, base, token, dataDir }) => {
  const stored = () => keptPreferences(base, token);
  const oldKeys = () =>
    page.evaluate(() =>
      ['quorlin.lang', 'quorlin.recentFiles', 'quorlin.tracePresets'].filter(
        (k) => localStorage.getItem(k) !== null,
      ),
    );
  assert.deepEqual(await stored(), {});
  // The page was opened with the token in its address and took it out at once.
  assert.equal(new URL(page.url()).search, '', page.url());
  assert.equal(await page.evaluate(() => location.href.includes('token')), false);

  // What an older version left in the page's storage.
  const presets = [{ name: 'fine lines', settings: { threshold: 150 } }];
  await page.evaluate((list) => {
    localStorage.setItem('quorlin.lang', 'en');
    localStorage.setItem('quorlin.recentFiles', JSON.stringify(['old plan.tresk']));
    localStorage.setItem('quorlin.tracePresets', JSON.stringify(list));
  }, presets);
  await page.reload();
  await page.waitForFunction(() => window.quorlin && document.querySelector('#layers li'));
  const moved = await until(
    page,
    async () => {
      const p = await stored();
      return p.language === 'en' && p.recent_files && p.trace_presets ? p : null;
    },
    Boolean,
    { timeout: 20000, message: 'the page moved its stored preferences to the service' },
  );
  assert.deepEqual(moved, {
    language: 'en',
    recent_files: ['old plan.tresk'],
    trace_presets: presets,
  });
  await until(page, oldKeys, [], { message: 'the page storage no longer holds them' });
  await until(page, () => page.getAttribute('html', 'lang'), 'en');
  await page.waitForSelector('#start-recent:not([hidden])');
  await until(
    page,
    () => page.$$eval('#start-recent .recent-item', (b) => b.map((x) => x.dataset.recent)),
    ['old plan.tresk'],
  );

  // Moved once: a value left in the page's storage later does not replace the service's.
  await page.evaluate(() => localStorage.setItem('quorlin.lang', 'ja'));
  await page.reload();
  await page.waitForFunction(() => window.quorlin && document.querySelector('#layers li'));
  await until(page, async () => (await oldKeys()).length === 0, true, {
    timeout: 20000,
    message: 'the late value was dropped',
  });
  await until(page, () => page.getAttribute('html', 'lang'), 'en');
  assert.equal((await stored()).language, 'en');

  // A change of language in the page is kept by the service, in its data folder.
  await page.click('button.lang[data-cmd="language"]');
  await until(page, async () => (await stored()).language === 'ja', true, {
    timeout: 20000,
    message: 'the chosen language reached the service',
  });
  const file = JSON.parse(readFileSync(path.join(dataDir, 'settings', 'preferences.json'), 'utf8'));
  assert.equal(file.language, 'ja');
  assert.deepEqual(await oldKeys(), []);
});
