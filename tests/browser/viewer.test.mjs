// The browser viewer in headless chromium against a real server: what a
// /watch page draws and lists is what the view layer and tolvane-tool give
// for the same record and position, the keys and the timeline bar move the
// position, and records from disk, broken records, records of another
// version and unknown runs are handled.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { Browser } from './cdp.mjs';
import { startDevSite } from './dev_site.mjs';
import { FIXTURES, ROOT, Site } from './site.mjs';

const BUILD = process.env.TOLVANE_BUILD_DIR ?? path.join(ROOT, 'build');
const TOOL = process.env.TOLVANE_TOOL ?? path.join(BUILD, 'tolvane-tool');
const EXPECTED = process.env.TOLVANE_EXPECTED_FRAME ?? path.join(BUILD, 'browser_expected_frame');
const WIDTH = 1280;
const HEIGHT = 800;

let browser;
let page;
let site;
let base;
let scratch;
const ids = {};

async function openSite() {
  if (process.env.TOLVANE_DEV_SITE) {
    // Working on the page alone: the fixtures under their own names.
    const server = await startDevSite(BUILD);
    for (const name of ['death', 'treasure', 'linger-treasure', 'locks']) ids[name] = name;
    return { base: `http://127.0.0.1:${server.address().port}`, stop: () => server.close() };
  }
  const started = await Site.start(process.env.TOLVANE_GAME ?? path.join(BUILD, 'tolvane'));
  for (const [name, player] of [['death', 'DEA'], ['treasure', 'TRE'], ['linger-treasure', 'LIN'], ['locks', 'LOC']]) {
    ids[name] = await started.submitFixture(name, player);
  }
  return started;
}

before(async () => {
  scratch = mkdtempSync(path.join(tmpdir(), 'tolvane-browser-test-'));
  site = await openSite();
  base = site.base;
  browser = await Browser.launch({ width: WIDTH, height: HEIGHT });
  page = browser.page;
});

after(async () => {
  await browser?.close();
  await site?.stop();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

async function open(url) {
  await page.navigate(`${base}${url}`);
}

// The frame drawn for the position the page is at, once it is there.
async function drawnAt(position) {
  return page.waitFor(`window.tolvaneDrawn && tolvaneDrawn.position === ${position} && tolvaneDrawn`);
}

function toolLog(fixture, actions) {
  const prefix = path.join(scratch, `${fixture}-${actions}.run`);
  execFileSync(EXPECTED, ['prefix', path.join(FIXTURES, `${fixture}.run`), String(actions), prefix]);
  return execFileSync(TOOL, ['log', prefix], { encoding: 'utf8', maxBuffer: 1 << 28 });
}

function expectedTiles(fixture, actions) {
  return JSON.parse(execFileSync(EXPECTED, ['tiles', path.join(FIXTURES, `${fixture}.run`), String(actions),
                                           String(WIDTH), String(HEIGHT)], { encoding: 'utf8' }));
}

const byCell = (a, b) => a[0] - b[0] || a[1] - b[1] || a[2] - b[2];

function actionCount(fixture) {
  const bytes = readFileSync(path.join(FIXTURES, `${fixture}.run`));
  return bytes.length;  // an upper bound; the page says the count
}

describe('a run at a position', () => {
  // Moments of several runs: the start, the middle, the end, and positions
  // on each of the four levels, each drawn as the view layer computes it.
  const moments = [['death', 0], ['death', 40], ['death', 94], ['treasure', 12], ['treasure', 110],
                   ['treasure', 150], ['linger-treasure', 2100], ['locks', 150]];
  for (const [fixture, at] of moments) {
    test(`${fixture} at ${at}: title, log and tiles`, async () => {
      await open(`/watch/${ids[fixture]}?at=${at}`);
      const drawn = await drawnAt(at);
      const title = await page.evaluate('document.title');
      assert.match(title, new RegExp(`^Tolvane replay: action ${at} of ${drawn.count}$`));
      assert.ok(at <= drawn.count && drawn.count < actionCount(fixture));
      assert.equal(drawn.logFirst, 0);
      assert.equal(drawn.log.join(''), toolLog(fixture, at));
      const tiles = [...drawn.tiles].sort(byCell);
      assert.ok(tiles.length > 50, `only ${tiles.length} tiles drawn`);
      assert.deepEqual(tiles, expectedTiles(fixture, at));
      assert.deepEqual(page.errors, []);
    });
  }

  test('the log is text in the page', async () => {
    await open(`/watch/${ids.death}?at=30`);
    await drawnAt(30);
    const selected = await page.evaluate(`(() => {
      const range = document.createRange();
      range.selectNodeContents(document.getElementById('log'));
      getSelection().removeAllRanges();
      getSelection().addRange(range);
      return getSelection().toString();
    })()`);
    assert.ok(selected.includes('Astronaut'), selected);
  });
});

describe('served by the server', () => {
  test('the table links every kept run to its viewer page, served with the module and assets', async (t) => {
    if (process.env.TOLVANE_DEV_SITE) {
      t.skip('the development site has no table');
      return;
    }
    const table = await (await fetch(`${base}/`)).text();
    for (const fixture of ['death', 'treasure', 'linger-treasure', 'locks']) {
      assert.ok(table.includes(`href="/watch/${ids[fixture]}"`), `no Watch link for ${fixture}`);
    }
    const types = {
      '/watch': 'text/html', '/static/viewer.js': 'text/javascript', '/static/module.js': 'text/javascript',
      '/static/painter.js': 'text/javascript', '/static/viewer.css': 'text/css', '/static/tolvane.wasm': 'application/wasm',
      '/static/tiles.png': 'image/png', '/static/regular.ttf': 'font/ttf', '/static/bold.ttf': 'font/ttf',
    };
    for (const [file, type] of Object.entries(types)) {
      const response = await fetch(`${base}${file}`);
      assert.equal(response.status, 200, file);
      assert.ok(response.headers.get('content-type').startsWith(type), `${file}: ${response.headers.get('content-type')}`);
    }
    const wasm = new Uint8Array(await (await fetch(`${base}/static/tolvane.wasm`)).arrayBuffer());
    assert.ok(WebAssembly.validate(wasm));
    assert.deepEqual(new Uint8Array(await (await fetch(`${base}/static/tiles.png`)).arrayBuffer()),
                     new Uint8Array(readFileSync(path.join(ROOT, 'assets/tiles.png'))));
  });
});

describe('controls', () => {
  test('Space plays, End goes to the end, Left steps back, the address follows', async () => {
    await open(`/watch/${ids['linger-treasure']}?at=10`);
    const start = await drawnAt(10);
    await page.key('+', 'Equal', 187);
    await page.key('+', 'Equal', 187);
    await page.key(' ', 'Space', 32);
    await page.waitFor('tolvaneDrawn.position >= 14');
    await page.key(' ', 'Space', 32);
    const paused = await page.evaluate('tolvaneDrawn.position');
    await new Promise((resolve) => setTimeout(resolve, 300));
    assert.equal(await page.evaluate('tolvaneDrawn.position'), paused);
    assert.equal(await page.waitFor(`location.search === '?at=${paused}' && location.search`), `?at=${paused}`);

    await page.key('End', 'End', 35);
    await drawnAt(start.count);
    await page.key('ArrowLeft', 'ArrowLeft', 37);
    await drawnAt(start.count - 1);
    assert.equal(await page.waitFor(`document.title.endsWith('${start.count - 1} of ${start.count}') && document.title`),
                 `Tolvane replay: action ${start.count - 1} of ${start.count}`);
    await page.key('ArrowRight', 'ArrowRight', 39);
    await drawnAt(start.count);
    await page.key('Home', 'Home', 36);
    await drawnAt(0);
  });

  test('a click or a drag on the timeline bar seeks', async () => {
    await open(`/watch/${ids['linger-treasure']}`);
    const { count } = await drawnAt(0);
    // The track runs from x 168 to width - 18 (the bar's inset), 16 pixels below the top.
    const left = 168;
    const trackWidth = WIDTH - 170 - 16;
    const x = left + Math.round(trackWidth / 4);
    await page.click(x, 20);
    const wanted = Math.floor(((x - left) * count + Math.floor(trackWidth / 2)) / trackWidth);
    await drawnAt(wanted);
    assert.match(await page.evaluate('location.search'), new RegExp(`at=${wanted}$`));
    await page.send('Input.dispatchMouseEvent', { type: 'mousePressed', x: left + 10, y: 20, button: 'left', buttons: 1, clickCount: 1 });
    await page.send('Input.dispatchMouseEvent', { type: 'mouseMoved', x: left + trackWidth, y: 20, button: 'left', buttons: 1 });
    await page.send('Input.dispatchMouseEvent', { type: 'mouseReleased', x: left + trackWidth, y: 20, button: 'left', buttons: 0, clickCount: 1 });
    await drawnAt(count);
  });

  test('Tab and a click select a fighter, F1 shows the keys', async () => {
    await open(`/watch/${ids.death}?at=40`);
    await drawnAt(40);
    assert.equal(await page.evaluate(`document.getElementById('details').hidden`), true);
    await page.key('Tab', 'Tab', 9);
    const details = await page.waitFor(`!document.getElementById('details').hidden && document.getElementById('details').textContent`);
    assert.ok(details.includes("(that's you)"), details);
    // A click on the player's sprite selects the player again after a click on empty ground cleared it.
    await page.click(5, 300);
    await page.waitFor(`document.getElementById('details').hidden`);
    const player = await page.evaluate(`(() => { const r = tolvaneViewer.replay; return [r.api.tolvane_fighter_field(r.handle, 0, 2), r.api.tolvane_fighter_field(r.handle, 0, 3)]; })()`);
    const [cx, cy] = (await page.evaluate('tolvaneDrawn.camera'));
    await page.click(player[0] * 64 - cx + 32, player[1] * 64 - cy + 32);
    const clicked = await page.waitFor(`!document.getElementById('details').hidden && document.getElementById('details').textContent`);
    assert.ok(clicked.includes("(that's you)"), clicked);
    assert.equal(await page.evaluate(`document.getElementById('keys').hidden`), true);
    await page.key('F1', 'F1', 112);
    await page.waitFor(`!document.getElementById('keys').hidden`);
  });
});

describe('records from elsewhere', () => {
  async function openFile(file) {
    await open('/watch');
    await page.waitFor(`!document.getElementById('opener').hidden`);
    const { root } = await page.send('DOM.getDocument');
    const { nodeId } = await page.send('DOM.querySelector', { nodeId: root.nodeId, selector: '#file' });
    await page.send('DOM.setFileInputFiles', { nodeId, files: [file] });
  }

  test('/watch opens a record from a file', async () => {
    await openFile(path.join(FIXTURES, 'treasure.run'));
    const drawn = await drawnAt(0);
    assert.equal(await page.evaluate('document.title'), `Tolvane replay: action 0 of ${drawn.count}`);
    await page.key('End', 'End', 35);
    const end = await drawnAt(drawn.count);
    assert.equal(end.log.join(''), execFileSync(TOOL, ['log', path.join(FIXTURES, 'treasure.run')], { encoding: 'utf8' }));
  });

  test('a file that is not a record says so', async () => {
    const broken = path.join(scratch, 'broken.run');
    writeFileSync(broken, Buffer.from([0xfe, 1, 2, 3, 4, 5]));
    await openFile(broken);
    const message = await page.waitFor(`!document.getElementById('message').hidden && document.getElementById('message').textContent`);
    assert.match(message, /^not a Tolvane run record: Invalid value \(u128 range\)/);
    assert.equal(await page.evaluate('document.title'), 'Tolvane replay');
  });

  test('a record of another version is replayed with a notice', async () => {
    const bytes = readFileSync(path.join(FIXTURES, 'death.run'));
    const banner = bytes.subarray(1, 1 + bytes[0]).toString('latin1');
    assert.match(banner, /tolvane version: 1\.0\.0/);
    const other = Buffer.from(bytes);
    other.set(Buffer.from(banner.replace('1.0.0', '0.9.7'), 'latin1'), 1);
    const file = path.join(scratch, 'other-version.run');
    writeFileSync(file, other);
    await openFile(file);
    await drawnAt(0);
    const notice = await page.waitFor(`!document.getElementById('notice').hidden && document.getElementById('notice').textContent`);
    assert.match(notice, /recorded by Tolvane version 0\.9\.7; this viewer is version 1\.0\.0/);
  });

  test('a run the server does not have', async () => {
    await open('/watch/999999?at=3');
    const message = await page.waitFor(`!document.getElementById('message').hidden && document.getElementById('message').textContent`);
    assert.equal(message, 'There is no run 999999 on this server.');
  });
});
