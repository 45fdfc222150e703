// Serves the viewer's files straight from the source tree and the build, and
// fixture records as /runs/{name}.run: for working on the page without the
// server. node tests/browser/dev_site.mjs BUILD_DIR [PORT]
import { readFileSync } from 'node:fs';
import http from 'node:http';
import path from 'node:path';

import { FIXTURES, ROOT } from './site.mjs';

const TYPES = { '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm', '.png': 'image/png', '.ttf': 'font/ttf' };

export function startDevSite(buildDir, port = 0) {
  const files = (pathname) => {
    if (pathname === '/watch' || pathname.startsWith('/watch/')) return path.join(ROOT, 'web/viewer/index.html');
    const runs = /^\/runs\/([\w-]+)\.run$/.exec(pathname);
    if (runs) return path.join(FIXTURES, `${runs[1]}.run`);
    const name = pathname.replace(/^\/static\//, '');
    if (name === pathname || name.includes('/')) return null;
    if (name === 'tolvane.wasm') return path.join(buildDir, 'wasm/tolvane.wasm');
    if (name === 'tiles.png') return path.join(ROOT, 'assets/tiles.png');
    if (name.endsWith('.ttf')) return path.join(ROOT, 'assets/fonts', name);
    return path.join(ROOT, 'web/viewer', name);
  };
  const server = http.createServer((request, response) => {
    const file = files(new URL(request.url, 'http://x').pathname);
    let body;
    try {
      body = file && readFileSync(file);
    } catch {
      body = null;
    }
    if (!body) {
      response.writeHead(404, { 'content-type': 'text/plain' });
      response.end('not found');
      return;
    }
    response.writeHead(200, { 'content-type': TYPES[path.extname(file)] ?? (file.endsWith('.html') ? 'text/html' : 'application/octet-stream') });
    response.end(body);
  });
  return new Promise((resolve) => server.listen(port, '127.0.0.1', () => resolve(server)));
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const server = await startDevSite(path.resolve(process.argv[2] ?? 'build'), Number(process.argv[3] ?? 0));
  console.log(`http://127.0.0.1:${server.address().port}/watch`);
}
