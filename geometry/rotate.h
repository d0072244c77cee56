// Free rotation of TQVBitmap in four qualities. Angles are degrees, positive
// counter-clockwise on screen; the canvas grows to the rotated bounding box and uncovered
// pixels take the background. Geometry and sizes of each path: rotate_geometry.h.
//
//   qvrNone      nearest pixel, any pixel format (QVGRotate, QVGRotateTo)
//   qvrFast      three shears with 1/4096 mixing, qv24RGB and 8-bit (_RotateEx, _RotateEx8),
//                qv1g through the 1-bit rotation (_rotate1bitEx, _rotate8bit for its alpha)
//   qvrBilinear  and qvrBicubic: qv24RGB and 8-bit (QVQRotate*, QVQRotate*8)
//
// Right angles are exact pixel moves on every path. Every function returns whether it
// rotated; on false the bitmaps are unchanged (an angle that is not finite, an empty
// source, a format the path does not take) or, for the To forms, the destination is empty
// (a canvas that could not be allocated). The in-place forms never lose the original.
// Progress: whole percentages of the rows done, reported when the value changes.
#pragma once

#include <cstdint>

#include "base/qvtypes.h"

class TQVBitmap;

// Nearest pixel. The destination takes the source's format (the palette copied for qv8p;
// qv1g uncovered pixels are 0); BackgroundColor is written as the bitmap's Fill writes it.
bool QVGRotate(TQVBitmap* Bitmap, double Angle, TColor BackgroundColor,
               TProgressEvent OnProgress = {}, TObject* Sender = nullptr);
bool QVGRotateTo(TQVBitmap* Source, TQVBitmap* Dest, double Angle, TColor BackgroundColor,
                 TProgressEvent OnProgress = {}, TObject* Sender = nullptr);

// Bilinear or bicubic (AntialiasMode) of a qv24RGB image into a qv24RGB destination; other
// colour formats are read through a qv24RGB copy.
bool QVQRotate(TQVBitmap* Bitmap, double Angle, TColor BackgroundColor,
               TQVAntialiasMode AntialiasMode, TProgressEvent OnProgress = {},
               TObject* Sender = nullptr);
bool QVQRotateTo(TQVBitmap* Source, TQVBitmap* Dest, double Angle, TColor BackgroundColor,
                 TQVAntialiasMode AntialiasMode, TProgressEvent OnProgress = {},
                 TObject* Sender = nullptr);
// The same for 8-bit bitmaps (qv8g, qv8p: alpha channels and masks), destination in the
// source's format, plain bounds (no edge frame).
bool QVQRotate8(TQVBitmap* Bitmap, double Angle, uint8_t Background,
                TQVAntialiasMode AntialiasMode);
bool QVQRotateTo8(TQVBitmap* Source, TQVBitmap* Dest, double Angle, uint8_t Background,
                  TQVAntialiasMode AntialiasMode);

// Three-shear rotation in place of a qv24RGB bitmap (a qv1g bitmap goes to _rotate1bitEx;
// nothing for other formats or angle 0); Antialias mixes, otherwise pixels are moved.
bool _RotateEx(TQVBitmap* Bitmap, double Angle, bool Antialias, TRGB BackgroundRGB,
               TProgressEvent OnProgress = {}, TObject* Sender = nullptr);
// The same for qv8g and qv8p bitmaps.
bool _RotateEx8(TQVBitmap* Bitmap, double Angle, bool Antialias, uint8_t Background,
                TProgressEvent OnProgress = {}, TObject* Sender = nullptr);

// The 1-bit rotation in place (uncovered pixels set when BackgroundBit), and the same
// geometry for the 8-bit bitmap that accompanies a 1-bit one.
bool _rotate1bitEx(TQVBitmap* Bitmap, double Angle, bool BackgroundBit,
                   TProgressEvent OnProgress = {}, TObject* Sender = nullptr);
bool _rotate8bit(TQVBitmap* Bitmap, double Angle, uint8_t Background);

// Rotates points 0..LastIndex in place around (CenterX, CenterY) by Angle degrees,
// counter-clockwise on screen: r = -Angle, x' = cx + Trunc(cos r (x - cx) - sin r (y - cy)),
// y' = cy + Trunc(sin r (x - cx) + cos r (y - cy)).
void QVRotatePoints(TPoint* Points, int32_t LastIndex, double CenterX, double CenterY,
                    double Angle);
