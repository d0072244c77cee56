// Reading and writing the layer records of the layers file, within the bytes the file holds.
#include <cmath>
#include <string>

#include "raster/stream.h"
#include "view/core/layers_file_format.h"
#include "view/core/view_geometry.h"

namespace {

// Builds the "layer N: field" text that every damage message of a record carries.
std::string Field(int32_t layer, const char* name) {
  return "layer " + std::to_string(layer) + ": " + name;
}

}  // namespace

// Position and size are taken once. The size is raised to the position when the stream reports
// less, so Remaining() is never negative.
TLayersInput::TLayersInput(TStream& stream) : stream_(stream) {
  position_ = stream.Position();
  size_ = stream.Size();
  if (size_ < position_) size_ = position_;
}

// Always throws, wrapping `what` in the common damaged-file message.
void TLayersInput::Damaged(const std::string& what) {
  throw EQVException("The layers file is damaged (" + what + ")");
}

void TLayersInput::Seek(int64_t position, const std::string& what) {
  if (position < 0 || position > size_) Damaged(what + " lies past the end of the file");
  // The position kept is the one the stream reports, so a seek that lands elsewhere is caught on
  // the next line.
  position_ = stream_.Seek(position, TSeekOrigin::soBeginning);
  if (position_ != position) Damaged(what + " cannot be reached");
}

// The count is checked against the bytes left before any read. position_ advances only after a
// full read, so it keeps matching the stream.
void TLayersInput::Bytes(void* data, int64_t count, const std::string& what) {
  if (count < 0 || count > Remaining()) Damaged(what + " is cut short");
  if (count == 0) return;
  if (!stream_.ReadExact(data, count)) Damaged(what + " cannot be read");
  position_ += count;
}

double TLayersInput::Float(const std::string& what) {
  const double v = Value<double>(what);
  // Rejects NaN and both infinities, so no later arithmetic on layer geometry sees them.
  if (!std::isfinite(v)) Damaged(what + " is not a number");
  return v;
}

uint8_t TLayersInput::Ordinal(int32_t count, const std::string& what) {
  const uint8_t v = Value<uint8_t>(what);
  // With count 2, bytes 0 and 1 pass and 2 or more raise; this is how Magnify.Style and
  // Magnify.Source are checked.
  if (v >= count) Damaged(what + " has no meaning " + std::to_string(v));
  return v;
}

std::string TLayersInput::String(const std::string& what) {
  // Same layout LayersWriteString produces: a 32-bit length, then the bytes without a terminator.
  const int32_t length = Value<int32_t>(what + " length");
  if (length < 0) Damaged(what + " has a negative length");
  // Checked before the string is allocated: a length that lies never allocates.
  if (length > Remaining()) Damaged(what + " is longer than the file");
  std::string s(static_cast<size_t>(length), '\0');
  Bytes(s.data(), length, what);
  return s;
}

// Lets a caller that read the stream directly, such as a bitmap block reader, bring position_ back
// in line.
void TLayersInput::Resync() {
  position_ = stream_.Position();
}

void LayersWriteBytes(TStream& stream, const void* data, int64_t count) {
  QVWriteOrRaise(stream, data, count, "the layers file");
}

void LayersWriteString(TStream& stream, const std::string& value) {
  LayersWriteValue(stream, static_cast<int32_t>(value.size()));
  LayersWriteBytes(stream, value.data(), static_cast<int64_t>(value.size()));
}

// The fixed part comes to 43 bytes. A version 10 record totals 98 bytes: 43, plus 12, 1, 1, 8, 4
// and 29. The loader divides the bytes left by this value. For example, 980 bytes of version 10
// can hold at most 10 records.
int64_t LayersMinRecordSize(int32_t version) {
  // Visible, VisibleBox, Transparency, PosX, PosY, Cropped, Locked, Magnify.Enabled, .Rate,
  // .Style, Operation, resized width and height, the bitmap offset.
  int64_t size = 1 + 1 + 4 + 4 + 4 + 1 + 1 + 1 + 8 + 1 + 1 + 4 + 4 + 8;
  // The name and user data count only as their 4-byte lengths, as if both were empty.
  if (version >= 3) size += 1 + 1 + 1 + 4 + 4 + 1;  // Source, filter, use, name, user data, mask
  if (version >= 4) size += 1;                      // Selectable
  if (version >= 6) size += 1;                      // DrawOuter
  if (version >= 7) size += 8;                      // Opacity
  if (version >= 8) size += 4;                      // AlphaEdgeFeathering
  if (version >= 9) size += 8 + 8 + 8 + 4 + 1;      // centre, angle, group, selected
  return size;
}

// Fields are read in exactly the order LayersWriteSettings writes them, with those a version lacks
// skipped. Any change to one function must be matched in the other and in LayersMinRecordSize.
TQVLayerFileRecord LayersReadRecord(TLayersInput& in, int32_t version, int32_t layer) {
  TQVLayerFileRecord r;
  auto f = [layer](const char* name) { return Field(layer, name); };
  r.Visible = in.Bool(f("Visible"));
  r.VisibleBox = in.Bool(f("VisibleBox"));
  r.Transparency = in.Value<int32_t>(f("Transparency"));
  // Opacity sits between Transparency and PosX, not at the end of the record.
  if (version >= 7) r.Opacity = in.Float(f("Opacity"));
  r.PosX = in.Value<int32_t>(f("PosX"));
  r.PosY = in.Value<int32_t>(f("PosY"));
  r.Cropped = in.Bool(f("Cropped"));
  r.Locked = in.Bool(f("Locked"));
  r.Magnify.Enabled = in.Bool(f("Magnify.Enabled"));
  r.Magnify.Rate = in.Float(f("Magnify.Rate"));
  r.Magnify.Style = static_cast<TQVMagnifyStyle>(in.Ordinal(2, f("Magnify.Style")));
  if (version >= 3) r.Magnify.Source = static_cast<TQVMagnifySource>(in.Ordinal(2, f("Magnify.Source")));
  r.Operation = in.Ordinal(kRenderOperationCount, f("Operation"));
  r.ResizedWidth = in.Value<int32_t>(f("width"));
  r.ResizedHeight = in.Value<int32_t>(f("height"));
  if (version >= 3) {
    r.ResampleFilter = in.Ordinal(kResampleFilterCount, f("ResampleFilter"));
    r.UseResampleFilter = in.Bool(f("UseResampleFilter"));
    r.Name = in.String(f("Name"));
    r.UserDataLen = in.Value<int32_t>(f("UserDataLen"));
    // A length of zero or below reads no bytes and is kept as stored.
    if (r.UserDataLen > 0) {
      // Checked before the resize, so a length the file cannot hold never allocates.
      if (r.UserDataLen > in.Remaining()) TLayersInput::Damaged(f("user data is longer than the file"));
      r.UserData.resize(static_cast<size_t>(r.UserDataLen));
      in.Bytes(r.UserData.data(), r.UserDataLen, f("user data"));
    }
    r.IsMask = in.Bool(f("IsMask"));
  }
  if (version >= 4) r.Selectable = in.Bool(f("Selectable"));
  if (version >= 6) r.DrawOuter = in.Bool(f("DrawOuter"));
  if (version >= 8) r.AlphaEdgeFeathering = in.Value<int32_t>(f("AlphaEdgeFeathering"));
  if (version >= 9) {
    r.RotateCenterX = in.Float(f("RotateCenterX"));
    r.RotateCenterY = in.Float(f("RotateCenterY"));
    r.Rotate = in.Float(f("Rotate"));
    r.GroupIndex = in.Value<int32_t>(f("GroupIndex"));
    r.Selected = in.Bool(f("selected flag"));
  }
  return r;
}

// Fields absent from `version` are not touched, so they keep whatever the layer already had rather
// than the record's defaults.
void LayersApplyRecord(const TQVLayerFileRecord& r, int32_t version, TQVLayer& layer) {
  layer.Visible = r.Visible;
  layer.VisibleBox = r.VisibleBox;
  layer.Transparency = r.Transparency;
  if (version >= 7) layer.Opacity = r.Opacity;
  layer.SetPosX(r.PosX);
  layer.SetPosY(r.PosY);
  layer.Cropped = r.Cropped;
  layer.Locked = r.Locked;
  layer.Magnify.Enabled = r.Magnify.Enabled;
  layer.Magnify.Rate = r.Magnify.Rate;
  layer.Magnify.Style = r.Magnify.Style;
  if (version >= 3) layer.Magnify.Source = r.Magnify.Source;
  layer.Operation = static_cast<TQVRenderOperation>(r.Operation);
  layer.SetResizedWidth(r.ResizedWidth);
  layer.SetResizedHeight(r.ResizedHeight);
  if (version >= 3) {
    layer.ResampleFilter = static_cast<TResampleFilter>(r.ResampleFilter);
    layer.UseResampleFilter = r.UseResampleFilter;
    layer.Name = r.Name;
    // Old user data is freed first. A positive length is copied in; otherwise only the stored
    // length is set, with no data.
    layer.FreeUserData();
    if (r.UserDataLen > 0)
      layer.SetUserDataCopy(r.UserData.data(), r.UserDataLen);
    else
      layer.UserDataLen = r.UserDataLen;
    layer.IsMask = r.IsMask;
  }
  if (version >= 4) layer.Selectable = r.Selectable;
  if (version >= 6) layer.DrawOuter = r.DrawOuter;
  if (version >= 8) layer.AlphaEdgeFeathering = r.AlphaEdgeFeathering;
  if (version >= 9) {
    layer.RotateCenterX = r.RotateCenterX;
    layer.RotateCenterY = r.RotateCenterY;
    // The angle is kept as stored, whole turns included.
    layer.SetRotateStored(r.Rotate);
    layer.SetGroupIndexFlag(r.GroupIndex);
    layer.SetSelectedFlag(r.Selected);
  }
  // The client-area box is cleared to an empty rectangle for every version.
  layer.ClientAreaBox = TRect{};
}

// Always writes the current version's layout, regardless of the version the layer was read from.
// Resized sizes are rounded to 32-bit integers.
void LayersWriteSettings(TStream& s, TQVLayer& layer) {
  LayersWriteValue<uint8_t>(s, layer.Visible);
  LayersWriteValue<uint8_t>(s, layer.VisibleBox);
  LayersWriteValue<int32_t>(s, layer.Transparency);
  LayersWriteValue<double>(s, layer.Opacity);
  LayersWriteValue<int32_t>(s, layer.PosX());
  LayersWriteValue<int32_t>(s, layer.PosY());
  LayersWriteValue<uint8_t>(s, layer.Cropped);
  LayersWriteValue<uint8_t>(s, layer.Locked);
  LayersWriteValue<uint8_t>(s, layer.Magnify.Enabled);
  LayersWriteValue<double>(s, layer.Magnify.Rate);
  LayersWriteValue<uint8_t>(s, static_cast<uint8_t>(layer.Magnify.Style));
  LayersWriteValue<uint8_t>(s, static_cast<uint8_t>(layer.Magnify.Source));
  LayersWriteValue<uint8_t>(s, static_cast<uint8_t>(layer.Operation));
  LayersWriteValue<int32_t>(s, RoundInt32(layer.ResizedWidth()));
  LayersWriteValue<int32_t>(s, RoundInt32(layer.ResizedHeight()));
  LayersWriteValue<uint8_t>(s, static_cast<uint8_t>(layer.ResampleFilter));
  LayersWriteValue<uint8_t>(s, layer.UseResampleFilter);
  LayersWriteString(s, layer.Name);
  LayersWriteValue<int32_t>(s, layer.UserDataLen);
  if (layer.UserDataLen > 0 && layer.UserData) LayersWriteBytes(s, layer.UserData, layer.UserDataLen);
  LayersWriteValue<uint8_t>(s, layer.IsMask);
  LayersWriteValue<uint8_t>(s, layer.Selectable);
  LayersWriteValue<uint8_t>(s, layer.DrawOuter);
  LayersWriteValue<int32_t>(s, layer.AlphaEdgeFeathering);
  LayersWriteValue<double>(s, layer.RotateCenterX);
  LayersWriteValue<double>(s, layer.RotateCenterY);
  LayersWriteValue<double>(s, layer.Rotate());
  LayersWriteValue<int32_t>(s, layer.GroupIndex());
}

// The selected flag is the only field added to the settings. LayersSettingsImage writes the
// settings alone, so a change of selection does not alter that image.
void LayersWriteRecord(TStream& s, TQVLayer& layer) {
  LayersWriteSettings(s, layer);
  LayersWriteValue<uint8_t>(s, layer.SelectedFlag());
}
