// Paints a frame of drawing operations (module.js) on a 2D canvas with the
// game's tile sheet, as the desktop painter copies tiles and fills
// rectangles, and keeps what it drew for the page's tests.
import { OPS_STRIDE } from './module.js';

const TILE = 64;
const SHEET_COLUMNS = 8;
const SILHOUETTE_GREY = 68;

export async function loadTiles(url) {
  const image = new Image();
  image.src = url;
  await image.decode();
  const sheet = document.createElement('canvas');
  sheet.width = image.width;
  sheet.height = image.height;
  const context = sheet.getContext('2d');
  context.drawImage(image, 0, 0);
  // The soft outline under sprites: the same pictures as a flat grey shape at half their alpha.
  const pixels = context.getImageData(0, 0, sheet.width, sheet.height);
  const data = pixels.data;
  for (let i = 0; i < data.length; i += 4) {
    data[i] = SILHOUETTE_GREY;
    data[i + 1] = SILHOUETTE_GREY;
    data[i + 2] = SILHOUETTE_GREY;
    data[i + 3] >>= 1;
  }
  const silhouette = document.createElement('canvas');
  silhouette.width = sheet.width;
  silhouette.height = sheet.height;
  silhouette.getContext('2d').putImageData(pixels, 0, 0);
  return { sheet, silhouette };
}

export function cssColour(packed) {
  const r = (packed >>> 24) & 255;
  const g = (packed >>> 16) & 255;
  const b = (packed >>> 8) & 255;
  const a = packed & 255;
  return `rgba(${r},${g},${b},${a / 255})`;
}

function copy(context, source, tile, x, y, w, h, flags) {
  const sx = (tile % SHEET_COLUMNS) * TILE;
  const sy = Math.floor(tile / SHEET_COLUMNS) * TILE;
  if ((flags & 3) === 0) {
    context.drawImage(source, sx, sy, TILE, TILE, x, y, w, h);
    return;
  }
  const mirrorH = (flags & 1) !== 0;
  const mirrorV = (flags & 2) !== 0;
  context.save();
  context.translate(mirrorH ? x + w : x, mirrorV ? y + h : y);
  context.scale(mirrorH ? -1 : 1, mirrorV ? -1 : 1);
  context.drawImage(source, sx, sy, TILE, TILE, 0, 0, w, h);
  context.restore();
}

// Draws the operations and returns the tiles drawn as [cellX, cellY, tile],
// the cell being the map cell under the centre of the tile's box.
export function paintOps(context, tiles, frame) {
  const { ops, count, cameraX, cameraY } = frame;
  const drawn = [];
  context.imageSmoothingEnabled = false;
  for (let i = 0; i < count; i += 1) {
    const o = i * OPS_STRIDE;
    const kind = ops[o];
    const value = ops[o + 1];
    const x = ops[o + 2];
    const y = ops[o + 3];
    const w = ops[o + 4];
    const h = ops[o + 5];
    const flags = ops[o + 6];
    const alpha = ops[o + 7];
    if (kind === 0 || kind === 1) {
      context.globalAlpha = alpha / 255;
      if (kind === 1) {
        context.save();
        context.translate(x + TILE / 2, y + TILE / 2);
        context.rotate((ops[o + 8] / 1000) * Math.PI / 180);
        copy(context, tiles.sheet, value, -TILE / 2, -TILE / 2, TILE, TILE, 0);
        context.restore();
      } else {
        if (flags & 4) {
          // Up-right, left and below: a shadow that reads as light from the top left.
          copy(context, tiles.silhouette, value, x + 4, y - 2, w, h, flags);
          copy(context, tiles.silhouette, value, x - 1, y, w, h, flags);
          copy(context, tiles.silhouette, value, x, y + 1, w, h, flags);
        }
        copy(context, tiles.sheet, value, x, y, w, h, flags);
      }
      context.globalAlpha = 1;
      drawn.push([Math.floor((x + Math.trunc(w / 2) + cameraX) / TILE), Math.floor((y + Math.trunc(h / 2) + cameraY) / TILE), value]);
    } else if (kind === 2) {
      context.fillStyle = cssColour(value);
      context.fillRect(x, y, w, h);
    } else if (kind === 3) {
      context.fillStyle = cssColour(value);
      context.fillRect(x, y, w, 1);
      if (h > 1) context.fillRect(x, y + h - 1, w, 1);
      if (h > 2) {
        context.fillRect(x, y + 1, 1, h - 2);
        if (w > 1) context.fillRect(x + w - 1, y + 1, 1, h - 2);
      }
    }
  }
  return drawn;
}
