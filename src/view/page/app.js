// cfsi view's page: a grid of an archive's entries, drawn only where it is
// seen, so that an archive of a hundred thousand entries scrolls as one of
// ten. Every name from the archive reaches the page through textContent
// only, never as markup.
'use strict';

const TILE_W = 160, TILE_H = 192;  // a tile and the gap after it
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

// An <img> cannot send the field either: its picture is fetched, and shown
// from a blob: address freed once it is drawn.
function loadPicture(img, url) {
  api(url).then((response) => {
    if (!response.ok) throw new Error(response.statusText);
    return response.blob();
  }).then((blob) => {
    const local = URL.createObjectURL(blob);
    img.addEventListener('load', () => URL.revokeObjectURL(local), { once: true });
    img.src = local;
  }).catch(() => img.dispatchEvent(new Event('error')));
}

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

// What a person reads for a name: its bytes as UTF-8 (a byte that is not
// shown as U+FFFD), control characters written \xHH as cfsi prints them.
function nameText(value) {
  const text = typeof value === 'string'
      ? value : new TextDecoder('utf-8').decode(nameBytes(value));
  return text.replace(/[\u0000-\u001f\u007f]/g,
      (c) => '\\x' + c.charCodeAt(0).toString(16).padStart(2, '0'));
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
  for (const tile of tiles.values()) tile.remove();
  tiles.clear();
  $('grid').scrollTop = 0;
  layout();
}

// ---- The grid, drawn only where it is seen.

const thumbnailObserver = new IntersectionObserver((seen) => {
  for (const item of seen) {
    if (!item.isIntersecting) continue;
    const img = item.target;
    thumbnailObserver.unobserve(img);
    loadPicture(img, '/api/entries/' + img.dataset.entry + '/thumbnail');
  }
}, { root: $('grid'), rootMargin: '256px' });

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
      img.remove();
      const note = document.createElement('div');
      note.className = 'placeholder';
      note.textContent = 'no picture';
      thumb.appendChild(note);
    });
    thumb.appendChild(img);
    thumbnailObserver.observe(img);
  } else {
    const note = document.createElement('div');
    note.className = 'placeholder';
    note.textContent = formatOf(entry);
    thumb.appendChild(note);
  }
  const label = document.createElement('div');
  label.className = 'label';
  label.textContent = entry.nameText;
  label.title = entry.pathText;
  const meta = document.createElement('div');
  meta.className = 'meta';
  meta.textContent = sizeText(entry.size) +
      (entry.texture && entry.texture.width
          ? ' · ' + entry.texture.width + '×' + entry.texture.height + ' ' +
            entry.texture.format
          : '');
  tile.append(thumb, label, meta);
  if (entry.index === selected) tile.classList.add('selected');
  tile.addEventListener('click', () => select(entry.index));
  return tile;
}

function layout() {
  const grid = $('grid');
  const columns = Math.max(1, Math.floor((grid.clientWidth - 8) / TILE_W));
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
      if (img) thumbnailObserver.unobserve(img);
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
  }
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
  const png = $('download-png');
  png.href = withToken(url);
  png.download = entry.nameText.replace(/^.*\//, '') + '.mip' + level + '.png';
  png.hidden = false;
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
  }).catch((error) => {
    if (serial !== pictureSerial) return;
    failure.textContent = 'No picture: ' + error.message;
    failure.hidden = false;
    png.hidden = true;
  });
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
  raw.download = entry.nameText.replace(/^.*\//, '') || 'entry';
  $('picture-error').hidden = true;
  $('download-png').hidden = true;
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
    drawPicture();
  }
}

// ---- Search: the server matches the pattern, by cfsi's own rule.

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
    // Text with no wildcard in it finds the paths that contain it.
    const pattern = /[*?[\\]/.test(text) ? text : '*' + text + '*';
    api('/api/match?pattern=' + encodeURIComponent(pattern))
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
  window.addEventListener('resize', () => requestAnimationFrame(layout));
  $('search').addEventListener('input', search);
  for (const id of ['format', 'size-min', 'size-max', 'sort', 'descending'])
    $(id).addEventListener('input', applyFilters);
  $('mip').addEventListener('change', drawPicture);
  $('alpha').addEventListener('change', drawPicture);
}

start();

// The archive's name in the tab's title and the header, so that the pages
// of two archives can be told apart.
function showArchiveName() {
  fetch('/api/archive').then((response) => {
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
