/*
 * Runs the JPEG and PNG readers over in-memory byte buffers and packs each decode into a
 * TReadResult: the bitmap and parameters the reader fills, the abort flag and error text from a
 * per-call progress context, and, for ReadJpeg and ReadPng, every progress percentage reported.
 * ToRGBA flattens a decoded bitmap into 8-bit RGBA so it can be hashed with Sha256Hex or compared
 * with MaxDifference and MeanDifference. ManifestRows supplies the expected hashes, sizes and
 * outcomes from the conformance manifest. Each read builds its own stream and progress context;
 * only the TReadResult passed in carries anything from one call to the next.
 */
#include "tests/io/codec_test_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "io/jpeg/read_jpeg.h"
#include "io/png/read_png.h"
#include "raster/stream.h"
#include "tests/support/test_support.h"

namespace qvtest {

namespace {
// Called after the reader returns, so the result sees the final abort state and error text; the
// flag is atomic and is read with load().
void Collect(TReadResult& out, TQVStandaloneProgress& progress) {
  out.aborted = progress.aborting.load();
  out.error = progress.error;
}
// The callback captures out by reference, so out must outlive every reader call that uses
// progress.rec; here both live in the same read function. Percentages are appended in the order
// they are reported, after any already in out.progress.
void Track(TReadResult& out, TQVStandaloneProgress& progress) {
  progress.rec.fOnProgress = [&out](TObject*, int32_t percent) { out.progress.push_back(percent); };
}
}  // namespace

void ReadJpeg(const std::vector<uint8_t>& data, TReadResult& out, bool native, bool preview, bool invertCMYK,
              int32_t maxRows) {
  TReadOnlyMemoryStream stream(data.data(), static_cast<int64_t>(data.size()));
  TQVStandaloneProgress progress;
  Track(out, progress);
  // The returned row count goes to out.rows; Collect runs only after the call returns, so an abort
  // raised during the read is still captured.
  out.rows = ReadJpegStream(stream, nullptr, out.bitmap, out.params, progress.rec, preview, false, true, invertCMYK,
                            true, true, maxRows, native);
  Collect(out, progress);
}

// Unlike ReadJpeg it installs no progress callback, so out.progress is left as it was; the table
// stream is handed to the reader beside the image stream.
void ReadJpegWithTables(const std::vector<uint8_t>& tables, const std::vector<uint8_t>& data, TReadResult& out) {
  TReadOnlyMemoryStream stream(data.data(), static_cast<int64_t>(data.size()));
  TReadOnlyMemoryStream tableStream(tables.data(), static_cast<int64_t>(tables.size()));
  TQVStandaloneProgress progress;
  out.rows = ReadJpegStream(stream, &tableStream, out.bitmap, out.params, progress.rec, false, false, true, false,
                            true, true, -1, false);
  Collect(out, progress);
}

void ReadPng(const std::vector<uint8_t>& data, TReadResult& out, bool preview) {
  TReadOnlyMemoryStream stream(data.data(), static_cast<int64_t>(data.size()));
  TQVStandaloneProgress progress;
  Track(out, progress);
  // The reader's return value is not kept, so out.rows keeps its earlier value; success is judged
  // from the bitmap, aborted and error.
  ReadPNGStream(stream, out.bitmap, out.params, progress.rec, preview);
  Collect(out, progress);
}

// Works pixel by pixel on the stored format: 24-bit rows hold blue, green, red and are swapped to
// RGB, 8-bit grey repeats its level, 16-bit grey takes the second byte of each two-byte sample,
// palette pixels go through Palette, and every other format falls back to Pixels(x, y).
std::vector<uint8_t> ToRGBA(TQVBitmap& bitmap) {
  const int32_t w = bitmap.Width(), h = bitmap.Height();
  std::vector<uint8_t> out;
  out.reserve(static_cast<size_t>(w) * h * 4);
  TQVBitmap* alpha = bitmap.AlphaChannelOpt();
  for (int32_t y = 0; y < h; ++y) {
    const auto* row = static_cast<const uint8_t*>(bitmap.Scanline(y));
    // When an alpha bitmap exists, its row y is read as one byte per pixel; without one every
    // pixel gets 255.
    const auto* a = alpha != nullptr ? static_cast<const uint8_t*>(alpha->Scanline(y)) : nullptr;
    for (int32_t x = 0; x < w; ++x) {
      uint8_t r, g, b;
      switch (bitmap.PixelFormat()) {
        case qv24RGB: b = row[x * 3]; g = row[x * 3 + 1]; r = row[x * 3 + 2]; break;
        case qv8g: r = g = b = row[x]; break;
        case qv16g: r = g = b = row[x * 2 + 1]; break;
        // 1-bit rows pack pixels most significant bit first: for x = 10 the byte is row[1] and the
        // mask is 0x80 >> 2 = 0x20; a set bit gives 255, a clear one 0.
        case qv1g: r = g = b = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0; break;
        case qv8p: {
          const TRGB c = bitmap.Palette(row[x]);
          r = c.r; g = c.g; b = c.b;
          break;
        }
        default: {
          const TRGB c = bitmap.Pixels(x, y);
          r = c.r; g = c.g; b = c.b;
          break;
        }
      }
      out.push_back(r);
      out.push_back(g);
      out.push_back(b);
      out.push_back(a != nullptr ? a[x] : 255);
    }
  }
  return out;
}

// --- SHA-256 (FIPS 180-4), enough to compare with the manifest's hashes.
std::string Sha256Hex(const std::vector<uint8_t>& data) {
  static const uint32_t k[64] = {
      0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
      0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
      0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
      0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
      0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
      0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
      0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
      0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
  uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  // The message is copied so it can be padded: a 0x80 byte, zeros until the length is 56 mod 64,
  // then the bit length as 8 big-endian bytes. Three input bytes give one 64-byte block with 24 in
  // the last byte; 56 input bytes spill into a second block, 128 bytes in all; empty input still
  // gives one block.
  std::vector<uint8_t> m = data;
  const uint64_t bits = static_cast<uint64_t>(data.size()) * 8;
  m.push_back(0x80);
  while (m.size() % 64 != 56) m.push_back(0);
  for (int i = 7; i >= 0; --i) m.push_back(static_cast<uint8_t>(bits >> (i * 8)));
  auto rotr = [](uint32_t x, int n) { return (x >> n) | (x << (32 - n)); };
  for (size_t off = 0; off < m.size(); off += 64) {
    uint32_t w[64];
    // The first 16 words of each block are read big-endian, then expanded to 64.
    for (int i = 0; i < 16; ++i)
      w[i] = uint32_t{m[off + i * 4]} << 24 | uint32_t{m[off + i * 4 + 1]} << 16 | uint32_t{m[off + i * 4 + 2]} << 8 |
             m[off + i * 4 + 3];
    for (int i = 16; i < 64; ++i) {
      const uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
    for (int i = 0; i < 64; ++i) {
      const uint32_t t1 = hh + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
      const uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      hh = g; g = f; f = e; e = d + t1; d = c; c = b; b = a; a = t1 + t2;
    }
    h[0] += a; h[1] += b; h[2] += c; h[3] += d; h[4] += e; h[5] += f; h[6] += g; h[7] += hh;
  }
  char hex[65];
  // Each word prints as 8 lower-case hex digits; the size of 9 leaves room for snprintf's
  // terminating zero, which the next word overwrites and the last one places in hex[64].
  for (int i = 0; i < 8; ++i) std::snprintf(hex + i * 8, 9, "%08x", h[i]);
  return std::string(hex, 64);
}

// A header line is read like any other and is dropped by the same prefix test. Columns are taken
// by fixed index, so lines with fewer than 15 tab-separated cells are skipped, as are rows whose
// role column is not test. Paths keep only the part after shared/conformance/, and empty numeric
// cells become 0.
std::vector<TManifestRow> ManifestRows(const std::string& folderPrefix) {
  std::vector<TManifestRow> rows;
  std::ifstream in(ConformancePath("manifest.tsv"));
  std::string line;
  const std::string root = "shared/conformance/";
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream ss(line);
    std::string cell;
    while (std::getline(ss, cell, '\t')) f.push_back(cell);
    if (f.size() < 15 || f[0].rfind(root + folderPrefix, 0) != 0 || f[6] != "test") continue;
    TManifestRow r;
    r.path = f[0].substr(root.size());
    r.width = f[2].empty() ? 0 : std::atoi(f[2].c_str());
    r.height = f[3].empty() ? 0 : std::atoi(f[3].c_str());
    r.pillowSha = f[5];
    r.outcome = f[7];
    r.reference = f[9];
    r.frames = f[11].empty() ? 0 : std::atoi(f[11].c_str());
    r.orientedSha = f[12];
    r.magickSha = f[14];
    rows.push_back(r);
  }
  return rows;
}

int MaxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  // Empty or mismatched inputs return kNothingCompared so any limit check fails. Example: {10, 20}
  // against {12, 15} gives 5.
  if (a.size() != b.size() || a.empty()) return kNothingCompared;
  int worst = 0;
  for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int{a[i]} - int{b[i]}));
  return worst;
}

double MeanDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  // Same rule with 1e9 as the sentinel; {10, 20} against {12, 15} averages (2 + 5) / 2 = 3.5.
  if (a.size() != b.size() || a.empty()) return 1e9;
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += std::abs(int{a[i]} - int{b[i]});
  return sum / static_cast<double>(a.size());
}

}  // namespace qvtest
