// The format registry, the name helpers, the parameters record and the buffered stream.
#include <gtest/gtest.h>

#include "io/buffered_read_stream.h"
#include "io/io_params.h"
#include "io/quorvex_io.h"
#include "io/registry.h"
#include "raster/stream.h"

namespace {

// The registry rows are checked index by index against this table, so any insertion or reordering
// fails here.
TEST(Registry, RowsInTheirFixedOrder) {
  struct Row {
    TIOFileType type;
    const char* fullName;
    const char* suitable;
    bool reader, writer;
  };
  // Raw Bitmap has no suitable extension; Cursor, both metafiles and Camera Raw have no writer;
  // PostScript and PDF have no reader.
  const Row expected[] = {
      {ioTIFF, "TIFF Image", "tiff", true, true},
      {ioGIF, "GIF Image", "gif", true, true},
      {ioJPEG, "JPEG Image", "jpeg", true, true},
      {ioPCX, "PaintBrush", "pcx", true, true},
      {ioBMP, "Windows Bitmap", "bmp", true, true},
      {ioBMPRAW, "Raw Bitmap", "", true, true},
      {ioICO, "Windows Icon", "ico", true, true},
      {ioCUR, "Windows Cursor", "cur", true, false},
      {ioPNG, "Portable Network Graphics", "png", true, true},
      {ioDICOM, "DICOM Medical Image", "dicom", true, true},
      {ioWMF, "Windows Metafile", "wmf", true, false},
      {ioEMF, "Enhanced Windows Metafile", "emf", true, false},
      {ioTGA, "Targa Image", "targa", true, true},
      {ioPXM, "Portable Pixmap, Graymap, Bitmap", "pxm", true, true},
      {ioWBMP, "Wireless Bitmap", "wbmp", true, true},
      {ioJP2, "JPEG2000", "jp2", true, true},
      {ioJ2K, "JPEG2000 Code Stream", "j2k", true, true},
      {ioPS, "PostScript", "eps", false, true},
      {ioPDF, "Adobe PDF", "pdf", false, true},
      {ioDCX, "Multipage PCX", "dcx", true, true},
      {ioRAW, "Camera Raw Image", "raw", true, false},
      {ioPSD, "Photoshop PSD", "psd", true, true},
      {ioQVV, "Vectorial Objects", "qvv", true, true},
      {ioLYR, "Layers", "lyr", true, true},
      {ioALL, "Layers and Objects", "all", true, true},
  };
  const auto& rows = QVFileFormats();
  ASSERT_EQ(rows.size(), std::size(expected));
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(expected[i].fullName);
    EXPECT_EQ(rows[i]->FileType, expected[i].type);
    EXPECT_EQ(rows[i]->FullName, expected[i].fullName);
    EXPECT_EQ(rows[i]->SuitableExtension, expected[i].suitable);
    // Every row is an internal format, and every row has a try function whether or not it can
    // read.
    EXPECT_TRUE(rows[i]->InternalFormat);
    EXPECT_EQ(static_cast<bool>(rows[i]->ReadFunction), expected[i].reader);
    EXPECT_EQ(static_cast<bool>(rows[i]->WriteFunction), expected[i].writer);
    ASSERT_TRUE(rows[i]->TryFunction);
  }
  EXPECT_EQ(QVFileFormatGetInfo(ioUnknown), nullptr);
  EXPECT_EQ(QVFileFormatGetInfo(ioAVI), nullptr);  // videos are known by extension only
  // TIFF has six extensions at indices 0 to 5, the last being XIF; index 6 is past the end and
  // yields an empty string rather than failing.
  EXPECT_EQ(QVFileFormatGetExtCount(ioTIFF), 6);
  EXPECT_EQ(QVFileFormatGetExt(ioTIFF, 5), "XIF");
  EXPECT_EQ(QVFileFormatGetExt(ioTIFF, 6), "");
  // The extension list of a type is given as "*.ext" items joined by ';' with no trailing ';'.
  EXPECT_EQ(GetFileExtensionsOfType(ioBMP), "*.bmp;*.dib;*.rle");
}

TEST(Registry, ExtensionsAndNames) {
  struct Case {
    const char* name;
    TIOFileType type;
  };
  // Only the last path component counts: "dir.png/a.rle" is a bitmap and "dir.png/noext" has no
  // extension. Videos other than avi are found by name here, avi is not.
  const Case cases[] = {
      {"a.bmp", ioBMP}, {"a.DIB", ioBMP}, {"dir.png/a.rle", ioBMP}, {"a.jpe", ioJPEG}, {"a.v2", ioDICOM},
      {"a.3fr", ioRAW}, {"a.mpg", ioMPEG}, {"a.mpe", ioMPEG}, {"a.wmv", ioWMV}, {"a.avi", ioUnknown},
      {"a.xyz", ioUnknown}, {"noext", ioUnknown}, {"dir.png/noext", ioUnknown}, {"", ioUnknown},
  };
  for (const Case& c : cases) EXPECT_EQ(QVFilenameToFileFormat(c.name), c.type) << c.name;
  // The lookup takes a leading dot and any case.
  EXPECT_EQ(QVFileFormatGetInfo2(".TIFF")->FileType, ioTIFF);
  // The extension is lower-cased, with the dot kept only when the second argument is true.
  EXPECT_EQ(QVExtractFileExtW("/x/Pic.JPG", true), ".jpg");
  EXPECT_EQ(QVExtractFileExtW("/x/Pic.JPG", false), "jpg");
  // avi is a known format only when the second argument is true.
  EXPECT_TRUE(IsKnownFormat("a.avi", true));
  EXPECT_FALSE(IsKnownFormat("a.avi", false));
  // The extension test looks for ".ext;" in the list followed by ";".
  EXPECT_FALSE(QVFileExtInExtensions(".mp", "*.mpe;*.mpg;"));
  EXPECT_TRUE(QVFileExtInExtensions("mpe", "*.mpe;*.mpg;"));
  // The last item matches even without a trailing ';', and the search ignores case; a bare "."
  // matches nothing.
  EXPECT_TRUE(QVFileExtInExtensions("MPG", "*.mpe;*.mpg"));
  EXPECT_FALSE(QVFileExtInExtensions(".", "*.mpe;"));
  // A "*.*" list matches any extension.
  EXPECT_TRUE(QVFileExtInExtensions(".anything", "*.*"));
  // URL kinds are told apart by scheme regardless of case: 1 for http, 2 for https, 3 for ftp and
  // 0 for anything else.
  EXPECT_EQ(QVGetURLTypeW("HTTP://a"), 1);
  EXPECT_EQ(QVGetURLTypeW("https://a"), 2);
  EXPECT_EQ(QVGetURLTypeW("Ftp://a"), 3);
  EXPECT_EQ(QVGetURLTypeW("file://a"), 0);

  // Switching GIF reading off removes the row's read function and drops GIF from the supported
  // extensions.
  QVUpdateGIFStatus(false, true);
  EXPECT_FALSE(QVFileFormatGetInfo(ioGIF)->ReadFunction);
  EXPECT_EQ(GetAllSupportedFileExtensions(false).find("*.gif"), std::string::npos);
  // The registry is shared by later tests, so GIF reading is switched back on before the test
  // ends.
  QVUpdateGIFStatus(true, true);
  EXPECT_TRUE(QVFileFormatGetInfo(ioGIF)->ReadFunction);
}

TEST(Params, DefaultsSideEffectsAndFormatText) {
  TQuorvexIO io;
  TIOParams& p = io.Params();
  EXPECT_EQ(p.DpiX(), 300);
  EXPECT_EQ(p.BitsPerSample, 8);
  EXPECT_EQ(p.SamplesPerPixel, 3);
  EXPECT_EQ(p.BMP_Version, ioBMP_BM3);
  EXPECT_FALSE(p.BMP_HandleTransparency);
  EXPECT_EQ(p.TIFF_PageCount, -1);
  EXPECT_DOUBLE_EQ(p.TGA_Gamma, 2.2);

  // One image index is copied into each of the five per-format indices.
  p.SetImageIndex(4);
  EXPECT_EQ(p.TIFF_ImageIndex, 4);
  EXPECT_EQ(p.GIF_ImageIndex, 4);
  EXPECT_EQ(p.ICO_ImageIndex, 4);
  EXPECT_EQ(p.CUR_ImageIndex, 4);
  EXPECT_EQ(p.DCX_ImageIndex, 4);
  // One image count is copied into the TIFF and GIF counts and the AVI frame count.
  p.SetImageCount(7);
  EXPECT_EQ(p.TIFF_ImageCount, 7);
  EXPECT_EQ(p.GIF_ImageCount, 7);
  EXPECT_EQ(p.AVI_FrameCount, 7);
  // Setting the horizontal DPI also sets the EXIF horizontal resolution.
  p.SetDpiX(150);
  EXPECT_DOUBLE_EQ(p.EXIF_XResolution, 150);

  // ResetInfo clears metadata only.
  p.BMP_HandleTransparency = true;
  p.EXIF_Make = "x";
  p.PNG_TextKeys = {"k"};
  p.ResetInfo();
  EXPECT_TRUE(p.EXIF_Make.empty());
  EXPECT_TRUE(p.PNG_TextKeys.empty());
  EXPECT_TRUE(p.BMP_HandleTransparency);
  // The image index set above also survives the reset.
  EXPECT_EQ(p.ImageIndex(), 4);

  struct Case {
    TIOFileType type;
    std::function<void(TIOParams&)> set;
    const char* text;
  };
  // The text is the full name, the suitable extension upper-cased in brackets, then any detail of
  // the settings; non-interlaced PNG adds none and AVI, with no registry row, gives an empty
  // string.
  const Case cases[] = {
      {ioBMP, [](TIOParams& q) { q.BMP_Version = ioBMP_BMOS2V2; }, "Windows Bitmap (BMP) OS/2 v.2"},
      {ioBMP, [](TIOParams& q) { q.BMP_Version = ioBMP_BM; }, "Windows Bitmap (BMP) ver.1"},
      {ioJPEG, [](TIOParams& q) { q.JPEG_ColorSpace = ioJPEG_YCbCr; }, "JPEG Image (JPEG) YCbCr"},
      {ioTIFF, [](TIOParams& q) { q.TIFF_Compression = ioTIFF_G3FAX2D; }, "TIFF Image (TIFF) Group 3 Fax 2D"},
      {ioGIF, [](TIOParams& q) { q.GIF_Interlaced = true; }, "GIF Image (GIF) Interlaced"},
      {ioPCX, [](TIOParams& q) { q.PCX_Compression = ioPCX_UNCOMPRESSED; }, "PaintBrush (PCX) Uncompressed"},
      {ioTGA, [](TIOParams& q) { q.TGA_Compressed = false; }, "Targa Image (TARGA) Uncompressed"},
      {ioPNG, [](TIOParams& q) { q.PNG_Interlaced = false; }, "Portable Network Graphics (PNG)"},
      {ioAVI, [](TIOParams&) {}, ""},
  };
  for (const Case& c : cases) {
    // A fresh record for each case, so one case's settings cannot leak into the next.
    TIOParams q;
    q.FileType = c.type;
    c.set(q);
    EXPECT_EQ(q.GetFileTypeStr(), c.text);
  }
}

TEST(BufferedReadStream, ReadsSeeksAndHandsBackThePosition) {
  std::vector<uint8_t> data(100);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
  TMemoryStream source(data);
  // The wrapper starts at source position 10 whatever its mode.
  source.SetPosition(10);
  {
    // Relative mode with an 8-byte buffer: positions count from source byte 10, so the size is 100
    // - 10 = 90 and position 0 is source byte 10.
    TQVBufferedReadStream relative(source, 8, /*relative=*/true);
    EXPECT_EQ(relative.Size(), 90);
    EXPECT_EQ(relative.Position(), 0);
    uint8_t b[20] = {};
    EXPECT_EQ(relative.Read(b, 3), 3);
    EXPECT_EQ(b[0], 10);
    EXPECT_EQ(relative.Read(b, 20), 20);  // across several refills
    // The 20 bytes cover relative 3 to 22, so the last is source byte 10 + 22 = 32; the position
    // is now 23.
    EXPECT_EQ(b[19], 32);
    // Back 5 from 23 gives 18, which is source byte 28.
    relative.Seek(-5, TSeekOrigin::soCurrent);
    EXPECT_EQ(relative.Read(b, 1), 1);
    EXPECT_EQ(b[0], 28);
    EXPECT_FALSE(relative.OverPosition());
    EXPECT_EQ(relative.Seek(-50, TSeekOrigin::soBeginning), 0);  // clamped to 0
    EXPECT_FALSE(relative.OverPosition());
    // A seek past the end stops at 90, and only there does OverPosition report true.
    EXPECT_EQ(relative.Seek(200, TSeekOrigin::soBeginning), 90);  // clamped to the size
    EXPECT_TRUE(relative.OverPosition());
    relative.SetPosition(85);
    // From 85 only 5 of the 90 bytes remain; the last is source byte 99.
    EXPECT_EQ(relative.Read(b, 20), 5);
    EXPECT_EQ(b[4], 99);
    // Relative position 40 is handed back to the source as 10 + 40 = 50 when the wrapper is
    // destroyed.
    relative.SetPosition(40);
    try {
      relative.Write(b, 1);
      ADD_FAILURE() << "writing did not raise";
    } catch (const EQVException& e) {
      EXPECT_STREQ(e.what(), "TQVBufferedReadStream cannot write!");
    }
  }
  EXPECT_EQ(source.Position(), 50);  // the logical position reached, back in the source
  source.SetPosition(10);
  {
    // Absolute mode uses the whole source: size 100, position 10 as the source stood, and that
    // position is left unchanged after destruction.
    TQVBufferedReadStream absolute(source, 4096, false);
    EXPECT_EQ(absolute.Size(), 100);
    EXPECT_EQ(absolute.Position(), 10);
  }
  EXPECT_EQ(source.Position(), 10);
}

}  // namespace
