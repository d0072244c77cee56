// What a JPEG carries besides its pixels: the saved COM and APPn markers, the IPTC block
// (APP13), EXIF (APP1 "Exif"), XMP (APP1 with the XMP namespace) and the ICC profile
// spread over APP2 "ICC_PROFILE" chunks.
#pragma once

#include <cstdio>  // jpeglib.h needs FILE
#include <cstdint>
#include <vector>

#include <jpeglib.h>

class TIOParams;
struct TQVExifThumbnail;
class TStream;

// Reads the markers up to the start of scan from the stream's position (restored after)
// and joins the APP2 "ICC_PROFILE" chunks in sequence order. Returns the profile, empty
// when there is none or a chunk is missing.
std::vector<uint8_t> QVScanJpegICC(TStream& stream);
// The same, loading the profile into params.InputICCProfile when one is found.
bool QVGetJpegICC(TStream& stream, TIOParams& params);

// Copies every saved marker except the first APP0 into JPEG_MarkerList.
void QVJpegCopyMarkers(j_decompress_ptr cinfo, TIOParams& params);

// The IPTC datasets (0x1C, record, dataset, 16-bit length, data) of a bare IPTC-NAA block,
// each as record number, dataset number and data; stops at the first that does not fit.
void QVReadIPTCDatasets(const uint8_t* data, size_t size, std::vector<std::vector<uint8_t>>& datasets);
// The IPTC datasets of a Photoshop APP13 block, each as record number, dataset number and
// data. False when the buffer holds no IPTC block.
bool QVReadIPTCBlock(const uint8_t* data, size_t size, std::vector<std::vector<uint8_t>>& datasets);

// Harvests IPTC, EXIF and XMP from the saved markers into params; returns whether an EXIF
// block was decoded.
bool QVJpegReadMetaMarkers(j_decompress_ptr cinfo, TIOParams& params);

// The thumbnail of an EXIF block as EXIF_Bitmap: decoded when it is a JPEG stream, turned
// upright after EXIF_Orientation; nothing when it cannot be read or is larger than a
// thumbnail.
void QVTakeExifThumbnail(TQVExifThumbnail& thumbnail, TIOParams& params);
