/*
 * Builds PNG files as byte strings for tests. bigEndian and chunk frame data as length, type, data
 * and a CRC-32. header puts the signature before an IHDR chunk. zlibOf, unfilteredRows, packRows
 * and adam7Rows turn samples into an IDAT payload. soundRgba combines these into one valid 4x4
 * RGBA file, and damagedPngs builds each broken case from that file or from fresh chunks, paired
 * with the exact error text the reader must give.
 */
#include "png_fixture.h"

#include <zlib.h>

#include <stdexcept>

namespace png_fixture {

namespace {

// Most significant byte first, as PNG stores lengths and CRCs: 13 gives 00 00 00 0D.
std::string bigEndian(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16),
          static_cast<char>(v >> 8), static_cast<char>(v)};
}

const std::string kSignature("\x89PNG\r\n\x1a\n", 8);

// |png| with the byte at |at| flipped.
std::string flipped(std::string png, std::size_t at) {
  // XOR with 0x10 always changes the byte, so the copy differs from |png| at exactly that offset.
  png[at] = static_cast<char>(png[at] ^ 0x10);
  return png;
}

// 64 x 64 RGBA declared, a stream that inflates to 16 MiB of zeros.
std::string bomb() {
  z_stream z{};
  if (deflateInit(&z, 9) != Z_OK) throw std::runtime_error("deflateInit");
  const std::string zeros(1 << 20, '\0');
  std::string out;
  char buffer[1 << 16];
  // Sixteen passes of 1 MiB each, and only the last passes Z_FINISH, so the output is one stream
  // that ends once.
  for (int i = 0; i < 16; ++i) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    z.avail_in = static_cast<uInt>(zeros.size());
    const int flush = i == 15 ? Z_FINISH : Z_NO_FLUSH;
    // deflate is called again while it fills the whole buffer, since a full buffer may leave
    // output still pending.
    do {
      z.next_out = reinterpret_cast<Bytef*>(buffer);
      z.avail_out = sizeof buffer;
      deflate(&z, flush);
      out.append(buffer, sizeof buffer - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  // 64x64 RGBA at 8 bits needs 64 * (1 + 256) = 16448 bytes of rows, far below what this stream
  // inflates to.
  return header(64, 64, 8, 6) + chunk("IDAT", out) + chunk("IEND", "");
}

}  // namespace

std::string chunk(const std::string& type, const std::string& data) {
  // The CRC covers the type and the data but not the length.
  const std::string body = type + data;
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                          static_cast<uInt>(body.size()));
  return bigEndian(static_cast<std::uint32_t>(data.size())) + body +
         bigEndian(static_cast<std::uint32_t>(crc));
}

std::string header(std::uint32_t width, std::uint32_t height,
                   std::uint8_t bitDepth, std::uint8_t colourType,
                   std::uint8_t interlace) {
  std::string fields = bigEndian(width) + bigEndian(height);
  fields += static_cast<char>(bitDepth);
  fields += static_cast<char>(colourType);
  fields += std::string(2, '\0');  // compression, filter method
  fields += static_cast<char>(interlace);
  return kSignature + chunk("IHDR", fields);
}

std::string zlibOf(const std::string& raw) {
  // compressBound is the worst-case size, so compress2 cannot run out of room. The string is then
  // cut to the size it wrote.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(&out[0]), &size,
                reinterpret_cast<const Bytef*>(raw.data()),
                static_cast<uLong>(raw.size()), 9) != Z_OK)
    throw std::runtime_error("compress2");
  out.resize(size);
  return out;
}

std::string unfilteredRows(const std::string& pixels, std::size_t bytesPerRow) {
  std::string rows;
  for (std::size_t at = 0; at < pixels.size(); at += bytesPerRow)
    rows += '\0' + pixels.substr(at, bytesPerRow);
  return rows;
}

std::string packRows(const std::vector<std::uint8_t>& samples,
                     std::uint32_t width, std::uint8_t bitDepth) {
  std::string out;
  for (std::size_t row = 0; row * width < samples.size(); ++row) {
    // Rows round up to whole bytes: width 3 at depth 2 takes (6 + 7) / 8 = 1 byte.
    std::string bytes((width * bitDepth + 7) / 8, '\0');
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::size_t bit = std::size_t{x} * bitDepth;
      // Samples fill each byte from its high bits down: at depth 2, x = 1 starts at bit 2 and is
      // shifted left by 8 - 2 - 2 = 4.
      bytes[bit / 8] =
          static_cast<char>(bytes[bit / 8] | samples[row * width + x]
                                                 << (8 - bitDepth - bit % 8));
    }
    out += bytes;
  }
  return out;
}

std::string adam7Rows(const std::vector<std::uint8_t>& samples,
                      std::uint32_t width, std::uint32_t height,
                      std::uint8_t bitDepth) {
  // Each pair is (x, y): the pass's first pixel and its step across and down.
  static const std::uint32_t kStart[7][2] = {{0, 0}, {4, 0}, {0, 4}, {2, 0},
                                             {0, 2}, {1, 0}, {0, 1}};
  static const std::uint32_t kStep[7][2] = {{8, 8}, {8, 8}, {4, 8}, {4, 4},
                                            {2, 4}, {2, 2}, {1, 2}};
  std::string rows;
  for (int pass = 0; pass < 7; ++pass) {
    std::vector<std::uint8_t> passSamples;
    std::uint32_t passWidth = 0;
    for (std::uint32_t y = kStart[pass][1]; y < height; y += kStep[pass][1]) {
      // Reset on each row, so it ends as the number of columns this pass takes.
      passWidth = 0;
      for (std::uint32_t x = kStart[pass][0]; x < width;
           x += kStep[pass][0], ++passWidth)
        passSamples.push_back(samples[std::size_t{y} * width + x]);
    }
    // A pass with no pixels adds no rows. For example, a picture 1 wide has none in pass 2, which
    // starts at x = 4.
    if (passWidth == 0 || passSamples.empty()) continue;
    const std::size_t rowBytes = (passWidth * bitDepth + 7) / 8;
    rows +=
        unfilteredRows(packRows(passSamples, passWidth, bitDepth), rowBytes);
  }
  return rows;
}

std::string soundRgba() {
  std::string pixels;
  // 64 bytes, 0, 4, … 252, as 4 rows of 16 bytes.
  for (int i = 0; i < 4 * 4 * 4; ++i) pixels += static_cast<char>(i * 4);
  return header(4, 4, 8, 6) +
         chunk("IDAT", zlibOf(unfilteredRows(pixels, 16))) + chunk("IEND", "");
}

std::vector<DamagedPng> damagedPngs() {
  const std::string sound = soundRgba();
  // 8 bytes of signature plus the IHDR chunk's 4 + 4 + 13 + 4.
  const std::size_t idat = 33;  // signature and IHDR chunk
  // The IDAT's data: everything after the 33 bytes, less the IDAT's own 12 bytes of length, type
  // and CRC, and less the 12-byte IEND.
  const std::size_t idatLength = sound.size() - idat - 12 - 12;
  // Skips the IDAT's length and type.
  const std::string stream = sound.substr(idat + 8, idatLength);
  const std::string head = header(4, 4, 8, 6);
  const std::string end = chunk("IEND", "");
  // A stream whose first block claims the reserved block type 3.
  std::string corrupt = stream;
  // Byte 2 follows the 2-byte zlib header. Its bits 1 and 2 hold the first block's type, and
  // setting both makes it 3.
  corrupt[2] = static_cast<char>(corrupt[2] | 0x06);
  std::string badAdler = stream;
  // The last byte is the low byte of the stream's Adler-32.
  badAdler.back() = static_cast<char>(badAdler.back() ^ 1);
  std::string rowsOfPalette;
  // Each row is filter byte 0 and then indices 0, 1, 2. With a one-colour palette, index 1 is the
  // first past its end.
  for (int y = 0; y < 2; ++y) rowsOfPalette += std::string("\0\0\1\2", 4);
  const char* kDamagedEnd =
      "damaged PNG: the file ends before its end chunk (IEND)";
  const char* kDamagedStream =
      "damaged PNG: its compressed picture data is corrupt or fails its "
      "Adler-32 checksum";
  // bad_crc flips the first byte of the IDAT's CRC, and byte 30 lies in the IHDR's CRC at bytes 29
  // to 32. short_stream gives 30 bytes where 4 rows of 17 are due, and 40000x40000 is 1.6 billion
  // pixels.
  return {
      {"no_signature", "GIF89a not a png", "not a PNG (no PNG signature)"},
      {"empty", "", "not a PNG (no PNG signature)"},
      {"cut_short", sound.substr(0, sound.size() / 2), kDamagedEnd},
      {"no_iend", sound.substr(0, sound.size() - 12), kDamagedEnd},
      {"bad_crc", flipped(sound, idat + 8 + idatLength + 1),
       "damaged PNG: its IDAT chunk fails its CRC"},
      {"bad_ihdr_crc", flipped(sound, 30),
       "damaged PNG: its IHDR chunk fails its CRC"},
      {"corrupt_stream", head + chunk("IDAT", corrupt) + end, kDamagedStream},
      {"bad_adler", head + chunk("IDAT", badAdler) + end, kDamagedStream},
      {"short_stream",
       head + chunk("IDAT", zlibOf(std::string(30, '\0'))) + end,
       "damaged PNG: its compressed picture data ends before the picture "
       "does"},
      {"palette_index",
       header(3, 2, 8, 3) + chunk("PLTE", std::string("\x10\x20\x30", 3)) +
           chunk("IDAT", zlibOf(rowsOfPalette)) + end,
       "damaged PNG: a pixel's palette index (1) lies past its palette of 1 "
       "colours"},
      {"bomb", bomb(),
       "damaged PNG: its compressed picture data inflates past the 64x64 "
       "picture its header declares"},
      {"too_many_pixels",
       header(40000, 40000, 8, 6) + chunk("IDAT", zlibOf("")) + end,
       "the PNG is 40000x40000, more than the 1073741824 pixels this reader "
       "takes"},
  };
}

}  // namespace png_fixture
