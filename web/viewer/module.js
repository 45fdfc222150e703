// tolvane.wasm, the world and its view layer, wrapped for the page: a Replay
// is one run record replayed in the browser, read through the module's C
// interface (web/wasm/viewer_api.h).

const OPS_STRIDE = 10;

// The module writes nothing but may name these three; a replay never calls them.
function systemImports(memory) {
  return {
    fd_close: () => 0,
    fd_seek: () => 0,
    fd_write: (fd, iovs, count, written) => {
      const view = new DataView(memory().buffer);
      let total = 0;
      for (let i = 0; i < count; i += 1) total += view.getUint32(iovs + i * 8 + 4, true);
      view.setUint32(written, total, true);
      return 0;
    },
  };
}

export async function loadModule(url) {
  let exports = null;
  const memory = () => exports.memory;
  const imports = { wasi_snapshot_preview1: systemImports(memory) };
  const response = fetch(url);
  const { instance } = await WebAssembly.instantiateStreaming(response, imports).catch(async () =>
    WebAssembly.instantiate(await (await fetch(url)).arrayBuffer(), imports));
  exports = instance.exports;
  if (exports._initialize) exports._initialize();
  return exports;
}

const decoder = new TextDecoder('utf-8');

function text(api, pointer, size) {
  return decoder.decode(new Uint8Array(api.memory.buffer, pointer, size));
}

export class RecordError extends Error {}

export class Replay {
  // Replays the whole record once; throws a RecordError with the reader's
  // words when the bytes are not a run record.
  constructor(api, bytes) {
    this.api = api;
    const pointer = api.malloc(bytes.length);
    new Uint8Array(api.memory.buffer, pointer, bytes.length).set(bytes);
    this.handle = api.tolvane_viewer_create(pointer, bytes.length);
    api.free(pointer);
    if (!this.handle) {
      throw new RecordError(`not a Tolvane run record: ${text(api, api.tolvane_create_error(), api.tolvane_create_error_size())}`);
    }
    this.recordBanner = text(api, api.tolvane_record_banner(this.handle), api.tolvane_record_banner_size(this.handle));
    this.moduleBanner = text(api, api.tolvane_version_banner(), api.tolvane_version_banner_size());
  }

  static versionOf(banner) {
    const found = /tolvane version: ([^\r\n]*)/.exec(banner);
    return found ? found[1] : banner.trim();
  }

  get count() { return this.api.tolvane_action_count(this.handle); }
  get position() { return this.api.tolvane_position(this.handle); }
  get depth() { return this.api.tolvane_depth(this.handle); }
  get round() { return BigInt.asUintN(64, this.api.tolvane_round(this.handle)); }
  get playerTreasure() { return this.api.tolvane_fighter_field(this.handle, 0, 9); }
  get selected() { return this.api.tolvane_selected(this.handle); }
  get logLineCount() { return this.api.tolvane_log_line_count(this.handle); }

  seek(n) { this.api.tolvane_seek(this.handle, Math.max(0, Math.min(n, this.count))); }
  step() { return this.api.tolvane_step(this.handle) === 1; }
  stepBack() { if (this.position > 0) this.seek(this.position - 1); }
  selectNext() { this.api.tolvane_select_next(this.handle); }
  selectAt(x, y) { return this.api.tolvane_select_at(this.handle, x, y); }

  // The frame's drawing operations, ten numbers each, valid until the next call.
  frame(width, height, dt) {
    const count = this.api.tolvane_frame_prepare(this.handle, width, height, dt);
    const pointer = this.api.tolvane_frame_ops(this.handle);
    return {
      ops: new Int32Array(this.api.memory.buffer, pointer, count * OPS_STRIDE),
      count,
      cameraX: this.api.tolvane_frame_camera_x(this.handle),
      cameraY: this.api.tolvane_frame_camera_y(this.handle),
    };
  }

  // The segments last selected: [{ text, role }], role 255 for a time stamp.
  segments(count) {
    const out = [];
    for (let s = 0; s < count; s += 1) {
      out.push({
        text: text(this.api, this.api.tolvane_segment_text(this.handle, s), this.api.tolvane_segment_size(this.handle, s)),
        role: this.api.tolvane_segment_role(this.handle, s),
      });
    }
    return out;
  }

  logLine(index) { return this.segments(this.api.tolvane_log_line_select(this.handle, index)); }
  details(index) { return this.segments(this.api.tolvane_fighter_details_select(this.handle, index)); }

  free() {
    if (this.handle) this.api.tolvane_viewer_free(this.handle);
    this.handle = 0;
  }
}

export { OPS_STRIDE };
