/*
 * Checks that a memory stream reads back what it wrote and refuses to read past its end, the text
 * raised for a file that cannot be opened, and how Round and Trunc treat halves and negatives.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/qvtypes.h"
#include "raster/stream.h"

TEST(MemoryStream, ReadsBackWhatWasWrittenAndStopsAtTheEnd) {
  TMemoryStream s;
  const int32_t v = 0x12345678;
  ASSERT_TRUE(s.WriteValue(v));
  s.SetPosition(0);
  int32_t r = 0;
  ASSERT_TRUE(s.ReadValue(r));
  EXPECT_EQ(r, v);
  // Position now equals size, so the next read fails.
  EXPECT_FALSE(s.ReadValue(r));
  EXPECT_EQ(s.Size(), 4);
}

TEST(FileStream, MissingFileRaisesTheOpenErrorWithTheExpandedNameAndSystemText) {
  try {
    TFileStream f("no-such-dir/missing.lyr", TFileStream::fmOpenRead, true);
    FAIL() << "no exception";
  } catch (const EFOpenError& e) {
    const std::string msg = e.what();
    EXPECT_EQ(msg, QVFileOpenErrorMessage("no-such-dir/missing.lyr", ENOENT));
    // The relative name appears expanded to an absolute path, so it starts with a slash.
    EXPECT_NE(msg.find("Cannot open file \"/"), std::string::npos) << msg;
    EXPECT_NE(msg.find("/no-such-dir/missing.lyr\". No such file or directory"), std::string::npos) << msg;
    EXPECT_NE(msg.back(), '.');
  }
}

TEST(Rounding, HalvesGoToEven) {
  EXPECT_EQ(Round(2.5), 2);
  EXPECT_EQ(Round(3.5), 4);
  EXPECT_EQ(Round(-2.5), -2);
  EXPECT_EQ(Trunc(-2.7), -2);
}
