/*
 * Encodes JPEG and PNG images in memory through libjpeg and libpng, and builds an Exif payload and
 * a PNG with one damaged CRC for decoder tests. JPEG samples come from PatternSample, PNG samples
 * from the spec's sample function, so decoded pixels can be predicted. Each encoder creates, fills
 * and destroys its own codec object within one call and returns the bytes, keeping no state
 * between calls.
 */
#include "tests/support/codec_writer.h"

#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>
#include <png.h>

namespace qvtest {

namespace {
// A triangle wave: continuous ramps up and down between 0 and period.
int Triangle(int t, int period) {
  // For t >= 0 the result runs 0..period and back: with period 170, t = 200 gives 340 - 200 = 140.
  const int m = t % (2 * period);
  return m < period ? m : 2 * period - m;
}
}  // namespace

// Each channel has its own slope and offset so the channels differ: channel 0 spans 40..210, 1
// spans 30..220, 2 spans 50..200, any other 120..240, all within a byte.
uint8_t PatternSample(int x, int y, int channel) {
  switch (channel) {
    case 0:
      return static_cast<uint8_t>(40 + Triangle(x * 3 + y, 170));
    case 1:
      return static_cast<uint8_t>(30 + Triangle(y * 4 + x, 190));
    case 2:
      return static_cast<uint8_t>(50 + Triangle(x * 2 + y * 2 + 60, 150));
    default:
      return static_cast<uint8_t>(120 + Triangle(x + y * 3, 120));
  }
}

std::vector<uint8_t> EncodeJpeg(const TJpegSpec& spec, std::vector<uint8_t>* tables) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = static_cast<JDIMENSION>(spec.width);
  c.image_height = static_cast<JDIMENSION>(spec.height);
  int components = 3;
  switch (spec.space) {
    case TJpegSpace::Grey:
      components = 1;
      c.in_color_space = JCS_GRAYSCALE;
      break;
    // YCbCr and RGB both feed RGB samples; jpeg_set_defaults converts to YCbCr, and the RGB case
    // later overrides that with jpeg_set_colorspace.
    case TJpegSpace::YCbCr:
    case TJpegSpace::RGB:
      components = 3;
      c.in_color_space = JCS_RGB;
      break;
    case TJpegSpace::CMYK:
    case TJpegSpace::YCCK:
      components = 4;
      c.in_color_space = JCS_CMYK;
      break;
  }
  c.input_components = components;
  // Must follow in_color_space and input_components, which jpeg_set_defaults reads; the colour
  // space overrides and every other setting must come after it, since it resets them.
  jpeg_set_defaults(&c);
  if (spec.space == TJpegSpace::RGB) jpeg_set_colorspace(&c, JCS_RGB);
  if (spec.space == TJpegSpace::CMYK) jpeg_set_colorspace(&c, JCS_CMYK);
  if (spec.space == TJpegSpace::YCCK) jpeg_set_colorspace(&c, JCS_YCCK);
  if (spec.space == TJpegSpace::RGB || spec.space == TJpegSpace::CMYK ||
      spec.space == TJpegSpace::YCCK)
    c.write_Adobe_marker = spec.adobeMarker;
  // Replaces the component ids jpeg_set_colorspace chose with 1, 2, 3.
  if (spec.space == TJpegSpace::RGB && spec.numberedComponents)
    for (int i = 0; i < c.num_components; ++i) c.comp_info[i].component_id = i + 1;
  c.write_JFIF_header =
      spec.jfif && (spec.space == TJpegSpace::Grey || spec.space == TJpegSpace::YCbCr);
  // Every component starts at 1x1; only luma (and K in YCCK) then takes hSamp and vSamp, so hSamp
  // = vSamp = 2 subsamples the chroma by two in each direction.
  for (int i = 0; i < c.num_components; ++i) {
    c.comp_info[i].h_samp_factor = 1;
    c.comp_info[i].v_samp_factor = 1;
  }
  if (spec.space == TJpegSpace::YCbCr || spec.space == TJpegSpace::YCCK) {
    c.comp_info[0].h_samp_factor = spec.hSamp;
    c.comp_info[0].v_samp_factor = spec.vSamp;
    if (spec.space == TJpegSpace::YCCK) {
      c.comp_info[3].h_samp_factor = spec.hSamp;
      c.comp_info[3].v_samp_factor = spec.vSamp;
    }
  }
  jpeg_set_quality(&c, spec.quality, TRUE);
  if (spec.progressive) jpeg_simple_progression(&c);
  // Zero leaves restart markers off.
  c.restart_in_rows = spec.restartRows;
  c.density_unit = static_cast<UINT8>(spec.densityUnit);
  c.X_density = static_cast<UINT16>(spec.xDensity);
  c.Y_density = static_cast<UINT16>(spec.yDensity);
  // With a tables buffer the stream is split: the tables-only stream is copied out, the buffer
  // freed and a fresh destination set, and jpeg_start_compress then gets FALSE so the image
  // carries no tables of its own.
  if (tables != nullptr) {
    jpeg_write_tables(&c);  // SOI, the tables, EOI; marks them as written
    tables->assign(mem, mem + size);
    std::free(mem);
    mem = nullptr;
    size = 0;
    jpeg_mem_dest(&c, &mem, &size);
  }
  jpeg_start_compress(&c, tables == nullptr ? TRUE : FALSE);
  // libjpeg accepts extra markers only after jpeg_start_compress and before the first scanline, so
  // markers and the ICC profile must be written here.
  for (const auto& [code, data] : spec.markers)
    jpeg_write_marker(&c, code, data.data(), static_cast<unsigned>(data.size()));
  if (!spec.icc.empty())
    jpeg_write_icc_profile(&c, spec.icc.data(), static_cast<unsigned>(spec.icc.size()));
  // left and top shift the pattern, so an image encoded with offsets shows the same pixels as a
  // crop of a larger one.
  std::vector<uint8_t> row(static_cast<size_t>(spec.width * components));
  for (int y = 0; y < spec.height; ++y) {
    for (int x = 0; x < spec.width; ++x)
      for (int ch = 0; ch < components; ++ch)
        row[static_cast<size_t>(x * components + ch)] =
            PatternSample(x + spec.left, y + spec.top, ch);
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  // The output is copied before the buffer jpeg_mem_dest allocated is freed.
  std::vector<uint8_t> out(mem, mem + size);
  std::free(mem);
  return out;
}

std::vector<uint8_t> ExifPayload(int orientation, double xRes, double yRes, int unit) {
  // "Exif\0\0", then a little-endian TIFF header and IFD0 with four entries:
  // Orientation, XResolution, YResolution, ResolutionUnit; the rationals follow the IFD.
  std::vector<uint8_t> b = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0};
  auto u16 = [&](uint32_t v) {
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
  };
  auto u32 = [&](uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  // Offsets count from the TIFF header: the IFD starts at 8, then a 2-byte count, four 12-byte
  // entries and a 4-byte next-IFD offset, so the rationals start at 62 and YResolution's at 70.
  const uint32_t entries = 4, rationals = 8 + 2 + entries * 12 + 4;
  u16(entries);
  u16(0x0112);
  u16(3);
  u32(1);
  // A short value fills the first two bytes of its four-byte field; the zero pads the rest.
  u16(static_cast<uint32_t>(orientation));
  u16(0);
  u16(0x011A);
  u16(5);
  u32(1);
  u32(rationals);
  u16(0x011B);
  u16(5);
  u32(1);
  u32(rationals + 8);
  u16(0x0128);
  u16(3);
  u32(1);
  u16(static_cast<uint32_t>(unit));
  u16(0);
  // A zero next-IFD offset ends the chain after IFD0.
  u32(0);
  // Each resolution is stored as value * 100 over 100: 72.5 becomes 7250/100, and digits below
  // 0.01 are cut off.
  u32(static_cast<uint32_t>(xRes * 100));
  u32(100);
  u32(static_cast<uint32_t>(yRes * 100));
  u32(100);
  return b;
}

namespace {
void PngWrite(png_structp png, png_bytep data, png_size_t length) {
  // The io pointer is the output vector set in EncodePng, so every chunk is appended in memory.
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
void PngFlush(png_structp) {}
}  // namespace

std::vector<uint8_t> EncodePng(const TPngSpec& spec) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, PngWrite, PngFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(spec.width),
               static_cast<png_uint_32>(spec.height), spec.bitDepth, spec.colorType,
               spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> palette;
  // The flat palette is read as RGB triples; a trailing incomplete triple is ignored, so 7 bytes
  // give 2 entries.
  for (size_t i = 0; i + 2 < spec.palette.size(); i += 3)
    palette.push_back(png_color{spec.palette[i], spec.palette[i + 1], spec.palette[i + 2]});
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  if (!spec.trns.empty()) {
    std::vector<uint8_t> trns = spec.trns;
    png_color_16 value{};
    // For grey the first byte is the transparent grey key, for RGB the first three are the key
    // colour; a palette uses the bytes as per-entry alpha and passes no key colour.
    if (spec.colorType == PNG_COLOR_TYPE_GRAY) value.gray = trns[0];
    if (spec.colorType == PNG_COLOR_TYPE_RGB && trns.size() >= 3) {
      value.red = trns[0];
      value.green = trns[1];
      value.blue = trns[2];
    }
    png_set_tRNS(png, info, trns.data(), static_cast<int>(trns.size()),
                 spec.colorType == PNG_COLOR_TYPE_PALETTE ? nullptr : &value);
  }
  std::vector<png_text> texts;
  for (const auto& [key, text] : spec.texts) {
    png_text t{};
    t.compression = spec.compressTexts ? PNG_TEXT_COMPRESSION_zTXt : PNG_TEXT_COMPRESSION_NONE;
    // The pointers refer to spec's strings, which must stay alive until png_write_info has written
    // them.
    t.key = const_cast<char*>(key.c_str());
    t.text = const_cast<char*>(text.c_str());
    texts.push_back(t);
  }
  if (!texts.empty()) png_set_text(png, info, texts.data(), static_cast<int>(texts.size()));
  if (!spec.background.empty()) {
    png_color_16 bkgd{};
    const std::vector<int>& v = spec.background;
    // The first value serves as both palette index and grey level; three or more values also fill
    // red, green and blue.
    bkgd.index = static_cast<png_byte>(v[0]);
    bkgd.gray = static_cast<png_uint_16>(v[0]);
    if (v.size() >= 3) {
      bkgd.red = static_cast<png_uint_16>(v[0]);
      bkgd.green = static_cast<png_uint_16>(v[1]);
      bkgd.blue = static_cast<png_uint_16>(v[2]);
    }
    png_set_bKGD(png, info, &bkgd);
  }
  // A negative ppm writes no pHYs chunk.
  if (spec.ppm >= 0)
    png_set_pHYs(png, info, static_cast<png_uint_32>(spec.ppm), static_cast<png_uint_32>(spec.ppm),
                 PNG_RESOLUTION_METER);
  png_write_info(png, info);
  // Channels per PNG colour type: grey and palette 1, grey with alpha 2, RGB 3, any other type 4.
  const int channels = spec.colorType == 0 || spec.colorType == 3 ? 1
                       : spec.colorType == 4                      ? 2
                       : spec.colorType == 2                      ? 3
                                                                  : 4;
  // 32 pixels of one channel at 2 bits are 64 bits, so 8 bytes per row.
  const size_t rowBytes = (static_cast<size_t>(spec.width) * channels * spec.bitDepth + 7) / 8;
  std::vector<std::vector<uint8_t>> rows(static_cast<size_t>(spec.height),
                                         std::vector<uint8_t>(rowBytes, 0));
  for (int y = 0; y < spec.height; ++y) {
    auto& r = rows[static_cast<size_t>(y)];
    for (int x = 0; x < spec.width; ++x)
      for (int ch = 0; ch < channels; ++ch) {
        const int v = spec.sample(x, y, ch);
        const size_t index = static_cast<size_t>(x) * channels + ch;
        if (spec.bitDepth == 16) {
          // 16-bit samples are stored high byte first.
          r[index * 2] = static_cast<uint8_t>(v >> 8);
          r[index * 2 + 1] = static_cast<uint8_t>(v & 0xFF);
        } else if (spec.bitDepth == 8) {
          r[index] = static_cast<uint8_t>(v);
        } else {
          // Sub-byte samples pack from the high bits and are ORed into the zeroed row: at depth 2
          // the second sample starts at bit 2 and is shifted left by 8 - 2 - 2 = 4.
          const size_t bit = index * spec.bitDepth;
          r[bit / 8] |= static_cast<uint8_t>(v << (8 - spec.bitDepth - bit % 8));
        }
      }
  }
  std::vector<png_bytep> pointers;
  for (auto& r : rows) pointers.push_back(r.data());
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

TPngSpec PngPicture(int colorType, int bitDepth, bool interlaced) {
  TPngSpec spec;
  spec.width = spec.height = 32;
  spec.colorType = colorType;
  spec.bitDepth = bitDepth;
  spec.interlaced = interlaced;
  const int top = (1 << bitDepth) - 1;
  // Samples wrap at 2^bitDepth: at depth 8, pixel (1, 1) channel 2 is 7 + 3 + 100 = 110.
  spec.sample = [top](int x, int y, int c) { return (x * 7 + y * 3 + c * 50) % (top + 1); };
  // One palette entry per possible index, so depth 8 gives 256 entries and depth 2 gives 4.
  if (colorType == PNG_COLOR_TYPE_PALETTE)
    for (int i = 0; i <= top; ++i)
      spec.palette.insert(spec.palette.end(), {static_cast<uint8_t>(i * 255 / top),
                                               static_cast<uint8_t>(255 - i * 255 / top),
                                               static_cast<uint8_t>(i * 37)});
  return spec;
}

std::vector<uint8_t> PngWithBadCrc(std::vector<uint8_t> png, const std::string& chunkType) {
  // Chunks follow the 8-byte signature: length, type, data, CRC.
  size_t at = 8;
  while (at + 12 <= png.size()) {
    // Chunk lengths are big-endian; the loop needs 12 bytes for length, type and CRC before
    // reading a chunk.
    const size_t length =
        size_t{png[at]} << 24 | size_t{png[at + 1]} << 16 | size_t{png[at + 2]} << 8 | png[at + 3];
    if (std::string(png.begin() + static_cast<std::ptrdiff_t>(at + 4),
                    png.begin() + static_cast<std::ptrdiff_t>(at + 8)) == chunkType) {
      // Flips one bit in the first CRC byte of the first chunk of that type; when no such chunk
      // exists the copy is returned unchanged.
      png[at + 8 + length] ^= 0x40;
      return png;
    }
    at += 12 + length;
  }
  return png;
}

}  // namespace qvtest
