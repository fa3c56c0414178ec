// Computes the reference outputs of the face networks with the face-api
// package's own JavaScript (its bundled tfjs on the pure-JavaScript cpu
// backend) for the PPM pictures beside this file, and writes reference.json.
// The model test checks the ONNX conversion against these numbers.
//
//     node make-reference.mjs PACKAGE_DIR [FACE_A.ppm FACE_B.ppm]
//
// PACKAGE_DIR is the unpacked npm tarball of @vladmandic/face-api 1.7.15
// (the folder holding dist/ and model/). With the two face pictures of
// tests/data/faces given as binary PPM files, it first cuts the pictures the
// references are computed on (150 x 150 chips and 112 x 112 squares, written
// beside this file). Run once; commit the PPM files and reference.json.
import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const pkg = process.argv[2];
if (!pkg) throw new Error('usage: node make-reference.mjs PACKAGE_DIR');

// The browser bundle wants these before it is loaded.
globalThis.window = globalThis;
globalThis.document = {};
const faceapi = await import(pathToFileURL(join(pkg, 'dist/face-api.esm.js')).href);
const tf = faceapi.tf;
await tf.setBackend('cpu');
await tf.ready();

async function weightMap(name) {
  const manifest = JSON.parse(readFileSync(join(pkg, 'model', `${name}-weights_manifest.json`), 'utf8'));
  const specs = [];
  const buffers = [];
  for (const group of manifest) {
    specs.push(...group.weights);
    for (const p of group.paths) buffers.push(readFileSync(join(pkg, 'model', p)));
  }
  const all = Buffer.concat(buffers);
  const data = all.buffer.slice(all.byteOffset, all.byteOffset + all.byteLength);
  return tf.io.decodeWeights(data, specs);
}

// A binary PPM (P6, 8 bits) as an int32 tensor [h, w, 3] in RGB order.
function readPpm(file) {
  const bytes = readFileSync(file.includes('/') ? file : join(here, file));
  const fields = [];
  let i = 0;
  while (fields.length < 4) {
    while (/\s/.test(String.fromCharCode(bytes[i]))) i++;
    if (bytes[i] === 0x23) { while (bytes[i] !== 0x0a) i++; continue; }
    let s = '';
    while (!/\s/.test(String.fromCharCode(bytes[i]))) s += String.fromCharCode(bytes[i++]);
    fields.push(s);
  }
  i++;
  const [magic, w, h, max] = [fields[0], Number(fields[1]), Number(fields[2]), Number(fields[3])];
  if (magic !== 'P6' || max !== 255) throw new Error(`${file}: not an 8-bit P6 picture`);
  return tf.tensor3d(Int32Array.from(bytes.subarray(i, i + w * h * 3)), [h, w, 3], 'int32');
}

function writePpm(file, tensor) {
  const [h, w] = tensor.shape;
  const header = Buffer.from(`P6\n${w} ${h}\n255\n`, 'latin1');
  writeFileSync(join(here, file), Buffer.concat([header, Buffer.from(Uint8Array.from(tensor.dataSync()))]));
}

// A square of the picture (left, top, side) scaled bilinearly to size.
function cut(picture, left, top, side, size) {
  return tf.tidy(() => {
    const square = tf.slice(picture, [top, left, 0], [side, side, 3]).toFloat();
    return tf.image.resizeBilinear(square, [size, size]).round().clipByValue(0, 255).toInt();
  });
}

if (process.argv.length >= 5) {
  const [a, b] = [process.argv[3], process.argv[4]].map((f) => readPpm(f));
  writePpm('chip-a.ppm', cut(a, 110, 40, 180, 150));
  writePpm('chip-b.ppm', cut(b, 115, 50, 170, 150));
  writePpm('square-a.ppm', cut(a, 100, 30, 200, 112));
  writePpm('square-b.ppm', cut(b, 100, 40, 200, 112));
}

const recognition = new faceapi.FaceRecognitionNet();
recognition.loadFromWeightMap(await weightMap('face_recognition_model'));
const landmarks = new faceapi.FaceLandmark68Net();
landmarks.loadFromWeightMap(await weightMap('face_landmark_68_model'));

const out = { package: '@vladmandic/face-api@1.7.15', backend: tf.getBackend(), embeddings: {}, landmarks: {} };
for (const file of ['chip-a.ppm', 'chip-b.ppm']) {
  const input = readPpm(file);
  const descriptor = await recognition.computeFaceDescriptor(input);
  out.embeddings[file] = Array.from(descriptor);
}
for (const file of ['square-a.ppm', 'square-b.ppm']) {
  const input = readPpm(file);
  // The net's raw output: x0, y0, x1, y1, ... in 0..1 of the 112 x 112 input.
  const raw = tf.tidy(() => landmarks.runNet(new faceapi.NetInput([input])));
  out.landmarks[file] = Array.from(await raw.data());
}
writeFileSync(join(here, 'reference.json'), `${JSON.stringify(out, null, 1)}\n`);
console.log('wrote reference.json on backend', out.backend);
