// The layers file: a header ("QUORVEXLAYERS", version, bitmap storage code, layer count),
// one record per layer from layer 0 up, each followed by the 64-bit position of the layer's
// bitmap block, then the bitmap blocks. Little-endian; booleans and enumerations one byte;
// strings a 32-bit length and the bytes. Records of older versions lack the later fields.
//
// Shared by the reader (layers_file_read.cpp), the writer (layers_file_write.cpp) and the
// undo record of a single layer (layer_info.cpp).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "view/core/layer.h"

class TStream;
class TQVBitmap;

inline constexpr char kLayersFileMagic[13] = {'Q', 'U', 'O', 'R', 'V', 'E', 'X', 'L', 'A', 'Y', 'E', 'R', 'S'};
inline constexpr int32_t kLayersFileHeaderSize = 25;
inline constexpr int32_t kLayersFileVersion = 10;
// Bitmap storage codes; any other value is an image file type of the I/O component.
inline constexpr int32_t kLayersStoreZlib = -1;
inline constexpr int32_t kLayersStoreRaw = -2;
// How many values the stored enumerations have (qvlNormal .. qvlLuminosity2, rfNone ..
// rfWICFant); a larger ordinal is damage.
inline constexpr int32_t kRenderOperationCount = 44;
inline constexpr int32_t kResampleFilterCount = 18;

// Reads a layers file or a layer record within a known number of bytes. Every read that the
// data cannot satisfy, and every value that cannot be right, raises EQVException with a
// message saying what is damaged; lengths are checked before anything is allocated.
class TLayersInput {
 public:
  explicit TLayersInput(TStream& stream);
  TStream& Stream() { return stream_; }
  int64_t Position() const { return position_; }
  int64_t Size() const { return size_; }
  int64_t Remaining() const { return size_ - position_; }
  void Seek(int64_t position, const std::string& what);

  void Bytes(void* data, int64_t count, const std::string& what);
  template <class T>
  T Value(const std::string& what) {
    T v{};
    Bytes(&v, sizeof(T), what);
    return v;
  }
  bool Bool(const std::string& what) { return Value<uint8_t>(what) != 0; }
  // A finite 64-bit float.
  double Float(const std::string& what);
  // An enumeration ordinal below `count`.
  uint8_t Ordinal(int32_t count, const std::string& what);
  std::string String(const std::string& what);
  // Called after `count` bytes were consumed by someone else reading the stream directly.
  void Resync();

  [[noreturn]] static void Damaged(const std::string& what);

 private:
  TStream& stream_;
  int64_t size_;
  int64_t position_;
};

// Little-endian writing helpers; a write the stream cannot take raises EQVException.
void LayersWriteBytes(TStream& stream, const void* data, int64_t count);
template <class T>
void LayersWriteValue(TStream& stream, const T& value) {
  LayersWriteBytes(stream, &value, sizeof(T));
}
void LayersWriteString(TStream& stream, const std::string& value);

// One layer record as stored (fields 1 to 29; the bitmap offset is read by the caller).
struct TQVLayerFileRecord {
  bool Visible = true, VisibleBox = true;
  int32_t Transparency = 255;
  double Opacity = 1.0;
  int32_t PosX = 0, PosY = 0;
  bool Cropped = false, Locked = false;
  TQVLayerMagnification Magnify;
  uint8_t Operation = 0;
  int32_t ResizedWidth = 0, ResizedHeight = 0;
  uint8_t ResampleFilter = 0;
  bool UseResampleFilter = false;
  std::string Name;
  int32_t UserDataLen = 0;
  std::vector<uint8_t> UserData;
  bool IsMask = false, Selectable = true, DrawOuter = false;
  int32_t AlphaEdgeFeathering = 0;
  double RotateCenterX = 0.5, RotateCenterY = 0.5, Rotate = 0;
  int32_t GroupIndex = 0;
  bool Selected = false;
};

// Fewest bytes a record of `version` (with its bitmap offset) can take.
int64_t LayersMinRecordSize(int32_t version);
// Reads the fields present in `version`; `layer` names the record in error messages.
TQVLayerFileRecord LayersReadRecord(TLayersInput& in, int32_t version, int32_t layer);
// Stores the fields present in `version` into the layer; the others keep their values.
void LayersApplyRecord(const TQVLayerFileRecord& record, int32_t version, TQVLayer& layer);
// Writes fields 1 to 29 of the current version.
void LayersWriteRecord(TStream& stream, TQVLayer& layer);
// Writes fields 1 to 28: the record without the selected flag.
void LayersWriteSettings(TStream& stream, TQVLayer& layer);

// Bitmap blocks of codes -1 and -2: the raw stream form, compressed for -1.
// Reads the block of `size` bytes at the stream's position into `bitmap`; false when it does
// not hold a whole bitmap, EQVException for damaged compressed data.
bool LayersReadBlock(TStream& stream, int64_t size, int32_t code, int32_t layer, TQVBitmap& bitmap);
// A zlib block read whole and inflated in one call into the bitmap's rows
// (layers_file_whole_block.cpp): what LayersReadBlock returns, or nothing when that road does
// not apply and nothing was read. `what` names the block in errors.
std::optional<bool> LayersReadWholeZlibBlock(TStream& stream, int64_t size, const std::string& what,
                                             TQVBitmap& bitmap);
// Writes the block with its 32-bit size at the stream's position, which is left at its end.
// `onRawWritten`, when given, hears how many bytes of the raw form were written so far.
void LayersWriteBlock(TStream& stream, TQVBitmap& bitmap, int32_t code, int32_t layer,
                      const std::function<void(int64_t)>& onRawWritten = {});
// Moves a decoded bitmap into a layer's bitmap object, converting what a platform bitmap
// cannot hold.
void LayersTakeDecodedBitmap(TQVBitmap& decoded, TQVBitmap* target);
