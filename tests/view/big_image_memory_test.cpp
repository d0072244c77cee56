// Opening a large JPEG in the window's view and fitting it holds the decoded image once: the
// process's peak resident size grows by the image, the view's back buffer and the decoder's
// small buffers, never by a second full-size copy.
#include <cstddef>
#include <cstdio>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "io/quorvex_io.h"
#include "platform/application.h"
#include "platform/forms.h"
#include "raster/bitmap.h"
#include "tests/support/jpeg_writer.h"
#include "tests/support/test_support.h"
#include "tests/view/shown_view.h"
#include "view/quorvex_vect.h"

namespace {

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
  ASSERT_TRUE(qvtest::WriteJpeg(path, width, height));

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
