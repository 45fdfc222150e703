#!/usr/bin/env node
// Takes docs/browser-viewer.png: a run submitted to a real server, watched in
// headless chromium at a moment with a fight on screen and the player selected.
// node tests/browser/screenshot.mjs [BUILD_DIR] [FIXTURE] [AT] [OUT]
import { writeFileSync } from 'node:fs';
import path from 'node:path';

import { Browser } from './cdp.mjs';
import { ROOT, Site } from './site.mjs';

const [build = 'build', fixture = 'death', at = '40', out = path.join(ROOT, 'docs/browser-viewer.png')] = process.argv.slice(2);
const site = await Site.start(path.join(path.resolve(build), 'tolvane'));
const browser = await Browser.launch({ width: 1280, height: 800 });
try {
  const id = await site.submitFixture(fixture, 'PIC');
  await browser.page.navigate(`${site.base}/watch/${id}?at=${at}`);
  await browser.page.waitFor(`window.tolvaneDrawn && tolvaneDrawn.position === ${Number(at)}`);
  await browser.page.key('Tab', 'Tab', 9);
  await browser.page.waitFor(`!document.getElementById('details').hidden`);
  await new Promise((resolve) => setTimeout(resolve, 300));
  writeFileSync(out, await browser.page.screenshot());
  console.log(`wrote ${out}`);
} finally {
  await browser.close();
  await site.stop();
}
