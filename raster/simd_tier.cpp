/*
 * Finds the highest SIMD tier the processor supports, asking only once, and keeps the tier in
 * force in an atomic that can be lowered but never raised above that. The tier in force starts
 * unset (-1) and takes the processor's tier on first read unless one was stored before.
 */
#include "raster/simd_tier.h"

#include <atomic>

namespace {

TQVSimdTier AskProcessor() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  // AVX-512 counts only when all four of F, BW, VL and DQ are present; otherwise AVX2 alone gives
  // the middle tier.
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq"))
    return TQVSimdTier::Avx512;
  if (__builtin_cpu_supports("avx2")) return TQVSimdTier::Avx2;
#endif
  return TQVSimdTier::Plain;
}

}  // namespace

TQVSimdTier QVProcessorSimdTier() {
  static const TQVSimdTier tier = AskProcessor();
  return tier;
}

std::vector<TQVSimdTier> QVProcessorSimdTiers() {
  std::vector<TQVSimdTier> tiers;
  for (int32_t t = 0; t <= static_cast<int32_t>(QVProcessorSimdTier()); ++t)
    tiers.push_back(static_cast<TQVSimdTier>(t));
  return tiers;
}

TQVSimdTier qvsimd_detail::FirstTier() {
  // Replaces only -1, so a tier stored by QVSetSimdTier before the first read is kept.
  int32_t unset = -1;
  qvsimd_detail::gTier.compare_exchange_strong(unset, static_cast<int32_t>(QVProcessorSimdTier()),
                                               std::memory_order_relaxed);
  return static_cast<TQVSimdTier>(qvsimd_detail::gTier.load(std::memory_order_relaxed));
}

TQVSimdTier QVSetSimdTier(TQVSimdTier tier) {
  const TQVSimdTier previous = QVSimdTier();
  const int32_t highest = static_cast<int32_t>(QVProcessorSimdTier());
  const int32_t wanted = static_cast<int32_t>(tier);
  // Clamped to 0 through the processor's tier: on an AVX2-only processor, asking for AVX-512
  // stores AVX2.
  qvsimd_detail::gTier.store(wanted < 0 ? 0 : (wanted > highest ? highest : wanted),
                             std::memory_order_relaxed);
  return previous;
}

const char* QVSimdTierName(TQVSimdTier tier) {
  switch (tier) {
    case TQVSimdTier::Plain:
      return "plain";
    case TQVSimdTier::Avx2:
      return "AVX2";
    case TQVSimdTier::Avx512:
      return "AVX-512";
  }
  return "?";
}

bool QVProcessorHasAvx512Vbmi() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool has =
      QVProcessorSimdTier() == TQVSimdTier::Avx512 && __builtin_cpu_supports("avx512vbmi");
  return has;
#else
  return false;
#endif
}
