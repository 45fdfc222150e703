#!/usr/bin/env node
// The browser viewer's figures, in headless chromium on loopback against a
// real server (build/tolvane --leaderboard-server in a temporary folder):
//   first frame   navigation to the first drawn frame of /watch/{id}?at=N,
//                 cold cache (a fresh profile, cache disabled); goal <= 500 ms
//   transferred   bytes on the wire for the page, its scripts, module, tile
//                 sheet and font, compressed as the server sends them
//                 (the run's record not counted); goal <= 400 KB
//   seek          one seek to a random position of a 1 000 000-byte record
//                 plus working its frame out; goal <= 16 ms
//   replay speed  actions per second of the timeline's replay in the page,
//                 as a ratio of the native build's (bench_browser_viewer_native);
//                 goal >= 0.5
// node bench/browser_viewer.mjs [BUILD_DIR]
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

import { Browser } from '../tests/browser/cdp.mjs';
import { Site } from '../tests/browser/site.mjs';

const build = path.resolve(process.argv[2] ?? 'build');
const scratch = mkdtempSync(path.join(tmpdir(), 'tolvane-viewer-bench-'));
const bigRecord = path.join(scratch, 'big.run');
const native = JSON.parse(execFileSync(path.join(build, 'bench_browser_viewer_native'), [bigRecord], { encoding: 'utf8' }));

const site = await Site.start(path.join(build, 'tolvane'));
const id = await site.submitFixture('treasure', 'BEN');
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const quantile = (values, q) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * q))];

try {
  // Cold first frames, each in a fresh browser.
  const firstFrames = [];
  let transferred = 0;
  const files = [];
  for (let round = 0; round < 5; round += 1) {
    const browser = await Browser.launch({ width: 1280, height: 800 });
    try {
      const page = browser.page;
      await page.send('Network.enable');
      await page.send('Network.setCacheDisabled', { cacheDisabled: true });
      const urls = new Map();
      let bytes = 0;
      const seen = [];
      browser.listeners.add((message) => {
        if (message.sessionId !== page.sessionId) return;
        if (message.method === 'Network.responseReceived') urls.set(message.params.requestId, message.params.response.url);
        if (message.method === 'Network.loadingFinished') {
          const url = urls.get(message.params.requestId) ?? '';
          if (url.includes('/runs/')) return;
          bytes += message.params.encodedDataLength;
          seen.push(`${new URL(url).pathname} ${message.params.encodedDataLength}`);
        }
      });
      await page.navigate(`${site.base}/watch/${id}?at=150`);
      firstFrames.push(await page.waitFor('window.tolvaneFirstFrame'));
      await new Promise((resolve) => setTimeout(resolve, 300));
      if (round === 0) {
        transferred = bytes;
        files.push(...seen);
      }
    } finally {
      await browser.close();
    }
  }

  // Seeks and the replay in one page, on the 1 000 000-byte record.
  const browser = await Browser.launch({ width: 1280, height: 800 });
  let seeks;
  let replay;
  try {
    const page = browser.page;
    await page.navigate(`${site.base}/watch`);
    const base64 = readFileSync(bigRecord).toString('base64');
    const figures = await page.evaluate(`(async () => {
      const m = await import('/static/module.js');
      const api = await m.loadModule('/static/tolvane.wasm');
      const bytes = Uint8Array.from(atob('${base64}'), (c) => c.charCodeAt(0));
      const builds = [];
      let r = null;
      for (let i = 0; i < 3; i += 1) {
        if (r) r.free();
        const t0 = performance.now();
        r = new m.Replay(api, bytes);
        builds.push(performance.now() - t0);
      }
      let seed = 12345;
      const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648);
      const seeks = [];
      for (let i = 0; i < 200; i += 1) {
        const at = next() % (r.count + 1);
        const t0 = performance.now();
        r.seek(at);
        r.frame(1280, 800, 0);
        seeks.push(performance.now() - t0);
      }
      r.seek(0);
      const t0 = performance.now();
      let steps = 0;
      while (steps < 200000 && r.step()) steps += 1;
      const stepping = performance.now() - t0;
      return { count: r.count, builds, seeks, steps, stepping };
    })()`);
    seeks = figures.seeks;
    replay = figures;
  } finally {
    await browser.close();
  }

  const browserRate = replay.count / (Math.min(...replay.builds) / 1000);
  const nativeRate = native.actions / native.seconds;
  const report = {
    first_frame_ms: { median: median(firstFrames), all: firstFrames.map((v) => Math.round(v)) },
    transferred_bytes: transferred,
    transferred_files: files,
    seek_ms: { median: median(seeks), p95: quantile(seeks, 0.95), max: Math.max(...seeks) },
    replay: {
      actions: replay.count,
      browser_actions_per_s: Math.round(browserRate),
      native_actions_per_s: Math.round(nativeRate),
      ratio: Number((browserRate / nativeRate).toFixed(3)),
      browser_stepping_actions_per_s: Math.round(replay.steps / (replay.stepping / 1000)),
    },
  };
  console.log(JSON.stringify(report, null, 2));
} finally {
  await site.stop();
  rmSync(scratch, { recursive: true, force: true });
}
