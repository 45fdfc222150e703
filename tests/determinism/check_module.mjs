#!/usr/bin/env node
// node check_module.mjs TOLVANE.WASM RECORD DIGEST: replays RECORD through the
// browser module's C interface, the way the page does, and checks what it
// reads after every action against DIGEST, the record's digest from the
// normal build (replay_digest): the round, the depth, the generator and the
// log's length after each action, the fighters at the end, every log line's
// words, and seeks backwards and forwards. Names the first action where the
// module parts from the digest.
import { readFile } from 'node:fs/promises';
import process from 'node:process';

process.removeAllListeners('warning');
const { WASI } = await import('node:wasi');

const [modulePath, recordPath, digestPath] = process.argv.slice(2);
if (!digestPath) {
  process.stderr.write('usage: check_module.mjs TOLVANE.WASM RECORD DIGEST\n');
  process.exit(2);
}

function fail(message) {
  process.stderr.write(`check_module: ${recordPath}: ${message}\n`);
  process.exit(1);
}

// The digest: "action N WHAT key value ..." lines, then "end", the final
// state, then "log" and the log's text.
const digest = await readFile(digestPath, 'utf8');
const logStart = digest.indexOf('\nlog\n');
if (logStart < 0) fail('the digest has no log section');
const logText = digest.slice(logStart + 5);
const lines = digest.slice(0, logStart).split('\n');
const actions = [];
const fighters = [];
for (const line of lines) {
  const words = line.split(' ');
  if (words[0] === 'action') {
    actions[Number(words[1])] = {
      what: words[2],
      round: BigInt(words[4]),
      depth: Number(words[6]),
      rng: BigInt('0x' + words[8]),
      log: Number(words[10]),
    };
  } else if (words[0] === 'fighter') {
    const fields = {};
    for (let i = 2; i + 1 < words.length; i += 1) fields[words[i]] = words[i + 1];
    fighters.push(fields);
  }
}

const wasi = new WASI({ version: 'preview1', args: [], env: {} });
const module = await WebAssembly.compile(await readFile(modulePath));
const instance = await WebAssembly.instantiate(module, wasi.getImportObject());
wasi.initialize(instance);
const api = instance.exports;
const memory = () => new Uint8Array(api.memory.buffer);
const decoder = new TextDecoder('utf-8', { fatal: true });
const text = (pointer, size) => decoder.decode(memory().subarray(pointer, pointer + size));

const record = await readFile(recordPath);
const bytes = api.malloc(record.length);
memory().set(record, bytes);
const viewer = api.tolvane_viewer_create(bytes, record.length);
api.free(bytes);
if (viewer === 0) fail(`the module refused the record: ${text(api.tolvane_create_error(), api.tolvane_create_error_size())}`);

const count = api.tolvane_action_count(viewer);
if (count + 1 !== actions.length) fail(`the module reads ${count} actions, the digest has ${actions.length - 1}`);

function checkPosition(n, how) {
  const want = actions[n];
  const got = {
    // 64-bit results arrive as signed BigInts.
    round: BigInt.asUintN(64, api.tolvane_round(viewer)),
    depth: api.tolvane_depth(viewer),
    rng: BigInt.asUintN(64, api.tolvane_rng_state(viewer)),
    log: api.tolvane_log_line_count(viewer),
  };
  if (api.tolvane_position(viewer) !== n) fail(`${how}: the module stands at ${api.tolvane_position(viewer)}, not ${n}`);
  for (const key of ['round', 'depth', 'rng', 'log']) {
    if (got[key] !== want[key])
      fail(`the runs part at action ${n} (${want.what}, reached by ${how}): ${key} ${got[key]} in the module, ${want[key]} in the digest`);
  }
}

checkPosition(0, 'creation');
for (let n = 1; n <= count; n += 1) {
  if (api.tolvane_step(viewer) !== 1) fail(`a step at action ${n - 1} did nothing`);
  checkPosition(n, 'steps');
}
if (api.tolvane_step(viewer) !== 0) fail('a step past the end moved');

// The fighters at the end, field by field.
const fieldIds = { id: 0, name: 1, x: 2, y: 3, health: 4, max_health: 5, arm: 6, leg: 7, finger: 8, treasure: 9, tile: 10, hovers: 11 };
if (api.tolvane_fighter_count(viewer) !== fighters.length)
  fail(`${api.tolvane_fighter_count(viewer)} fighters in the module, ${fighters.length} in the digest`);
fighters.forEach((fields, index) => {
  for (const [name, id] of Object.entries(fieldIds)) {
    const got = api.tolvane_fighter_field(viewer, index, id);
    if (String(got) !== fields[name]) fail(`fighter ${index}'s ${name} is ${got} in the module, ${fields[name]} in the digest`);
  }
  const behaviour = api.tolvane_fighter_field(viewer, index, 12);
  if (String(behaviour) !== fields.behaviour) fail(`fighter ${index}'s behaviour is ${behaviour}, not ${fields.behaviour}`);
});

// Every log line worded by the module, time stamp and words, is the log's text.
let worded = '';
const lineCount = api.tolvane_log_line_count(viewer);
for (let line = 0; line < lineCount; line += 1) {
  const segments = api.tolvane_log_line_select(viewer, line);
  if (segments < 2) fail(`log line ${line} has ${segments} segments`);
  if (api.tolvane_segment_role(viewer, 0) !== 255) fail(`log line ${line} does not start with its time stamp`);
  for (let s = 0; s < segments; s += 1) worded += text(api.tolvane_segment_text(viewer, s), api.tolvane_segment_size(viewer, s));
}
if (worded !== logText) {
  let at = 0;
  while (at < worded.length && worded[at] === logText[at]) at += 1;
  fail(`the log text parts from the digest's at character ${at}: ${JSON.stringify(worded.slice(at, at + 60))}`);
}

// Seeks land where steps did: back to the start, to the middle, to the end.
for (const n of [0, Math.floor(count / 2), count, Math.floor(count / 3)]) {
  api.tolvane_seek(viewer, n);
  checkPosition(n, `a seek`);
}

// The player's details panel names the player and its health.
const segments = api.tolvane_fighter_details_select(viewer, 0);
let details = '';
for (let s = 0; s < segments; s += 1) details += text(api.tolvane_segment_text(viewer, s), api.tolvane_segment_size(viewer, s));
if (!details.includes("(that's you)") || !details.includes(`${api.tolvane_player_health(viewer)}/${api.tolvane_player_max_health(viewer)}`))
  fail(`the player's details read ${JSON.stringify(details)}`);

api.tolvane_viewer_free(viewer);
