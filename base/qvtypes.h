// Basic value types shared by every subsystem: pixel records, colours, rectangles,
// enumerations used across subsystems, small sets, rounding helpers and exceptions.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>

// Geometric computations run in 80-bit floating point on x86-64.
using Extended = long double;

inline constexpr Extended QV_PI = 3.1415926535897932385L;

// ---------------------------------------------------------------------------
// Pixel records. All are packed: arrays of them match the stored rows.
#pragma pack(push, 1)
struct TRGB {
  uint8_t b, g, r;
  friend bool operator==(const TRGB&, const TRGB&) = default;
};
struct TRGBA {
  uint8_t b, g, r, a;
  friend bool operator==(const TRGBA&, const TRGBA&) = default;
};
struct TRGB48 {
  uint16_t r, g, b;
  friend bool operator==(const TRGB48&, const TRGB48&) = default;
};
// Stored inverted: 255 means no ink, 0 full ink.
struct TCMYK {
  uint8_t c, m, y, k;
  friend bool operator==(const TCMYK&, const TCMYK&) = default;
};
struct TCIELab {
  uint8_t l;
  int8_t a, b;
  friend bool operator==(const TCIELab&, const TCIELab&) = default;
};
#pragma pack(pop)
static_assert(sizeof(TRGB) == 3 && sizeof(TRGBA) == 4 && sizeof(TRGB48) == 6);
static_assert(sizeof(TCMYK) == 4 && sizeof(TCIELab) == 3);

inline constexpr TRGB CreateRGB(uint8_t r, uint8_t g, uint8_t b) { return TRGB{b, g, r}; }

// ---------------------------------------------------------------------------
// Platform colours: 0x00BBGGRR. Values with the high bit set name a system colour
// (0x80000000 | index); ColorToRGB in platform/core/colors.h resolves them.
using TColor = int32_t;

inline constexpr TColor clSystemColor = static_cast<TColor>(0x80000000u);
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clScrollBar = clSystemColor | 0;
inline constexpr TColor clBackground = clSystemColor | 1;
inline constexpr TColor clActiveCaption = clSystemColor | 2;
inline constexpr TColor clWindow = clSystemColor | 5;
inline constexpr TColor clWindowFrame = clSystemColor | 6;
inline constexpr TColor clWindowText = clSystemColor | 8;
inline constexpr TColor clHighlight = clSystemColor | 13;
inline constexpr TColor clHighlightText = clSystemColor | 14;
inline constexpr TColor clBtnFace = clSystemColor | 15;
inline constexpr TColor clBtnShadow = clSystemColor | 16;
inline constexpr TColor clGrayText = clSystemColor | 17;
inline constexpr TColor clBtnText = clSystemColor | 18;
inline constexpr TColor clBtnHighlight = clSystemColor | 20;
inline constexpr TColor cl3DDkShadow = clSystemColor | 21;
inline constexpr TColor cl3DLight = clSystemColor | 22;
inline constexpr TColor clInfoText = clSystemColor | 23;
inline constexpr TColor clInfoBk = clSystemColor | 24;

// ---------------------------------------------------------------------------
// Points and rectangles (Left/Top/Right/Bottom as the platform keeps them).
struct TPoint {
  int32_t X = 0, Y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
};
struct TDPoint {
  double X = 0, Y = 0;
  friend bool operator==(const TDPoint&, const TDPoint&) = default;
};
struct TRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  int32_t Width() const { return Right - Left; }
  int32_t Height() const { return Bottom - Top; }
  bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  friend bool operator==(const TRect&, const TRect&) = default;
};
inline constexpr TRect Rect(int32_t l, int32_t t, int32_t r, int32_t b) { return TRect{l, t, r, b}; }
inline constexpr TPoint Point(int32_t x, int32_t y) { return TPoint{x, y}; }

// ---------------------------------------------------------------------------
// A set of enumeration values (up to 64), as the option sets of the components.
template <class E>
class TSet {
 public:
  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> items) {
    for (E e : items) bits_ |= Bit(e);
  }
  static constexpr TSet FromBits(uint64_t bits) {
    TSet s;
    s.bits_ = bits;
    return s;
  }
  constexpr bool Contains(E e) const { return (bits_ & Bit(e)) != 0; }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr uint64_t Bits() const { return bits_; }
  constexpr TSet& Include(E e) { bits_ |= Bit(e); return *this; }
  constexpr TSet& Exclude(E e) { bits_ &= ~Bit(e); return *this; }
  constexpr TSet operator+(TSet o) const { return FromBits(bits_ | o.bits_); }
  constexpr TSet operator-(TSet o) const { return FromBits(bits_ & ~o.bits_); }
  constexpr TSet operator*(TSet o) const { return FromBits(bits_ & o.bits_); }
  constexpr TSet operator+(E e) const { return FromBits(bits_ | Bit(e)); }
  constexpr TSet operator-(E e) const { return FromBits(bits_ & ~Bit(e)); }
  constexpr TSet& operator+=(TSet o) { bits_ |= o.bits_; return *this; }
  constexpr TSet& operator-=(TSet o) { bits_ &= ~o.bits_; return *this; }
  constexpr TSet& operator+=(E e) { return Include(e); }
  constexpr TSet& operator-=(E e) { return Exclude(e); }
  friend constexpr bool operator==(TSet a, TSet b) { return a.bits_ == b.bits_; }

 private:
  static constexpr uint64_t Bit(E e) { return uint64_t{1} << static_cast<unsigned>(e); }
  uint64_t bits_ = 0;
};

// ---------------------------------------------------------------------------
// Enumerations shared across subsystems (ordinals matter: they are stored in files).

// Filters of the resampler; ordinals in this order.
enum TResampleFilter : int32_t {
  rfNone, rfTriangle, rfHermite, rfBell, rfBSpline, rfLanczos3, rfMitchell, rfNearest,
  rfLinear, rfFastLinear, rfBilinear, rfBicubic, rfProjectBW, rfProjectWB,
  rfWICNearestNeighbor, rfWICLinear, rfWICCubic, rfWICFant
};

// Rotation qualities; ordinals in this order.
enum TQVAntialiasMode : int32_t { qvrNone, qvrFast, qvrBilinear, qvrBicubic };

// Layer blend operations; ordinals in this order.
enum TQVRenderOperation : int32_t {
  qvlNormal, qvlAdd, qvlSub, qvlDiv, qvlMul, qvlOR, qvlAND, qvlXOR, qvlMAX, qvlMIN,
  qvlAverage, qvlScreen, qvlNegation, qvlExclusion, qvlOverlay, qvlHardLight, qvlSoftLight,
  qvlXFader, qvlColorEdge, qvlColorBurn, qvlInverseColorDodge, qvlInverseColorBurn,
  qvlSoftDodge, qvlSoftBurn, qvlReflect, qvlGlow, qvlFreeze, qvlEat, qvlSubtractive,
  qvlInterpolation, qvlStamp, qvlRed, qvlGreen, qvlBlue, qvlHue, qvlSaturation, qvlColor,
  qvlLuminosity, qvlStereoBW, qvlStereoColor, qvlStereoColorDubois, qvlStereoEven,
  qvlStereoOdd, qvlLuminosity2
};

// ---------------------------------------------------------------------------
// Rounding words: Round is to nearest with halves to even, Trunc cuts toward zero.
// (llrint rounds in the current mode, to nearest even, with one instruction; nearbyint also
// saves and restores the floating-point environment, which costs tens of nanoseconds.)
inline int64_t Round(long double v) { return static_cast<int64_t>(std::llrintl(v)); }
inline int64_t Round(double v) { return static_cast<int64_t>(std::llrint(v)); }
inline int64_t Trunc(long double v) { return static_cast<int64_t>(v); }
inline int64_t Trunc(double v) { return static_cast<int64_t>(v); }

template <class T>
constexpr T Clamp(T v, T lo, T hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline constexpr uint8_t ClampByte(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// ---------------------------------------------------------------------------
// Base of the components; events pass their sender as a TObject*.
class TObject {
 public:
  virtual ~TObject() = default;
};
using TNotifyEvent = std::function<void(TObject* sender)>;
// Progress of a long operation in whole percent (0..100).
using TProgressEvent = std::function<void(TObject* sender, int32_t percent)>;

// The system's own exception class.
class EQVException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file that cannot be opened ("Cannot open file "%s". %s").
class EFOpenError : public EQVException {
 public:
  using EQVException::EQVException;
};

// A file that cannot be created or replaced ("Cannot create file "%s". %s"); an open error
// too, for callers that treat both alike.
class EFCreateError : public EFOpenError {
 public:
  using EFOpenError::EFOpenError;
};

// An index outside a list ("List index out of bounds (%d)").
class EListError : public EQVException {
 public:
  using EQVException::EQVException;
};
