// The site the browser tests open: the leaderboard server itself, started on
// free loopback ports in a temporary folder with runs submitted to it over
// its TCP protocol as the game submits them.
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import net from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';

export const ROOT = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
export const FIXTURES = path.join(ROOT, 'tests/fixtures/runs');

const SUBMIT_MARKER = 'BEGIN THE MINING LOG';

async function waitForFile(file, child, timeout = 20000) {
  const until = Date.now() + timeout;
  while (!existsSync(file) || readFileSync(file, 'utf8').trim() === '') {
    if (child.exitCode !== null) throw new Error(`the server ended with status ${child.exitCode}`);
    if (Date.now() > until) throw new Error(`the server wrote no ${path.basename(file)}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  return readFileSync(file, 'utf8').trim();
}

// One submission: the marker, the name between > and <, the record, a
// half-close, then the reply read to the end.
export function submit(port, name, bytes) {
  return new Promise((resolve, reject) => {
    const socket = net.connect({ host: '127.0.0.1', port });
    const reply = [];
    socket.on('connect', () => {
      socket.write(Buffer.concat([Buffer.from(`${SUBMIT_MARKER}>${name}<`, 'latin1'), bytes]));
      socket.end();
    });
    socket.on('data', (chunk) => reply.push(chunk));
    socket.on('end', () => resolve(Buffer.concat(reply).toString('utf8')));
    socket.on('error', reject);
  });
}

export class Site {
  static async start(game) {
    const folder = mkdtempSync(path.join(tmpdir(), 'tolvane-site-'));
    const portFile = path.join(folder, 'port');
    const child = spawn(game, ['--leaderboard-server'], {
      cwd: folder,
      stdio: ['ignore', 'ignore', 'pipe'],
      env: {
        ...process.env,
        TOLVANE_LEADERBOARD_BIND: '127.0.0.1',
        TOLVANE_LEADERBOARD_PORT: '0',
        TOLVANE_LEADERBOARD_PORT_FILE: portFile,
        TOLVANE_LEADERBOARD_HTTP_PORT: '0',
        TOLVANE_LOG: 'info',
      },
    });
    let stderr = '';
    // The HTTP port, picked by the system, is known from the server's log line.
    const httpPort = new Promise((resolve) => {
      child.stderr.on('data', (chunk) => {
        stderr = (stderr + chunk).slice(-4000);
        const found = /Serving the web pages on [\d.]+:(\d+)/.exec(stderr);
        if (found) resolve(Number(found[1]));
      });
    });
    const site = new Site(child, folder, () => stderr);
    try {
      site.port = Number(await waitForFile(portFile, child));
      site.httpPort = await Promise.race([httpPort, new Promise((resolve, reject) =>
        setTimeout(() => reject(new Error('the server named no HTTP port')), 20000))]);
    } catch (error) {
      await site.stop();
      throw new Error(`${error.message}: ${stderr}`);
    }
    site.base = `http://127.0.0.1:${site.httpPort}`;
    return site;
  }

  constructor(child, folder, stderr) {
    this.child = child;
    this.folder = folder;
    this.stderr = stderr;
    this.exited = new Promise((resolve) => child.on('exit', resolve));
  }

  // Submits the fixture's record under `name` and returns the run's id: the
  // newest row of the table in the order the runs were stored.
  async submitFixture(fixture, name) {
    const bytes = readFileSync(path.join(FIXTURES, `${fixture}.run`));
    const reply = await submit(this.port, name, bytes);
    if (reply.trim() !== 'OK.') throw new Error(`the server refused ${fixture}: ${reply}`);
    const table = await (await fetch(`${this.base}/api/v1/table?sort=stored&limit=10000`)).json();
    const row = table.rows.find((r) => r.name === name);
    if (!row) throw new Error(`${name} is not in the table`);
    return row.id;
  }

  async stop() {
    if (this.child.exitCode === null) this.child.kill('SIGTERM');
    await this.exited;
    rmSync(this.folder, { recursive: true, force: true });
  }
}
