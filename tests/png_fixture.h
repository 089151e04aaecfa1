// PNG files made by code for the PNG reader's tests and its fuzz target's
// seeds: sound ones of each colour type, and damaged ones, each with the
// reason the reader must give.
#ifndef EXTRACTGAMEFILE_TESTS_PNG_FIXTURE_H_
#define EXTRACTGAMEFILE_TESTS_PNG_FIXTURE_H_

#include <cstdint>
#include <string>
#include <vector>

namespace png_fixture {

// A chunk of |type| holding |data|, with its length and CRC.
std::string chunk(const std::string& type, const std::string& data);

// The PNG signature and an IHDR chunk.
std::string header(std::uint32_t width, std::uint32_t height,
                   std::uint8_t bitDepth, std::uint8_t colourType,
                   std::uint8_t interlace = 0);

// |raw| compressed as a zlib stream (zlib's level 9).
std::string zlibOf(const std::string& raw);

// Rows of |bytesPerRow| bytes each, each given filter type 0 (none).
std::string unfilteredRows(const std::string& pixels, std::size_t bytesPerRow);

// Packs one |bitDepth|-bit sample per value of |samples| (|width| a row),
// as a PNG stores them, each row starting on a byte.
std::string packRows(const std::vector<std::uint8_t>& samples,
                     std::uint32_t width, std::uint8_t bitDepth);

// The filtered rows (filter none) of an Adam7-interlaced picture of
// |bitDepth|-bit samples, one sample per pixel.
std::string adam7Rows(const std::vector<std::uint8_t>& samples,
                      std::uint32_t width, std::uint32_t height,
                      std::uint8_t bitDepth);

// A sound 4x4 RGBA PNG of a gradient.
std::string soundRgba();

struct DamagedPng {
  const char* name;
  std::string bytes;
  const char* reason;  // readPng's error, exactly
};

// PNGs the reader must refuse: no signature, cut short, no IEND, a bad
// CRC, a corrupt stream, a bad Adler-32, a stream too short, a palette
// index past the palette, a decompression bomb, too many pixels.
std::vector<DamagedPng> damagedPngs();

}  // namespace png_fixture

#endif  // EXTRACTGAMEFILE_TESTS_PNG_FIXTURE_H_
