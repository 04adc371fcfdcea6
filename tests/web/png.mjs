// The pixels of the PNG pictures the browsers take, read without a library.
import assert from 'node:assert/strict';
import { inflateSync } from 'node:zlib';

// The pixels of an 8-bit RGB or RGBA PNG: width, height, bytes per pixel and the rows' bytes.
export function pixels(png) {
  let offset = 8;
  let header;
  const data = [];
  while (offset < png.length) {
    const length = png.readUInt32BE(offset);
    const type = png.toString('latin1', offset + 4, offset + 8);
    const body = png.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') {
      header = { width: body.readUInt32BE(0), height: body.readUInt32BE(4), depth: body[8], colour: body[9] };
    }
    if (type === 'IDAT') data.push(body);
    offset += 12 + length;
  }
  assert.equal(header.depth, 8);
  const bpp = header.colour === 6 ? 4 : 3;
  const raw = inflateSync(Buffer.concat(data));
  const stride = header.width * bpp;
  const out = Buffer.alloc(stride * header.height);
  for (let y = 0; y < header.height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const a = x >= bpp ? out[y * stride + x - bpp] : 0;
      const b = y > 0 ? out[(y - 1) * stride + x] : 0;
      const c = x >= bpp && y > 0 ? out[(y - 1) * stride + x - bpp] : 0;
      const p = a + b - c;
      const paeth = Math.abs(p - a) <= Math.abs(p - b) && Math.abs(p - a) <= Math.abs(p - c) ? a
        : Math.abs(p - b) <= Math.abs(p - c) ? b : c;
      const predicted = [0, a, b, (a + b) >> 1, paeth][filter];
      out[y * stride + x] = (line[x] + predicted) & 255;
    }
  }
  return { width: header.width, height: header.height, bpp, out };
}

// The mean colour, [r, g, b], of a rectangle of CSS pixels, for a picture taken at `scale`
// device pixels to one.
export function meanColour(picture, { x, y, width, height }, scale = 1) {
  const sum = [0, 0, 0];
  let count = 0;
  for (let row = Math.round(y * scale); row < Math.round((y + height) * scale); ++row) {
    for (let column = Math.round(x * scale); column < Math.round((x + width) * scale); ++column) {
      const at = row * picture.width * picture.bpp + column * picture.bpp;
      for (let c = 0; c < 3; ++c) sum[c] += picture.out[at + c];
      ++count;
    }
  }
  return sum.map((v) => Math.round(v / Math.max(count, 1)));
}
