// Runs a test body once under every SIMD tier this processor has, so that each vector road
// is held to the plain one on the machine that runs the tests.
#pragma once

#include <gtest/gtest.h>

#include "raster/simd_tier.h"

namespace qvtest {

// Restores the tier in force when it goes, also when an assertion leaves the body early.
class TSimdTierScope {
 public:
  explicit TSimdTierScope(TQVSimdTier tier) : fSaved(QVSetSimdTier(tier)) {}
  ~TSimdTierScope() { QVSetSimdTier(fSaved); }
  TSimdTierScope(const TSimdTierScope&) = delete;
  TSimdTierScope& operator=(const TSimdTierScope&) = delete;

 private:
  TQVSimdTier fSaved;
};

// body(tier) under each tier, lowest first; failures name the tier.
template <class F>
void ForEachSimdTier(F&& body) {
  for (const TQVSimdTier tier : QVProcessorSimdTiers()) {
    const TSimdTierScope scope(tier);
    SCOPED_TRACE(testing::Message() << "SIMD tier " << QVSimdTierName(tier));
    body(tier);
  }
}

}  // namespace qvtest
