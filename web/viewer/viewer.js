// The browser viewer: a recorded run replayed by tolvane.wasm and drawn on a
// canvas at the window's size, with the desktop viewer's keys, timeline bar,
// treasure counter, details panel and log panel. The log is text in the page.
import { loadModule, Replay, RecordError } from './module.js';
import { loadTiles, paintOps } from './painter.js';

const SPEEDS = [1, 2, 5, 10, 20, 50, 200];
// Playing never owes more than a second of actions: a stall does not turn into a burst.
const MOST_OWED_SECONDS = 1;
const TREASURE_TILE = 25;
const TRACK_INSET = 8;
const TRACK_HEIGHT = 10;
// The log keeps its newest lines in the page; a run of a million actions has
// far more than anyone scrolls through.
const MOST_LOG_LINES = 5000;
const ROLE_CLASSES = {
  0: 'body', 1: 'heading', 2: 'detail', 3: 'requirement', 4: 'miss', 5: 'training', 6: 'description',
  7: 'health-low', 8: 'health-middle', 9: 'health-high', 10: 'health-maximum', 255: 'stamp',
};

const canvas = document.getElementById('world');
const context = canvas.getContext('2d', { alpha: false });
const logBox = document.getElementById('log');
const detailsBox = document.getElementById('details');
const messageBox = document.getElementById('message');
const noticeBox = document.getElementById('notice');
const keysBox = document.getElementById('keys');
const opener = document.getElementById('opener');

const modulePromise = loadModule('/static/tolvane.wasm');
const tilesPromise = loadTiles('/static/tiles.png');
const fontPromise = document.fonts.load('14px Tolvane').catch(() => null);

const state = {
  replay: null,
  tiles: null,
  playing: false,
  speedIndex: 0,
  owed: 0,
  lastTime: null,
  logShown: 0,      // entries in the page's log, oldest first from logFirst
  logFirst: 0,
  dragging: false,
  addressAt: -1,
  addressTime: 0,
  looping: false,
};

export function timelineBarRect(width) { return { x: 160, y: 10, w: Math.max(width - 170, 40), h: 46 }; }
function trackRect(bar) { return { x: bar.x + TRACK_INSET, y: bar.y + 6, w: Math.max(bar.w - 2 * TRACK_INSET, 1), h: TRACK_HEIGHT }; }

function showMessage(text) {
  messageBox.textContent = text;
  messageBox.hidden = false;
  document.title = 'Tolvane replay';
}

function title() {
  const r = state.replay;
  return `Tolvane replay: action ${r.position} of ${r.count}`;
}

function roleSpan(segment) {
  const span = document.createElement('span');
  span.className = ROLE_CLASSES[segment.role] ?? 'body';
  span.textContent = segment.text;
  return span;
}

function lineElement(segments) {
  const line = document.createElement('div');
  line.className = 'line';
  for (const segment of segments) line.append(roleSpan(segment));
  return line;
}

// The log in the page follows the position: the log of N actions is the
// start of the log of any later position, so a move only drops or adds lines
// at the end.
function updateLog() {
  const r = state.replay;
  const count = r.logLineCount;
  const shownEnd = state.logFirst + state.logShown;
  if (count === shownEnd) return;
  const atBottom = logBox.scrollTop + logBox.clientHeight >= logBox.scrollHeight - 4;
  if (count < shownEnd && count >= state.logFirst) {
    for (let i = count; i < shownEnd; i += 1) logBox.lastElementChild.remove();
    state.logShown = count - state.logFirst;
  } else {
    let from = shownEnd;
    if (count < state.logFirst || count - state.logFirst > MOST_LOG_LINES) {
      logBox.replaceChildren();
      state.logFirst = Math.max(0, count - MOST_LOG_LINES);
      state.logShown = 0;
      from = state.logFirst;
    }
    const lines = document.createDocumentFragment();
    for (let i = from; i < count; i += 1) lines.append(lineElement(r.logLine(i)));
    logBox.append(lines);
    state.logShown = count - state.logFirst;
    while (state.logShown > MOST_LOG_LINES) {
      logBox.firstElementChild.remove();
      state.logFirst += 1;
      state.logShown -= 1;
    }
  }
  logBox.dataset.earlier = state.logFirst > 0 ? `${state.logFirst} earlier lines are not shown` : '';
  if (atBottom) logBox.scrollTop = logBox.scrollHeight;
}

function updateDetails() {
  const index = state.replay.selected;
  if (index < 0) {
    detailsBox.hidden = true;
    return;
  }
  detailsBox.replaceChildren(...state.replay.details(index).map(roleSpan));
  detailsBox.hidden = false;
}

function drawCounter(treasure) {
  context.fillStyle = 'rgba(68,68,68,0.667)';
  context.fillRect(10, 10, 140, 46);
  outline({ x: 10, y: 10, w: 140, h: 46 }, '#778888');
  const sx = (TREASURE_TILE % 8) * 64;
  const sy = Math.floor(TREASURE_TILE / 8) * 64;
  context.drawImage(state.tiles.sheet, sx, sy, 64, 64, -2, 4, 64, 64);
  context.save();
  context.beginPath();
  context.rect(10, 10, 140, 46);
  context.clip();
  context.fillStyle = '#ffffff';
  context.font = '26px Tolvane';
  context.textAlign = 'right';
  context.textBaseline = 'top';
  context.fillText(String(treasure), 142, 18);
  context.restore();
}

function outline(rect, colour) {
  context.strokeStyle = colour;
  context.lineWidth = 1;
  context.strokeRect(rect.x + 0.5, rect.y + 0.5, rect.w - 1, rect.h - 1);
}

function drawTimeline(width) {
  const r = state.replay;
  const bar = timelineBarRect(width);
  context.fillStyle = '#444444';
  context.fillRect(bar.x, bar.y, bar.w, bar.h);
  outline(bar, '#778888');
  const track = trackRect(bar);
  context.fillStyle = '#282828';
  context.fillRect(track.x, track.y, track.w, track.h);
  const count = r.count;
  const played = count === 0 ? track.w : Math.floor((r.position * track.w) / count);
  context.fillStyle = '#6e96d2';
  if (played > 0) context.fillRect(track.x, track.y, played, track.h);
  context.fillStyle = '#ffff88';
  context.fillRect(track.x + Math.min(played, track.w - 2), track.y - 3, 2, track.h + 6);
  context.save();
  context.beginPath();
  context.rect(bar.x, bar.y, bar.w, bar.h);
  context.clip();
  context.fillStyle = '#ffffff';
  context.font = '14px Tolvane';
  context.textBaseline = 'top';
  const speed = SPEEDS[state.speedIndex];
  context.fillText(`Action ${r.position} of ${count}   Depth ${r.depth + 1}   Round ${r.round}   ` +
                   `${state.playing ? 'Playing' : 'Paused'} at ${speed}/s   F1: keys`,
                   bar.x + TRACK_INSET, track.y + track.h + 4);
  context.restore();
}

function followAddress(now, force) {
  const at = state.replay.position;
  if (at === state.addressAt) return;
  // While playing the address follows four times a second: browsers slow down pages that replace it more often.
  if (!force && now - state.addressTime < 250) return;
  const url = new URL(window.location.href);
  url.searchParams.set('at', String(at));
  history.replaceState(null, '', url.pathname + url.search);
  state.addressAt = at;
  state.addressTime = now;
}

function playOn(dt) {
  const r = state.replay;
  if (!state.playing) return;
  const rate = SPEEDS[state.speedIndex];
  state.owed = Math.min(state.owed + Math.max(dt, 0) * rate, rate * MOST_OWED_SECONDS);
  while (state.owed >= 1 && r.position < r.count) {
    r.step();
    state.owed -= 1;
  }
  if (r.position >= r.count) {
    state.playing = false;
    state.owed = 0;
  }
}

function draw(now) {
  const r = state.replay;
  const dt = state.lastTime === null ? 0 : Math.min((now - state.lastTime) / 1000, 1);
  state.lastTime = now;
  playOn(dt);
  const width = window.innerWidth;
  const height = window.innerHeight;
  if (canvas.width !== width || canvas.height !== height) {
    canvas.width = width;
    canvas.height = height;
  }
  context.fillStyle = '#000000';
  context.fillRect(0, 0, width, height);
  const frame = r.frame(width, height, dt);
  const tiles = paintOps(context, state.tiles, frame);
  drawCounter(r.playerTreasure);
  drawTimeline(width);
  updateLog();
  updateDetails();
  document.title = title();
  followAddress(now, !state.playing);
  // What was drawn, for the page's tests: the tiles by map cell and the
  // log's lines (read from the page only when asked for).
  window.tolvaneDrawn = {
    position: r.position, count: r.count, width, height,
    camera: [frame.cameraX, frame.cameraY], tiles, logFirst: state.logFirst,
    get log() { return Array.from(logBox.children, (line) => line.textContent); },
  };
  if (window.tolvaneFirstFrame === undefined) window.tolvaneFirstFrame = performance.now();
}

function loop(now) {
  if (!state.replay) {
    state.looping = false;
    return;
  }
  draw(now);
  requestAnimationFrame(loop);
}

function seek(n) {
  state.playing = false;
  state.owed = 0;
  state.replay.seek(n);
}

function seekAtPointer(x) {
  const bar = timelineBarRect(window.innerWidth);
  const track = trackRect(bar);
  const offset = Math.min(Math.max(x - track.x, 0), track.w);
  // To the nearest action: a click on the track's right end is the end.
  seek(Math.floor((offset * state.replay.count + Math.floor(track.w / 2)) / track.w));
}

function inBar(x, y) {
  const bar = timelineBarRect(window.innerWidth);
  return x >= bar.x && x < bar.x + bar.w && y >= bar.y && y < bar.y + bar.h;
}

function onKey(event) {
  const r = state.replay;
  if (!r) return;
  switch (event.key) {
    case ' ':
      state.playing = !state.playing && r.position < r.count;
      state.owed = 0;
      break;
    case '+': case '=':
      state.speedIndex = Math.min(state.speedIndex + 1, SPEEDS.length - 1);
      break;
    case '-':
      state.speedIndex = Math.max(state.speedIndex - 1, 0);
      break;
    case 'ArrowRight':
      state.playing = false;
      r.step();
      break;
    case 'ArrowLeft':
      state.playing = false;
      r.stepBack();
      break;
    case 'Home': seek(0); break;
    case 'End': seek(r.count); break;
    case 'Tab': r.selectNext(); break;
    case 'F1': keysBox.hidden = !keysBox.hidden; break;
    default: return;
  }
  event.preventDefault();
}

canvas.addEventListener('pointerdown', (event) => {
  if (!state.replay || event.button !== 0) return;
  if (inBar(event.offsetX, event.offsetY)) {
    state.dragging = true;
    canvas.setPointerCapture(event.pointerId);
    seekAtPointer(event.offsetX);
  } else {
    state.replay.selectAt(event.offsetX, event.offsetY);
  }
});
canvas.addEventListener('pointermove', (event) => {
  if (state.dragging) seekAtPointer(event.offsetX);
});
canvas.addEventListener('pointerup', () => { state.dragging = false; });
window.addEventListener('keydown', onKey);

async function start(bytes, at) {
  let api;
  try {
    [api, state.tiles] = await Promise.all([modulePromise, tilesPromise, fontPromise]);
  } catch (error) {
    showMessage(`The viewer could not start: ${error.message}`);
    return;
  }
  if (state.replay) state.replay.free();
  state.replay = null;
  let replay;
  try {
    replay = new Replay(api, bytes);
  } catch (error) {
    showMessage(error instanceof RecordError ? error.message : `The run could not be replayed: ${error.message}`);
    return;
  }
  const recorded = Replay.versionOf(replay.recordBanner);
  const own = Replay.versionOf(replay.moduleBanner);
  noticeBox.hidden = recorded === own;
  if (recorded !== own) {
    noticeBox.textContent = `This run was recorded by Tolvane version ${recorded || '(none)'}; this viewer is ` +
                            `version ${own} and may not replay it as it was played.`;
  }
  messageBox.hidden = true;
  opener.hidden = true;
  state.replay = replay;
  state.playing = false;
  state.owed = 0;
  state.lastTime = null;
  state.logShown = 0;
  state.logFirst = 0;
  state.addressAt = -1;
  logBox.replaceChildren();
  if (at !== null) replay.seek(at);
  // One frame loop however many records are opened one after another.
  if (!state.looping) {
    state.looping = true;
    requestAnimationFrame(loop);
  }
}

function requestedPosition() {
  const at = new URLSearchParams(window.location.search).get('at');
  if (at === null || !/^\d+$/.test(at)) return null;
  return Number(at);
}

async function openFromServer(id) {
  let response;
  try {
    response = await (window.tolvaneRunDownload ?? fetch(`/runs/${encodeURIComponent(id)}.run`));
  } catch (error) {
    showMessage(`The run could not be downloaded: ${error.message}`);
    return;
  }
  if (!response.ok) {
    showMessage(response.status === 404 ? `There is no run ${id} on this server.`
                                        : `The run could not be downloaded: the server answered ${response.status}.`);
    return;
  }
  await start(new Uint8Array(await response.arrayBuffer()), requestedPosition());
}

async function openFile(file) {
  if (!file) return;
  await start(new Uint8Array(await file.arrayBuffer()), null);
}

function offerFiles() {
  opener.hidden = false;
  const input = document.getElementById('file');
  input.addEventListener('change', () => openFile(input.files[0]));
  window.addEventListener('dragover', (event) => event.preventDefault());
  window.addEventListener('drop', (event) => {
    event.preventDefault();
    openFile(event.dataTransfer.files[0]);
  });
}

const match = /^\/watch\/([^/]+)$/.exec(window.location.pathname);
if (match) {
  openFromServer(decodeURIComponent(match[1]));
} else {
  offerFiles();
}
window.tolvaneViewer = {
  get replay() { return state.replay; },
  seek,
  openBytes: (bytes) => start(bytes, null),
};
