// Building blocks of the layers-file tests: coded bitmaps, whole-stack descriptions and
// files assembled byte by byte (records of any version, blocks as given).
#pragma once

#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "raster/bitmap.h"
#include "raster/stream.h"
#include "view/core/layer.h"

namespace qvtest {

using Bytes = std::vector<uint8_t>;

// Returns a new 24-bit bitmap whose colours follow from position and seed, so layers made with
// different seeds or sizes differ in their pixels; the caller owns it. For seed 50 the pixel at
// (2, 1) is RGB (52, 3, 50), and the uint8_t casts wrap larger sums modulo 256.
inline TQVBitmap* Coded(int32_t w, int32_t h, uint8_t seed, bool alpha) {
  auto* b = new TQVBitmap(w, h, qv24RGB);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      b->SetPixels_qv24RGB(x, y,
                           TRGB{static_cast<uint8_t>(x + seed), static_cast<uint8_t>(y * 3), seed});
  // With alpha set, each alpha value is x * 7 + y, so (2, 1) gets 15; with alpha false the alpha
  // channel is never touched.
  if (alpha)
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        b->AlphaChannel()->SetPixels_qv8(x, y, static_cast<uint8_t>(x * 7 + y));
  return b;
}

// Equal only when size, pixel format and presence of alpha all match and every pixel, plus every
// alpha value when there is alpha, compares equal; it returns at the first difference.
inline bool SamePixels(TQVBitmap* a, TQVBitmap* b) {
  if (a->Width() != b->Width() || a->Height() != b->Height() ||
      a->PixelFormat() != b->PixelFormat())
    return false;
  if (a->HasAlphaChannel() != b->HasAlphaChannel()) return false;
  for (int32_t y = 0; y < a->Height(); ++y)
    for (int32_t x = 0; x < a->Width(); ++x) {
      if (!(a->Pixels(x, y) == b->Pixels(x, y))) return false;
      if (a->HasAlphaChannel() && a->Alpha(x, y) != b->Alpha(x, y)) return false;
    }
  return true;
}

// Every stored field of a layer, as text, for comparisons of whole stacks.
inline std::string Describe(TQVLayer& l) {
  std::string s;
  // Each entry is written as name=value followed by a space, the form the version test's field
  // lookup splits on; a value that contains spaces, such as a layer name, is cut at its first
  // space by that lookup.
  auto add = [&](const std::string& name, const std::string& v) { s += name + "=" + v + " "; };
  add("Visible", std::to_string(l.Visible));
  add("VisibleBox", std::to_string(l.VisibleBox));
  add("Transparency", std::to_string(l.Transparency));
  add("Opacity", std::to_string(l.Opacity));
  add("PosX", std::to_string(l.PosX()));
  add("PosY", std::to_string(l.PosY()));
  add("Cropped", std::to_string(l.Cropped));
  add("Locked", std::to_string(l.Locked));
  // Magnification is one entry of enabled, rate and style separated by slashes, with its source as
  // a separate entry.
  add("Magnify", std::to_string(l.Magnify.Enabled) + "/" + std::to_string(l.Magnify.Rate) + "/" +
                     std::to_string(l.Magnify.Style));
  add("Source", std::to_string(l.Magnify.Source));
  add("Operation", std::to_string(l.Operation));
  add("Size", std::to_string(l.ResizedWidth()) + "x" + std::to_string(l.ResizedHeight()));
  add("Filter", std::to_string(l.ResampleFilter) + "/" + std::to_string(l.UseResampleFilter));
  add("Name", l.Name);
  add("UserData",
      std::to_string(l.UserDataLen) + ":" +
          (l.UserDataLen > 0 ? std::string(static_cast<char*>(l.UserData), l.UserDataLen) : ""));
  add("IsMask", std::to_string(l.IsMask));
  add("Selectable", std::to_string(l.Selectable));
  add("DrawOuter", std::to_string(l.DrawOuter));
  add("Feathering", std::to_string(l.AlphaEdgeFeathering));
  add("Centre", std::to_string(l.RotateCenterX) + "," + std::to_string(l.RotateCenterY));
  add("Rotate", std::to_string(l.Rotate()));
  add("Group", std::to_string(l.GroupIndex()));
  add("Selected", std::to_string(l.SelectedFlag()));
  return s;
}

// Gives a layer a distinct value in every stored field.
inline void Distinguish(TQVLayer& l, int k) {
  // Every value is derived from k, so layers 0, 1 and 2 differ in each field. For k = 1:
  // Transparency 101, Opacity 0.375, position (6, -4), size 31 x 21.
  l.Visible = k % 2 == 0;
  l.VisibleBox = k % 3 == 0;
  l.Transparency = 100 + k;
  l.Opacity = 0.25 + k / 8.0;
  l.SetPosX(-5 + 11 * k);
  l.SetPosY(3 - 7 * k);
  l.Cropped = true;
  l.Locked = k != 1;
  l.Magnify =
      TQVLayerMagnification{true, 1.5 + k, qvmEllipse, k == 1 ? qvmCanvas : qvmBackgroundLayer};
  l.Operation = static_cast<TQVRenderOperation>(k + 2);
  l.SetResizedWidth(30 + k);
  l.SetResizedHeight(20 + k);
  l.ResampleFilter = rfLanczos3;
  l.UseResampleFilter = true;
  // The name holds a character outside plain ASCII as well as spaces.
  l.Name = "layer " + std::to_string(k) + " é";
  const std::string data = "data" + std::to_string(k);
  l.SetUserDataCopy(data.data(), static_cast<int32_t>(data.size()));
  // IsMask is false for every k while RawRecord stores true, so a version that reads the field
  // visibly changes it.
  l.IsMask = false;
  l.Selectable = k != 2;
  l.DrawOuter = k % 2 == 0;
  l.AlphaEdgeFeathering = 4 + k;
  l.RotateCenterX = 0.125 * k;
  l.RotateCenterY = 1 - 0.125 * k;
  // Layer 2 gets 720, which the round trip test expects back unnormalised; layers 0 and 1 get -30
  // and -17.5.
  l.SetRotateStored(k == 2 ? 720 : 12.5 * k - 30);
  // Layer 0 gets group 0 and no selection, which lets the round trip test check that saving
  // selects nothing.
  l.SetGroupIndexFlag(k == 0 ? 0 : 1000);
  l.SetSelectedFlag(k != 0);
}

// --- files built byte by byte, for older versions and damaged data

struct RawRecord {
  // The defaults differ from a fresh layer and from Distinguish with k = 1, so the version test
  // can see each field that a version reads.
  bool visible = false, visibleBox = false;
  int32_t transparency = 77;
  double opacity = 0.5;
  int32_t posX = -12, posY = 34;
  bool cropped = true, locked = true, magnify = true;
  double rate = 3.5;
  // These fields go to the file as one byte each.
  uint8_t style = 1, source = 0, operation = 5;
  int32_t width = 64, height = 48;
  uint8_t filter = 7, useFilter = 1;
  std::string name = "stored";
  std::string userData = "ud";
  // Any other value is written as given even when it disagrees with userData, whose bytes are
  // always written whole.
  int32_t userDataLen = -1;  // -1: the size of userData
  bool isMask = true, selectable = false, drawOuter = true;
  int32_t feathering = 9;
  double centerX = 0.25, centerY = 0.75, rotate = 33.5;
  int32_t group = 1234;
  bool selected = true;
};

// The length of the magic that BuildFile writes, with no terminating zero.
inline constexpr size_t kMagicSize = 13;

template <class T>
void Put(Bytes& out, const T& v) {
  // Appends the bytes of v exactly as they lie in memory, in the machine's own byte order.
  const auto* p = reinterpret_cast<const uint8_t*>(&v);
  out.insert(out.end(), p, p + sizeof(T));
}

// Writes one record in the field order of the given version, each boolean as one byte. Fields
// arrive at version 3 (source, filter, name, user data, mask), 4, 6, 7 (opacity), 8 and 9, and
// version 10 adds nothing. The default record takes 35 bytes at version 1 and 98 at versions 9 and
// 10.
inline void PutRecord(Bytes& out, const RawRecord& r, int32_t version) {
  Put<uint8_t>(out, r.visible);
  Put<uint8_t>(out, r.visibleBox);
  Put(out, r.transparency);
  if (version >= 7) Put(out, r.opacity);
  Put(out, r.posX);
  Put(out, r.posY);
  Put<uint8_t>(out, r.cropped);
  Put<uint8_t>(out, r.locked);
  Put<uint8_t>(out, r.magnify);
  Put(out, r.rate);
  Put(out, r.style);
  if (version >= 3) Put(out, r.source);
  Put(out, r.operation);
  Put(out, r.width);
  Put(out, r.height);
  if (version >= 3) {
    Put(out, r.filter);
    Put(out, r.useFilter);
    Put(out, static_cast<int32_t>(r.name.size()));
    out.insert(out.end(), r.name.begin(), r.name.end());
    // A negative length stands for the real size, so "ud" gives 2.
    Put(out, r.userDataLen < 0 ? static_cast<int32_t>(r.userData.size()) : r.userDataLen);
    out.insert(out.end(), r.userData.begin(), r.userData.end());
    Put<uint8_t>(out, r.isMask);
  }
  if (version >= 4) Put<uint8_t>(out, r.selectable);
  if (version >= 6) Put<uint8_t>(out, r.drawOuter);
  if (version >= 8) Put(out, r.feathering);
  if (version >= 9) {
    Put(out, r.centerX);
    Put(out, r.centerY);
    Put(out, r.rotate);
    Put(out, r.group);
    Put<uint8_t>(out, r.selected);
  }
}

// Serialises the bitmap in its own raw form and keeps only the bytes up to the stream position
// after the save.
inline Bytes RawForm(TQVBitmap& b) {
  TMemoryStream s;
  b.SaveRAWToBufferOrStream(nullptr, &s, true);
  Bytes bytes = s.Data();
  bytes.resize(static_cast<size_t>(s.Position()));
  return bytes;
}

// compressBound gives the largest possible output and compress2 lowers size to what it produced;
// the result is a zlib stream ending in its Adler-32 check value.
inline Bytes Zlib(const Bytes& raw) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes out(size);
  compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), Z_DEFAULT_COMPRESSION);
  out.resize(size);
  return out;
}

// A whole file: header, records each with its offset, then the blocks as given (for codes
// -1 and -2 the caller includes the 32-bit size).
inline Bytes BuildFile(int32_t version, int32_t code, const std::vector<RawRecord>& records,
                       const std::vector<Bytes>& blocks, int32_t count = -1) {
  // Header: 13 bytes of magic, then the version at offset 13, the code at 17 and the layer count
  // at 21, so the first record starts at 25.
  const char* magic = "QUORVEXLAYERS";
  Bytes out;
  out.reserve(4096);
  out.insert(out.end(), magic, magic + kMagicSize);
  Put(out, version);
  Put(out, code);
  // A non-negative count overrides the number of records, letting a file claim more or fewer
  // layers than it holds.
  Put(out, count < 0 ? static_cast<int32_t>(records.size()) : count);
  std::vector<size_t> offsetAt;
  for (const RawRecord& r : records) {
    PutRecord(out, r, version);
    // Each record is followed by an 8-byte bitmap offset, left zero until its block is placed.
    offsetAt.push_back(out.size());
    Put<uint64_t>(out, 0);
  }
  for (size_t i = 0; i < blocks.size(); ++i) {
    const uint64_t p = out.size();
    // Block i's starting position is patched into record i's offset. Extra blocks are appended but
    // no record points to them, and records without a block keep offset 0. With one default
    // version 10 record the offset field sits at 123 and the block starts at 131.
    if (i < offsetAt.size()) std::memcpy(out.data() + offsetAt[i], &p, 8);
    out.insert(out.end(), blocks[i].begin(), blocks[i].end());
  }
  return out;
}
// Prefixes the payload with its size as a 32-bit count, the form that codes -1 and -2 expect.
inline Bytes SizedBlock(const Bytes& payload) {
  Bytes out;
  Put(out, static_cast<uint32_t>(payload.size()));
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

}  // namespace qvtest
