// Opening a large JPEG in the window's view and fitting it holds the decoded image once: the
// process's peak resident size grows by the image, the view's back buffer and the decoder's
// small buffers, never by a second full-size copy.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "io/quorvex_io.h"
#include "platform/application.h"
#include "platform/forms.h"
#include "raster/bitmap.h"
#include "tests/support/test_support.h"
#include "tests/view/shown_view.h"
#include "view/quorvex_vect.h"

namespace {

// A smooth picture written a row at a time, so that the test itself never holds it whole.
void WriteJpeg(const std::string& path, int width, int height) {
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  jpeg_compress_struct c{};
  jpeg_error_mgr error{};
  c.err = jpeg_std_error(&error);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, file);
  c.image_width = static_cast<JDIMENSION>(width);
  c.image_height = static_cast<JDIMENSION>(height);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 80, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<JSAMPLE> row(static_cast<size_t>(width) * 3);
  while (c.next_scanline < c.image_height) {
    const int y = static_cast<int>(c.next_scanline);
    for (int x = 0; x < width; ++x) {
      row[3 * x] = static_cast<JSAMPLE>(x * 255 / width);
      row[3 * x + 1] = static_cast<JSAMPLE>(y * 255 / height);
      row[3 * x + 2] = static_cast<JSAMPLE>((x + y) / 64);
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&c, rows, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::fclose(file);
}

// A line of /proc/self/status in kilobytes ("VmRSS", "VmHWM").
int64_t StatusKB(const std::string& key) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(key + ":", 0) == 0) return std::stoll(line.substr(key.size() + 1));
  return -1;
}

TEST(BigImageOnTheView, OpeningAndFittingAJpegHoldsTheDecodedImageOnce) {
  const int width = 6000, height = 4000;
  qvtest::TTempDir folder;
  const std::string path = folder.Path() + "/big.jpg";
  WriteJpeg(path, width, height);

  qvtest::TShownView window(800, 600, true);
  TQuorvexVect* view = window.view;
  Application->ProcessMessages();

  // The peak starts again from what is resident now.
  std::ofstream("/proc/self/clear_refs") << "5";
  const int64_t resident = StatusKB("VmRSS");
  ASSERT_GT(resident, 0);
  ASSERT_LE(StatusKB("VmHWM") - resident, 1024) << "the peak was reset";

  ASSERT_TRUE(view->IO()->LoadFromFile(path, true));
  view->Fit();
  Application->ProcessMessages();
  ASSERT_EQ(view->QVBitmap()->Width(), width);

  const int64_t image = QVBitmapRowLen(width, 24, 32) * height / 1024;
  const int64_t backBuffer = int64_t{800} * 600 * 4 / 1024;
  const int64_t grown = StatusKB("VmHWM") - resident;
  EXPECT_GE(grown, image * 9 / 10) << "the decoded image is held";
  EXPECT_LT(grown, image + backBuffer + 40 * 1024) << "no second full-size copy on the way";
}

}  // namespace
