// qv24RGB to qv8p through the colour quantizer: two passes over the rows.
#include <cstring>
#include <vector>

#include "raster/convert.h"
#include "raster/quantize.h"

// Width and height come from dest, and source rows are read as TRGB, so source must be qv24RGB of
// the same size. Every row is added before Build, because the palette is only fixed once all
// colours are known. A second pass then maps each row to indices.
void QVQuantizeTo8Bit(TQVBitmap* source, TQVBitmap* dest) {
  const int32_t width = dest->Width(), height = dest->Height();
  TQVColorQuantizer quantizer(dest->PaletteUsed());
  const TQVDataAccess sourceAccess = source->Access, destAccess = dest->Access;
  // Access is set per pass and restored at the end.
  source->Access = {qvdRead};
  for (int32_t y = 0; y < height; ++y) quantizer.AddRow(static_cast<const TRGB*>(source->Scanline(y)), width);
  quantizer.Build();
  const std::vector<TRGB>& palette = quantizer.Palette();
  // Entries past the quantizer's palette are filled with black, so every dest entry is written.
  for (int32_t i = 0; i < dest->PaletteLength(); ++i)
    dest->SetPalette(i, i < static_cast<int32_t>(palette.size()) ? palette[static_cast<size_t>(i)] : TRGB{0, 0, 0});
  dest->Access = {qvdWrite};
  // The buffer is zero-initialised, so padding past width is zero when the whole RowLen is copied.
  std::vector<uint8_t> row(static_cast<size_t>(dest->RowLen()), 0);
  for (int32_t y = 0; y < height; ++y) {
    quantizer.MapRow(static_cast<const TRGB*>(source->Scanline(y)), row.data(), width);
    std::memcpy(dest->Scanline(y), row.data(), row.size());
  }
  source->Access = sourceAccess;
  dest->Access = destAccess;
}
