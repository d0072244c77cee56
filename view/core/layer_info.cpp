// The layer information record that undo snapshots keep of one layer: its settings, its
// identity and, when asked, its bitmap.
#include <cstring>
#include <memory>
#include <string>

#include "raster/stream.h"
#include "view/core/layers_file_format.h"
#include "view/core/view_geometry.h"

// A null stream writes nothing. The record begins at the stream's current position and its fields
// follow in a fixed order that LoadInfo reads back field by field. Sizes are rounded to whole
// numbers and positions go through PosX/PosY, so fractional values do not survive the record.
void TQVLayer::SaveInfo(TStream* Stream, bool saveBitmap) {
  if (Stream == nullptr) return;
  TStream& s = *Stream;
  const int64_t start = s.Position();
  // A length placeholder that is patched once the record is complete. The length counts from the
  // start of this field, so a record written from position 1000 to 1300 stores 300.
  LayersWriteValue<int32_t>(s, 0);
  LayersWriteValue(s, GUID);
  LayersWriteValue<int32_t>(s, RoundInt32(fResizedWidth));
  LayersWriteValue<int32_t>(s, RoundInt32(fResizedHeight));
  LayersWriteValue<uint8_t>(s, Visible);
  LayersWriteValue<uint8_t>(s, VisibleBox);
  LayersWriteValue<uint8_t>(s, Selectable);
  LayersWriteValue<int32_t>(s, Transparency);
  LayersWriteValue<double>(s, Opacity);
  LayersWriteValue<int32_t>(s, PosX());
  LayersWriteValue<int32_t>(s, PosY());
  LayersWriteValue(s, ClientAreaBox);
  LayersWriteValue<uint8_t>(s, Cropped);
  LayersWriteValue<uint8_t>(s, Locked);
  // These zero bytes pad the magnification block. They give 1+7 bytes for Enabled, 8 for Rate and
  // 1+1+6 for Style and Source, which LoadInfo reads and throws away.
  const uint8_t zeros[7] = {};
  LayersWriteValue<uint8_t>(s, Magnify.Enabled);
  LayersWriteBytes(s, zeros, 7);
  LayersWriteValue<double>(s, Magnify.Rate);
  LayersWriteValue<uint8_t>(s, static_cast<uint8_t>(Magnify.Style));
  LayersWriteValue<uint8_t>(s, static_cast<uint8_t>(Magnify.Source));
  LayersWriteBytes(s, zeros, 6);
  LayersWriteValue<uint8_t>(s, static_cast<uint8_t>(Operation));
  LayersWriteValue<int32_t>(s, UserDataLen);
  if (UserDataLen > 0 && UserData) LayersWriteBytes(s, UserData, UserDataLen);
  LayersWriteValue<uint8_t>(s, static_cast<uint8_t>(ResampleFilter));
  LayersWriteValue<uint8_t>(s, UseResampleFilter);
  LayersWriteString(s, Name);
  LayersWriteValue<uint8_t>(s, IsMask);
  LayersWriteValue<uint8_t>(s, DrawOuter);
  LayersWriteValue<double>(s, fRotate);
  LayersWriteValue<double>(s, RotateCenterX);
  LayersWriteValue<double>(s, RotateCenterY);
  LayersWriteValue<int32_t>(s, AlphaEdgeFeathering);
  // The flag says whether bitmap bytes follow. They are written last, after the group and
  // selection fields, so a record saved without the bitmap ends right after fSelected.
  const bool withBitmap = saveBitmap && Bitmap != nullptr;
  LayersWriteValue<uint8_t>(s, withBitmap);
  LayersWriteValue<int32_t>(s, fGroupIndex);
  LayersWriteValue<uint8_t>(s, fSelected);
  if (withBitmap) Bitmap->SaveRAWToBufferOrStream(nullptr, &s, true);
  const int64_t end = s.Position();
  // The length field has only 32 bits, so it is checked before it is patched in.
  if (end - start > INT32_MAX) throw EQVException("The layer is too large for an information record");
  // Seek back to patch the length, then return to the end so later writes follow the record.
  s.SetPosition(start);
  LayersWriteValue<int32_t>(s, static_cast<int32_t>(end - start));
  s.SetPosition(end);
}

void TQVLayer::LoadInfo(TStream* Stream) {
  if (Stream == nullptr) return;
  TLayersInput in(*Stream);
  const std::string what = "layer information";
  // Everything is read first; the layer changes only when the whole record was there.
  in.Value<int32_t>(what + ": length");
  const TGUID guid = in.Value<TGUID>(what + ": GUID");
  const int32_t resizedWidth = in.Value<int32_t>(what + ": width");
  const int32_t resizedHeight = in.Value<int32_t>(what + ": height");
  const bool visible = in.Bool(what), visibleBox = in.Bool(what), selectable = in.Bool(what);
  const int32_t transparency = in.Value<int32_t>(what + ": Transparency");
  const double opacity = in.Float(what + ": Opacity");
  const int32_t posX = in.Value<int32_t>(what + ": PosX"), posY = in.Value<int32_t>(what + ": PosY");
  const TRect clientAreaBox = in.Value<TRect>(what + ": ClientAreaBox");
  const bool cropped = in.Bool(what), locked = in.Bool(what);
  TQVLayerMagnification magnify;
  uint8_t padding[7];
  magnify.Enabled = in.Bool(what + ": Magnify");
  in.Bytes(padding, 7, what + ": Magnify");
  magnify.Rate = in.Float(what + ": Magnify.Rate");
  // The count passed to Ordinal is the number of enum values: two styles, and below that two
  // sources.
  magnify.Style = static_cast<TQVMagnifyStyle>(in.Ordinal(2, what + ": Magnify.Style"));
  magnify.Source = static_cast<TQVMagnifySource>(in.Ordinal(2, what + ": Magnify.Source"));
  in.Bytes(padding, 6, what + ": Magnify");
  const auto operation = static_cast<TQVRenderOperation>(in.Ordinal(kRenderOperationCount, what + ": Operation"));
  const int32_t userDataLen = in.Value<int32_t>(what + ": UserDataLen");
  std::string userData;
  if (userDataLen > 0) {
    // The length is checked against the bytes left before the buffer is sized. A damaged length
    // such as a billion, with 100 bytes left, raises the error instead of allocating.
    if (userDataLen > in.Remaining()) TLayersInput::Damaged(what + ": user data is longer than the record");
    userData.resize(static_cast<size_t>(userDataLen));
    in.Bytes(userData.data(), userDataLen, what + ": user data");
  }
  const auto filter = static_cast<TResampleFilter>(in.Ordinal(kResampleFilterCount, what + ": ResampleFilter"));
  const bool useFilter = in.Bool(what);
  std::string name = in.String(what + ": Name");
  const bool isMask = in.Bool(what), drawOuter = in.Bool(what);
  const double rotate = in.Float(what + ": Rotate");
  const double centerX = in.Float(what + ": RotateCenterX"), centerY = in.Float(what + ": RotateCenterY");
  const int32_t feathering = in.Value<int32_t>(what + ": AlphaEdgeFeathering");
  const bool hasBitmap = in.Bool(what);
  const int32_t groupIndex = in.Value<int32_t>(what + ": GroupIndex");
  const bool selected = in.Bool(what);
  std::unique_ptr<TQVBitmap> bitmap;
  // The bitmap is decoded into its own object first, so a bitmap that does not decode leaves the
  // layer's Bitmap untouched.
  if (hasBitmap) {
    bitmap = std::make_unique<TQVBitmap>();
    if (!bitmap->LoadRAWFromBufferOrStream(nullptr, Stream))
      TLayersInput::Damaged(what + ": the bitmap data is not a whole bitmap");
  }

  // The reads are done, and from here the values are committed. The GUID is restored as well,
  // which Assign does not do.
  GUID = guid;
  fResizedWidth = resizedWidth;
  fResizedHeight = resizedHeight;
  Visible = visible;
  VisibleBox = visibleBox;
  Selectable = selectable;
  Transparency = transparency;
  Opacity = opacity;
  fPosX = posX;
  fPosY = posY;
  ClientAreaBox = clientAreaBox;
  Cropped = cropped;
  Locked = locked;
  Magnify = magnify;
  Operation = operation;
  // The old user data is freed first. A length of zero or below is kept as read, with no owned
  // block.
  FreeUserData();
  if (userDataLen > 0)
    SetUserDataCopy(userData.data(), userDataLen);
  else
    UserDataLen = userDataLen;
  ResampleFilter = filter;
  UseResampleFilter = useFilter;
  Name = std::move(name);
  IsMask = isMask;
  DrawOuter = drawOuter;
  // Stored directly, not through SetRotate, so whole turns such as 360 keep the value they were
  // saved with.
  fRotate = rotate;
  RotateCenterX = centerX;
  RotateCenterY = centerY;
  AlphaEdgeFeathering = feathering;
  fGroupIndex = groupIndex;
  fSelected = selected;
  // A record without a bitmap leaves the layer's image as it is. Otherwise the decoded image goes
  // into the layer's own bitmap object, and the Bitmap pointer keeps its address, so a
  // working-bitmap pointer to it still holds.
  if (bitmap) {
    if (Bitmap == nullptr) Bitmap = new TQVBitmap();
    LayersTakeDecodedBitmap(*bitmap, Bitmap);
  }
}
