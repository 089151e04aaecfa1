// cfsi view's page: a grid of an archive's entries, drawn only where it is
// seen, so that an archive of a hundred thousand entries scrolls as one of
// ten. Every name from the archive reaches the page through textContent
// only, never as markup.
'use strict';

const TILE_W = 160, TILE_H = 208;  // a tile and the gap after it
const OVERSCAN_ROWS = 2;

const $ = (id) => document.getElementById(id);

// The token comes in the address the page was opened with and is kept for
// this tab only (sessionStorage belongs to this server's origin, port and
// all). Requests carry it in a field, never in a cookie: a browser sends a
// cookie of 127.0.0.1 to every port of 127.0.0.1.
const TOKEN = (() => {
  const given = new URLSearchParams(location.search).get('token');
  if (given) sessionStorage.setItem('cfsi-view-token', given);
  return given || sessionStorage.getItem('cfsi-view-token') || '';
})();
const api = (url) => fetch(url, { headers: { 'X-Cfsi-Token': TOKEN } });
// A download link cannot send a field: its address carries the token.
const withToken = (url) =>
    url + (url.includes('?') ? '&' : '?') + 'token=' + encodeURIComponent(TOKEN);

let entries = [];       // as /api/entries gives them
let shown = [];         // the entries the filters keep, in display order
let matched = null;     // the numbers the search pattern names, or null
let selected = -1;      // the entry in the details pane
let searchSerial = 0;   // answers to older searches are dropped
const tiles = new Map();  // entry number -> its tile, while drawn

// ---- Names.

// The bytes of a name as /api/entries spells it: a string, or {hex}.
function nameBytes(value) {
  if (typeof value === 'string') return new TextEncoder().encode(value);
  const hex = value.hex;
  const bytes = new Uint8Array(hex.length / 2);
  for (let i = 0; i < bytes.length; i++)
    bytes[i] = parseInt(hex.substr(2 * i, 2), 16);
  return bytes;
}

// The characters cfsi writes escaped (printable() in src/util/report.h):
// controls (C0, DEL, C1), those that reorder the text around them, and the
// backslash, so that an escape on the page is never a name's own text.
const ESCAPED_CHARACTERS =
    /[\u0000-\u001f\u007f-\u009f\u061c\u200e\u200f\u202a-\u202e\u2066-\u2069\\]/g;

function escapedCharacter(c) {
  if (c === '\\') return '\\\\';
  let out = '';
  for (const byte of new TextEncoder().encode(c))
    out += '\\x' + byte.toString(16).padStart(2, '0');
  return out;
}

// What a person reads for a name: its bytes as UTF-8 (a byte that is not
// shown as U+FFFD), escaped as cfsi prints it.
function nameText(value) {
  const text = typeof value === 'string'
      ? value : new TextDecoder('utf-8').decode(nameBytes(value));
  return text.replace(ESCAPED_CHARACTERS, escapedCharacter);
}

// A file name for saving |value|: the last level of the name, what is
// UTF-8 of it kept and each other byte written as "_", or |fallback|.
function savedName(value, fallback) {
  const text = typeof value === 'string'
      ? value : new TextDecoder('utf-8').decode(nameBytes(value));
  const last = text.replace(/^.*\//, '').replace(/\ufffd/g, '_');
  return last || fallback;
}

function formatOf(entry) {
  if (!entry.texture) return 'not a texture';
  return entry.texture.format || 'unreadable texture';
}

function hasPicture(entry) {
  return !!(entry.texture && entry.texture.format && !entry.texture.error);
}

function sizeText(bytes) {
  if (bytes < 1024) return bytes + ' B';
  if (bytes < 1048576) return (bytes / 1024).toFixed(1) + ' KiB';
  return (bytes / 1048576).toFixed(1) + ' MiB';
}

function showStatus(message) {
  const status = $('status');
  status.textContent = message;
  status.hidden = !message;
}

// ---- Filtering and sorting.

function compareBytes(a, b) {
  return a < b ? -1 : a > b ? 1 : 0;
}

function applyFilters() {
  const format = $('format').value;
  const min = parseFloat($('size-min').value);
  const max = parseFloat($('size-max').value);
  const sort = $('sort').value;
  const descending = $('descending').checked;
  shown = entries.filter((e) =>
      (matched === null || matched.has(e.index)) &&
      (format === '' || formatOf(e) === format) &&
      (isNaN(min) || e.size >= min * 1024) &&
      (isNaN(max) || e.size <= max * 1024));
  const key = {
    index: null,
    path: (e) => e.pathText,
    size: (e) => e.size,
    format: (e) => formatOf(e),
  }[sort];
  if (key) shown.sort((a, b) => compareBytes(key(a), key(b)) || a.index - b.index);
  if (descending) shown.reverse();
  $('count').textContent = shown.length + ' of ' + entries.length + ' entries';
  for (const tile of tiles.values()) {
    const img = tile.querySelector('img');
    if (img) dropThumbnail(img);
    tile.remove();
  }
  tiles.clear();
  focusAt = 0;
  $('grid').scrollTop = 0;
  layout();
}

// ---- Thumbnails: asked for only while their tile is on screen, a few at a
// time, the highest on screen first; a tile that leaves the screen (or the
// grid) drops its place in the queue and cancels its request, so that a
// long scroll leaves no backlog in front of the screen it stops on.

const THUMBNAIL_REQUESTS = 4;  // in flight at once
const thumbnailQueue = new Set();  // images on screen, waiting
const thumbnailLoads = new Map();  // image -> AbortController, in flight

// What is watched is the tile, not its picture: an image not yet loaded has
// no size, and a tile whose label alone is on screen still gets its picture.
const thumbnailObserver = new IntersectionObserver((seen) => {
  for (const item of seen) {
    const img = item.target.querySelector('img');
    if (!img) continue;
    if (item.isIntersecting) thumbnailQueue.add(img);
    else forgetThumbnail(img);
  }
  pumpThumbnails();
}, { root: $('grid') });

function watchThumbnail(tile) {
  thumbnailObserver.observe(tile);
}

// The image is off screen or gone: it waits no more, and its request stops.
function forgetThumbnail(img) {
  thumbnailQueue.delete(img);
  const controller = thumbnailLoads.get(img);
  if (controller) {
    thumbnailLoads.delete(img);
    controller.abort();
  }
}

function dropThumbnail(img) {
  const tile = img.closest('.tile');
  if (tile) thumbnailObserver.unobserve(tile);
  forgetThumbnail(img);
  if (img.src.startsWith('blob:')) URL.revokeObjectURL(img.src);
}

function pumpThumbnails() {
  if (thumbnailLoads.size >= THUMBNAIL_REQUESTS || !thumbnailQueue.size) return;
  const waiting = [...thumbnailQueue].sort((a, b) =>
      a.getBoundingClientRect().top - b.getBoundingClientRect().top ||
      a.getBoundingClientRect().left - b.getBoundingClientRect().left);
  for (const img of waiting) {
    if (thumbnailLoads.size >= THUMBNAIL_REQUESTS) break;
    thumbnailQueue.delete(img);
    loadThumbnail(img);
  }
}

function loadThumbnail(img) {
  const controller = new AbortController();
  thumbnailLoads.set(img, controller);
  const url = '/api/entries/' + img.dataset.entry + '/thumbnail';
  fetch(url, { signal: controller.signal, headers: { 'X-Cfsi-Token': TOKEN } })
      .then((response) => {
    if (!response.ok) throw new Error(String(response.status));
    return response.blob();
  }).then((blob) => {
    if (thumbnailLoads.get(img) !== controller) return;
    img.src = URL.createObjectURL(blob);
    img.dataset.loaded = '1';
  }).catch(() => {
    if (thumbnailLoads.get(img) === controller) img.dispatchEvent(new Event('error'));
  }).finally(() => {
    if (thumbnailLoads.get(img) === controller) thumbnailLoads.delete(img);
    pumpThumbnails();
  });
}

// ---- Tile labels.

// The characters kept whole at the end of a long label: a name is cut in
// its middle, where names of one folder seldom differ.
const LABEL_TAIL = 14;

function fillLabel(label, text) {
  const characters = Array.from(text);
  const head = document.createElement('span');
  head.className = 'head';
  const tail = document.createElement('span');
  tail.className = 'tail';
  const cut = Math.max(0, characters.length - LABEL_TAIL);
  head.textContent = characters.slice(0, cut).join('');
  tail.textContent = characters.slice(cut).join('');
  label.append(head, tail);
}

// ---- The grid, drawn only where it is seen.

function makeTile(entry) {
  const tile = document.createElement('div');
  tile.className = 'tile';
  tile.dataset.entry = entry.index;
  const thumb = document.createElement('div');
  thumb.className = 'thumb';
  if (hasPicture(entry)) {
    const img = document.createElement('img');
    img.alt = '';
    img.className = 'checker';
    img.dataset.entry = entry.index;
    img.addEventListener('error', () => {
      dropThumbnail(img);
      img.remove();
      const note = document.createElement('div');
      note.className = 'placeholder';
      note.textContent = 'no picture';
      thumb.appendChild(note);
    });
    thumb.appendChild(img);
    img.addEventListener('load', () => URL.revokeObjectURL(img.src));
    watchThumbnail(tile);
  } else {
    const note = document.createElement('div');
    note.className = 'placeholder';
    note.textContent = formatOf(entry);
    thumb.appendChild(note);
  }
  const label = document.createElement('div');
  label.className = 'label';
  fillLabel(label, entry.nameText);
  label.title = entry.pathText;
  const meta = document.createElement('div');
  meta.className = 'meta';
  meta.textContent = sizeText(entry.size) +
      (entry.texture && entry.texture.width
          ? ' · ' + entry.texture.width + '×' + entry.texture.height : '');
  const format = document.createElement('div');
  format.className = 'meta';
  format.textContent = entry.texture && entry.texture.width
      ? entry.texture.format : '';
  format.title = format.textContent;
  tile.append(thumb, label, meta, format);
  if (entry.index === selected) tile.classList.add('selected');
  tile.addEventListener('click', () => {
    moveFocus(shownPosition(entry.index), false);
    select(entry.index);
  });
  makeFocusable(tile, entry.index);
  return tile;
}

function layout() {
  const grid = $('grid');
  columns = gridColumns();
  const rows = Math.ceil(shown.length / columns);
  $('spacer').style.height = (rows * TILE_H + 8) + 'px';
  const first = Math.max(0, Math.floor(grid.scrollTop / TILE_H) - OVERSCAN_ROWS);
  const last = Math.min(rows - 1,
      Math.ceil((grid.scrollTop + grid.clientHeight) / TILE_H) + OVERSCAN_ROWS);
  const wanted = new Map();
  for (let row = first; row <= last; row++) {
    for (let column = 0; column < columns; column++) {
      const at = row * columns + column;
      if (at >= shown.length) break;
      wanted.set(shown[at].index, [row, column]);
    }
  }
  for (const [index, tile] of tiles) {
    if (!wanted.has(index)) {
      const img = tile.querySelector('img');
      if (img) dropThumbnail(img);
      tile.remove();
      tiles.delete(index);
    }
  }
  for (const [index, [row, column]] of wanted) {
    let tile = tiles.get(index);
    if (!tile) {
      tile = makeTile(entries[index]);
      tiles.set(index, tile);
      grid.appendChild(tile);
    }
    tile.style.transform = 'translate(' + (8 + column * TILE_W) + 'px,' +
        (8 + row * TILE_H) + 'px)';
    tile.tabIndex = row * columns + column === focusAt ? 0 : -1;
  }
  // The grid is the Tab key's stop only while the focused tile is not
  // drawn; it hands the focus on.
  grid.tabIndex = shown.length && tiles.has(shown[focusAt].index) ? -1 : 0;
}

function gridColumns() {
  return Math.max(1, Math.floor(($('grid').clientWidth - 8) / TILE_W));
}

// ---- The keyboard: the grid is one stop of the Tab key, its tiles a
// roving focus (the focused tile alone has tabindex 0); arrows, Home, End,
// Page Up and Page Down move it, the details following after a short
// pause, and Enter or Space opens the details at once.

let columns = 1;
let focusAt = 0;  // the position in |shown| that holds the focus
let followTimer = 0;

function shownPosition(index) {
  return shown.findIndex((e) => e.index === index);
}

function makeFocusable(tile, index) {
  tile.setAttribute('role', 'option');
  tile.setAttribute('aria-label', entries[index].pathText);
  tile.tabIndex = -1;
  tile.addEventListener('focus', () => {
    const at = shownPosition(index);
    if (at >= 0) focusAt = at;
  });
}

// Moves the focus to position |at| of the grid, scrolled into view; with
// |follow|, the details follow it after a pause.
function moveFocus(at, follow) {
  if (!shown.length) return;
  at = Math.max(0, Math.min(shown.length - 1, at));
  focusAt = at;
  const grid = $('grid');
  const top = 8 + Math.floor(at / columns) * TILE_H;
  if (top < grid.scrollTop) grid.scrollTop = top - 8;
  else if (top + TILE_H > grid.scrollTop + grid.clientHeight)
    grid.scrollTop = top + TILE_H - grid.clientHeight;
  layout();
  const tile = tiles.get(shown[at].index);
  if (tile) tile.focus({ preventScroll: true });
  if (follow) {
    clearTimeout(followTimer);
    const index = shown[at].index;
    followTimer = setTimeout(() => select(index), 150);
  }
}

function onGridKey(event) {
  if (!shown.length || event.altKey || event.ctrlKey || event.metaKey) return;
  const grid = $('grid');
  const page = columns * Math.max(1, Math.floor(grid.clientHeight / TILE_H));
  const step = {
    ArrowLeft: -1, ArrowRight: 1, ArrowUp: -columns, ArrowDown: columns,
    PageUp: -page, PageDown: page,
  }[event.key];
  if (step !== undefined) {
    moveFocus(focusAt + step, true);
  } else if (event.key === 'Home') {
    moveFocus(0, true);
  } else if (event.key === 'End') {
    moveFocus(shown.length - 1, true);
  } else if (event.key === 'Enter' || event.key === ' ') {
    clearTimeout(followTimer);
    select(shown[focusAt].index);
  } else {
    return;
  }
  event.preventDefault();
}

// ---- The details pane.

function addFact(body, name, value) {
  const row = document.createElement('tr');
  const th = document.createElement('th');
  th.textContent = name;
  const td = document.createElement('td');
  td.textContent = String(value);
  row.append(th, td);
  body.appendChild(row);
}

let pictureSerial = 0;

function drawPicture() {
  const entry = entries[selected];
  const level = parseInt($('mip').value || '0', 10);
  const url = '/api/entries/' + entry.index + '/png?mip=' + level;
  withdrawPng();
  const serial = ++pictureSerial;
  const failure = $('picture-error');
  api(url).then(async (response) => {
    if (!response.ok) throw new Error(await response.text());
    return createImageBitmap(await response.blob());
  }).then((bitmap) => {
    if (serial !== pictureSerial) return;
    const canvas = $('picture');
    canvas.width = bitmap.width;
    canvas.height = bitmap.height;
    const context = canvas.getContext('2d');
    context.clearRect(0, 0, bitmap.width, bitmap.height);
    context.drawImage(bitmap, 0, 0);
    if (!$('alpha').checked) {
      const pixels = context.getImageData(0, 0, bitmap.width, bitmap.height);
      for (let i = 3; i < pixels.data.length; i += 4) pixels.data[i] = 255;
      context.putImageData(pixels, 0, 0);
    }
    const longer = Math.max(bitmap.width, bitmap.height);
    const scale = longer < 256 ? Math.max(1, Math.floor(256 / longer)) : 1;
    canvas.style.width = (bitmap.width * scale) + 'px';
    failure.hidden = true;
    offerPng(entry, level, url);
  }).catch((error) => {
    if (serial !== pictureSerial) return;
    failure.textContent = 'No picture: ' + error.message;
    failure.hidden = false;
  });
}

// The PNG download is offered only for the picture the pane shows, once it
// has been shown; until then, and for an entry without one, it is gone.
function offerPng(entry, level, url) {
  const png = $('download-png');
  png.href = withToken(url);
  png.download = savedName(entry.name, 'entry') + '.mip' + level + '.png';
  png.hidden = false;
}

function withdrawPng() {
  const png = $('download-png');
  png.hidden = true;
  png.removeAttribute('href');
}

// The largest MAX_PICTURE_PIXELS is what the server decodes for a picture
// (kMaxPicturePixels in src/view/catalog.h); the details open on the
// largest level within it.
const MAX_PICTURE_PIXELS = 1 << 26;

function firstShownLevel(t) {
  for (let level = 0; level < t.mips; level++) {
    const w = Math.max(1, Math.floor(t.width / 2 ** level));
    const h = Math.max(1, Math.floor(t.height / 2 ** level));
    if (w * h <= MAX_PICTURE_PIXELS) return level;
  }
  return 0;
}

function select(index) {
  const old = tiles.get(selected);
  if (old) old.classList.remove('selected');
  selected = index;
  const tile = tiles.get(index);
  if (tile) tile.classList.add('selected');
  const entry = entries[index];
  $('details-empty').hidden = true;
  $('details-body').hidden = false;
  $('details-name').textContent = entry.nameText;
  const facts = $('facts');
  facts.replaceChildren();
  addFact(facts, 'Path', entry.pathText);
  addFact(facts, 'Directory', nameText(entry.directory));
  addFact(facts, 'Entry', entry.index);
  addFact(facts, 'Size', entry.size + ' bytes');
  addFact(facts, 'Offset', entry.offset);
  const t = entry.texture;
  if (t && t.error) addFact(facts, 'Texture', 'unreadable: ' + t.error);
  if (t && !t.error) {
    addFact(facts, 'Format', t.format + (t.srgb ? ' (sRGB)' : ''));
    addFact(facts, 'Dimensions', t.width + ' × ' + t.height +
        (t.depth ? ' × ' + t.depth : ''));
    addFact(facts, 'Mip levels', t.mips);
    if (t.faces) addFact(facts, 'Cube faces', t.faces);
    if (t.array) addFact(facts, 'Array elements', t.array);
  }
  const raw = $('download-raw');
  raw.href = withToken('/api/entries/' + index + '/raw');
  raw.download = savedName(entry.name, 'entry');
  $('picture-error').hidden = true;
  pictureSerial++;  // a picture still coming is another entry's
  withdrawPng();
  $('picture-tools').hidden = !hasPicture(entry);
  if (hasPicture(entry)) {
    const mip = $('mip');
    mip.replaceChildren();
    for (let level = 0; level < t.mips; level++) {
      const option = document.createElement('option');
      option.value = level;
      option.textContent = level + ': ' + Math.max(1, t.width >> level) +
          ' × ' + Math.max(1, t.height >> level);
      mip.appendChild(option);
    }
    mip.value = String(firstShownLevel(t));
    drawPicture();
  }
}

// ---- Search: the server matches the pattern, by cfsi's own rule, at any
// level of the path and in either case unless "Match case" is on.

// The pattern the search box's text stands for: a "\\" is a "/" (a path as
// Windows writes it), but in the escapes names are shown with ("\\xHH" and
// "\\\\"); text without a wildcard finds the paths that hold it.
function searchPattern(text) {
  const slashed = text.replace(/\\(x[0-9a-fA-F]{2}|\\)?/g,
      (all, escape) => escape ? all : '/');
  return /[*?[]/.test(slashed) ? slashed : '*' + slashed + '*';
}

function matchQuery(text) {
  return 'pattern=' + encodeURIComponent(searchPattern(text)) +
      '&anchored=0&ignore_case=' + ($('match-case').checked ? '0' : '1');
}

let searchTimer = 0;
function search() {
  clearTimeout(searchTimer);
  searchTimer = setTimeout(() => {
    const text = $('search').value;
    const serial = ++searchSerial;
    if (text === '') {
      matched = null;
      applyFilters();
      return;
    }
    api('/api/match?' + matchQuery(text))
        .then((response) => response.ok ? response.json()
                                        : response.text().then((t) => {
                                            throw new Error(t);
                                          }))
        .then((numbers) => {
          if (serial !== searchSerial) return;
          matched = new Set(numbers);
          showStatus('');
          applyFilters();
        })
        .catch((error) => showStatus('Search failed: ' + error.message));
  }, 200);
}

// ---- Start.

function start() {
  // The token is kept (TOKEN); it need not stay in the address bar.
  if (location.search) history.replaceState(null, '', '/');
  api('/api/entries').then((response) => {
    if (!response.ok) return response.text().then((t) => { throw new Error(t); });
    return response.json();
  }).then((list) => {
    entries = list;
    const formats = new Set();
    for (const entry of entries) {
      entry.nameText = nameText(entry.name);
      entry.pathText = nameText(entry.path);
      formats.add(formatOf(entry));
    }
    const select = $('format');
    for (const format of [...formats].sort()) {
      const option = document.createElement('option');
      option.value = format;
      option.textContent = format;
      select.appendChild(option);
    }
    applyFilters();
  }).catch((error) => showStatus('Cannot list the archive: ' + error.message));

  $('grid').addEventListener('scroll', () => requestAnimationFrame(layout));
  $('grid').addEventListener('keydown', onGridKey);
  $('grid').addEventListener('focus', () => {
    const tile = shown.length && tiles.get(shown[focusAt].index);
    if (tile) tile.focus({ preventScroll: true });
    else moveFocus(focusAt, false);
  });
  window.addEventListener('resize', () => requestAnimationFrame(layout));
  $('search').addEventListener('input', search);
  $('match-case').addEventListener('change', search);
  for (const id of ['format', 'size-min', 'size-max', 'sort', 'descending'])
    $(id).addEventListener('input', applyFilters);
  $('mip').addEventListener('change', drawPicture);
  $('alpha').addEventListener('change', drawPicture);
}

start();

// The archive's name in the tab's title and the header, so that the pages
// of two archives can be told apart.
function showArchiveName() {
  api('/api/archive').then((response) => {
    if (!response.ok) throw new Error('no archive name');
    return response.json();
  }).then((archive) => {
    const name = nameText(archive.name);
    document.title = name + ' - cfsi view';
    const heading = document.querySelector('header h1');
    if (heading) heading.textContent = 'cfsi view: ' + name;
  }).catch(() => {});
}

showArchiveName();
