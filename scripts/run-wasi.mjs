#!/usr/bin/env node
// node scripts/run-wasi.mjs PROGRAM.wasm [ARGUMENTS...]: runs a WebAssembly
// program built for wasm32-wasi under Node.js's WASI, with the file system
// open to it (absolute paths, and paths relative to the working directory),
// and exits with its exit status.
import { readFile } from 'node:fs/promises';
import process from 'node:process';

// Node.js warns on every use that its WASI is experimental; the programs'
// standard error is what the caller reads.
process.removeAllListeners('warning');
const { WASI } = await import('node:wasi');

const [program, ...args] = process.argv.slice(2);
if (!program) {
  process.stderr.write('usage: run-wasi.mjs PROGRAM.wasm [ARGUMENTS...]\n');
  process.exit(2);
}
const wasi = new WASI({
  version: 'preview1',
  args: [program, ...args],
  env: {},
  preopens: { '/': '/', '.': process.cwd() },
  returnOnExit: true,
});
const module = await WebAssembly.compile(await readFile(program));
const instance = await WebAssembly.instantiate(module, wasi.getImportObject());
process.exitCode = wasi.start(instance);
