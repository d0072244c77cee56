// Instruction-set tiers of the vector kernels. Every kernel with vector roads takes the best
// road that both this processor and the tier in force allow; each road gives the same bytes
// as the plain one. Tests and benchmarks lower the tier to hold every road to the plain one
// on a machine that has them all.
//
//   Plain   no optional extensions (SSE2, part of every x86-64 processor, may be used)
//   Avx2    AVX2
//   Avx512  AVX-512 F, BW, VL and DQ (a kernel that needs more, such as VBMI's byte
//           permutes, checks for it too and otherwise takes its AVX2 or plain road)
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

enum class TQVSimdTier : int32_t { Plain = 0, Avx2 = 1, Avx512 = 2 };

// The highest tier this processor runs.
TQVSimdTier QVProcessorSimdTier();
// Every tier this processor runs, lowest first.
std::vector<TQVSimdTier> QVProcessorSimdTiers();

namespace qvsimd_detail {
// The tier in force, -1 until first asked.
inline std::atomic<int32_t> gTier{-1};
TQVSimdTier FirstTier();
}  // namespace qvsimd_detail

// The tier in force: the processor's unless lowered. Asked by the kernels per row or per
// run, so it is one relaxed load.
inline TQVSimdTier QVSimdTier() {
  const int32_t tier = qvsimd_detail::gTier.load(std::memory_order_relaxed);
  return tier >= 0 ? static_cast<TQVSimdTier>(tier) : qvsimd_detail::FirstTier();
}
// Lowers (or restores) the tier in force; a tier above the processor's counts as the
// processor's. Returns the tier that was in force. Not meant to change while kernels run.
TQVSimdTier QVSetSimdTier(TQVSimdTier tier);
// Whether the tier in force is `tier` or above.
inline bool QVSimdAllows(TQVSimdTier tier) {
  return static_cast<int32_t>(QVSimdTier()) >= static_cast<int32_t>(tier);
}

const char* QVSimdTierName(TQVSimdTier tier);

// Processor features beyond the tiers, asked once.
bool QVProcessorHasAvx512Vbmi();

// Loops written once and compiled twice, for AVX2 and for the plain processor, the tier in
// force choosing at run time (an ifunc resolver, as target_clones makes, does not start under
// the thread checker). `loops` is a lambda that captures nothing, marked QV_INLINE_LOOPS so
// that its body is compiled inside each of the two callers; its data comes as arguments, so
// that stores through byte pointers cannot alias a captured loop bound:
//
//   QVRunVectorised([](uint8_t* __restrict out, const uint8_t* __restrict in, int32_t n)
//                       QV_INLINE_LOOPS { for (int32_t i = 0; i < n; ++i) out[i] = ...; },
//                   out, in, n);
#define QV_INLINE_LOOPS __attribute__((always_inline))
#if defined(__x86_64__)
template <class F, class... A>
__attribute__((target("avx2"))) void QVRunAvx2(F loops, A... args) {
  loops(args...);
}
#endif
template <class F, class... A>
void QVRunPlain(F loops, A... args) {
  loops(args...);
}
template <class F, class... A>
void QVRunVectorised(F loops, A... args) {
#if defined(__x86_64__)
  if (QVSimdAllows(TQVSimdTier::Avx2)) return QVRunAvx2(loops, args...);
#endif
  QVRunPlain(loops, args...);
}
