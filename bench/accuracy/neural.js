// Runs basic-pitch (the npm package @spotify/basic-pitch) on one recording.
//
// usage: node neural.js MODULES_DIR INPUT.f32 OUTPUT.json
//
// INPUT.f32 holds mono 22,050 Hz samples as little-endian 32-bit floats (neural.py
// resamples the recording). The package's own model and note decoding are used with the
// decoder's default thresholds; OUTPUT.json gets {"notes": [[pitch, start ms, duration ms,
// velocity]]}, the converter's own layout, so that the same scoring reads both.
'use strict';
const fs = require('fs');
const path = require('path');

const [modulesDir, inputPath, outputPath] = process.argv.slice(2);
const load = (name) => require(path.join(modulesDir, 'node_modules', name));
const tf = load('@tensorflow/tfjs');
const wasm = load('@tensorflow/tfjs-backend-wasm');
const basicPitch = load('@spotify/basic-pitch');

async function main() {
  // The WebAssembly backend: tfjs's plain JavaScript one gives the same notes, slower.
  wasm.setWasmPaths(path.join(modulesDir, 'node_modules', '@tensorflow', 'tfjs-backend-wasm', 'dist') + path.sep);
  await tf.setBackend(process.env.NEURAL_BACKEND || 'wasm');
  await tf.ready();
  // tf.signal.frame pads the last frame with tf.fill and no dtype, which the JavaScript
  // backend infers and the WebAssembly one (3.x) rejects ("Unknown dtype undefined"); the
  // padding is float.
  const fill = tf.getKernel('Fill', 'wasm');
  if (fill) {
    tf.unregisterKernel('Fill', 'wasm');
    tf.registerKernel({ ...fill, kernelFunc: (args) => fill.kernelFunc({
      ...args, attrs: { ...args.attrs, dtype: args.attrs.dtype || 'float32' } }) });
  }

  const modelDir = path.join(modulesDir, 'node_modules', '@spotify', 'basic-pitch', 'model');
  const manifest = JSON.parse(fs.readFileSync(path.join(modelDir, 'model.json'), 'utf8'));
  const weightSpecs = [];
  const buffers = [];
  for (const group of manifest.weightsManifest) {
    weightSpecs.push(...group.weights);
    for (const file of group.paths) buffers.push(fs.readFileSync(path.join(modelDir, file)));
  }
  const weights = Buffer.concat(buffers);
  const model = await tf.loadGraphModel(tf.io.fromMemory({
    modelTopology: manifest.modelTopology, weightSpecs,
    weightData: weights.buffer.slice(weights.byteOffset, weights.byteOffset + weights.length),
    format: manifest.format, generatedBy: manifest.generatedBy, convertedBy: manifest.convertedBy,
  }));

  const bytes = fs.readFileSync(inputPath);
  const samples = new Float32Array(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length));
  const frames = [];
  const onsets = [];
  const contours = [];
  await new basicPitch.BasicPitch(model).evaluateModel(samples, (f, o, c) => {
    frames.push(...f);
    onsets.push(...o);
    contours.push(...c);
  }, () => {});
  // outputToNotesPoly's own defaults: onset threshold 0.5, frame threshold 0.3, notes of 5
  // frames (58 ms) at least, onsets inferred, the "melodia" trick on.
  const notes = basicPitch.noteFramesToTime(basicPitch.outputToNotesPoly(frames, onsets));
  const rows = notes.map((note) => [note.pitchMidi, 1000 * note.startTimeSeconds, 1000 * note.durationSeconds,
    Math.max(1, Math.min(127, Math.round(127 * note.amplitude)))]);
  rows.sort((a, b) => a[1] - b[1] || a[0] - b[0]);
  fs.writeFileSync(outputPath, JSON.stringify({ notes: rows }));
}

main().catch((error) => {
  console.error(error && error.stack ? error.stack : String(error));
  process.exit(1);
});
