// Benchmarks run under the best SIMD tier this processor has, or under a lower one named by
// QV_BENCH_SIMD_TIER (plain, avx2, avx512), so that each road can be timed on one machine.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "raster/simd_tier.h"

namespace qvbench {

[[maybe_unused]] static const bool kSimdTierChosen = [] {
  const char* name = std::getenv("QV_BENCH_SIMD_TIER");
  if (name == nullptr || *name == 0) return false;
  TQVSimdTier tier = TQVSimdTier::Avx512;
  if (std::strcmp(name, "plain") == 0)
    tier = TQVSimdTier::Plain;
  else if (std::strcmp(name, "avx2") == 0)
    tier = TQVSimdTier::Avx2;
  else if (std::strcmp(name, "avx512") != 0)
    std::fprintf(stderr, "QV_BENCH_SIMD_TIER: unknown tier \"%s\" (plain, avx2, avx512)\n", name);
  QVSetSimdTier(tier);
  std::fprintf(stderr, "SIMD tier: %s\n", QVSimdTierName(QVSimdTier()));
  return true;
}();

}  // namespace qvbench
