// The throughput limit of the exact direct formula on this processor, and how close the
// blocked `nearest` kernel of each set comes to it.
//
// The limit: per coordinate and centroid, one subtract, one multiply and one add, each
// rounded (never fused), with the operands already in registers (and, second form, one
// operand loaded from the level-1 cache at every step, as the kernels load the centroids).
// Many independent sums so that no latency shows (temporaries shared between two sums of
// the 256-bit form only rename). Counted in G coordinate-distances per
// second: lanes x steps / seconds.
//   make bench-limit
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "kernels/centroid_blocks.h"
#include "kernels/nearest_kernels.h"

using namespace quarvel;

namespace {

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The loops are written in assembly so that the compiler can neither fuse, reorder nor
// hoist anything: exactly one vsubps, vmulps and vaddps per step of each of twelve
// independent sums (accumulators 0-11, temporaries 12-23, the point in 31, the centroid in
// 30 or, second form, read from a 3 KB table at every step).
#define STEP(R, A, T, C)                                                                       \
  "vsubps " C ", %%" R "31, %%" R #T "\n\t"                                                    \
  "vmulps %%" R #T ", %%" R #T ", %%" R #T "\n\t"                                              \
  "vaddps %%" R #T ", %%" R #A ", %%" R #A "\n\t"
#define TWELVE(R, C0, C1, C2, C3, C4, C5, C6, C7, C8, C9, C10, C11)                            \
  STEP(R, 0, 12, C0) STEP(R, 1, 13, C1) STEP(R, 2, 14, C2) STEP(R, 3, 15, C3)                  \
  STEP(R, 4, 16, C4) STEP(R, 5, 17, C5) STEP(R, 6, 18, C6) STEP(R, 7, 19, C7)                  \
  STEP(R, 8, 20, C8) STEP(R, 9, 21, C9) STEP(R, 10, 22, C10) STEP(R, 11, 23, C11)
#define CLOBBER16 "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", \
                  "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15"
#define CLOBBER32 CLOBBER16, "xmm16", "xmm17", "xmm18", "xmm19", "xmm20", "xmm21", "xmm22", "xmm23", \
                  "xmm30", "xmm31"

const int chains = 12;

__attribute__((target("avx512f"))) double rate512_registers(long steps) {
  alignas(64) static const float one[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  const double t0 = now();
  long n = steps;
  asm volatile(
      "vmovaps (%1), %%zmm31\n\t"
      "vmovaps (%1), %%zmm30\n\t"
      "vxorps %%xmm0, %%xmm0, %%xmm0\n\t"
      "1:\n\t" TWELVE("zmm", "%%zmm30", "%%zmm30", "%%zmm30", "%%zmm30", "%%zmm30", "%%zmm30", "%%zmm30",
                      "%%zmm30", "%%zmm30", "%%zmm30", "%%zmm30", "%%zmm30")
      "dec %0\n\t"
      "jnz 1b\n\t"
      : "+r"(n)
      : "r"(one)
      : CLOBBER32, "cc", "memory");
  asm volatile("vzeroupper");
  return static_cast<double>(steps) * chains * 16 / (now() - t0) / 1e9;
}

__attribute__((target("avx512f"))) double rate512_l1(long steps) {
  alignas(64) static float table[12 * 16];
  for (int i = 0; i < 12 * 16; ++i) table[i] = 0.5f + 0.001f * static_cast<float>(i);
  const double t0 = now();
  long n = steps;
  asm volatile(
      "vmovaps (%1), %%zmm31\n\t"
      "1:\n\t" TWELVE("zmm", "0(%1)", "64(%1)", "128(%1)", "192(%1)", "256(%1)", "320(%1)", "384(%1)",
                      "448(%1)", "512(%1)", "576(%1)", "640(%1)", "704(%1)")
      "dec %0\n\t"
      "jnz 1b\n\t"
      : "+r"(n)
      : "r"(table)
      : CLOBBER32, "cc", "memory");
  asm volatile("vzeroupper");
  return static_cast<double>(steps) * chains * 16 / (now() - t0) / 1e9;
}

// 256-bit: sixteen registers only, so the point and the centroid come from memory.
__attribute__((target("avx2"))) double rate256_registers(long steps) {
  alignas(64) static float table[12 * 8];
  for (int i = 0; i < 12 * 8; ++i) table[i] = 0.5f + 0.001f * static_cast<float>(i);
  const double t0 = now();
  long n = steps;
  asm volatile(
      "vmovaps (%1), %%ymm15\n\t"
      "1:\n\t"
#define STEP8(A, T, C)                                      \
  "vsubps " C ", %%ymm15, %%ymm" #T "\n\t"                  \
  "vmulps %%ymm" #T ", %%ymm" #T ", %%ymm" #T "\n\t"        \
  "vaddps %%ymm" #T ", %%ymm" #A ", %%ymm" #A "\n\t"
      STEP8(0, 8, "0(%1)") STEP8(1, 9, "32(%1)") STEP8(2, 10, "64(%1)") STEP8(3, 11, "96(%1)")
      STEP8(4, 12, "128(%1)") STEP8(5, 13, "160(%1)") STEP8(6, 14, "192(%1)") STEP8(7, 8, "224(%1)")
      "dec %0\n\t"
      "jnz 1b\n\t"
      : "+r"(n)
      : "r"(table)
      : CLOBBER16, "cc", "memory");
  asm volatile("vzeroupper");
  return static_cast<double>(steps) * 8 * 8 / (now() - t0) / 1e9;
}

// One pass of `nearest` over n x d points against k centroids, in chunks of 256 points as
// assign_points makes them; seconds.
double time_nearest(const block_kernels& set, const std::vector<float>& pts, std::size_t n, std::size_t d,
                    const centroid_blocks& blocks, std::vector<int>& chosen, std::vector<float>& best) {
  std::fill(chosen.begin(), chosen.end(), -1);
  std::fill(best.begin(), best.end(), float_max);
  const double t0 = now();
  for (std::size_t start = 0; start < n; start += 256) {
    const std::size_t m = std::min<std::size_t>(256, n - start);
    set.nearest(pts.data() + start * d, m, d, blocks.data(), blocks.rows(), chosen.data() + start,
                best.data() + start);
  }
  return now() - t0;
}

}  // namespace

int main() {
  std::printf("## Limit of the direct formula (sub, mul, add unfused), one core\n\n");
  const int reps = 7;
  double reg512 = 0, l1512 = 0, reg256 = 0;
  const bool have512 = kernels::have_avx512();
  std::vector<double> a, b, c;
  for (int r = 0; r < reps; ++r) {
    if (have512) {
      a.push_back(rate512_registers(50000000));
      b.push_back(rate512_l1(50000000));
    }
    c.push_back(rate256_registers(50000000));
  }
  if (have512) {
    reg512 = median(a);
    l1512 = median(b);
  }
  reg256 = median(c);
  std::printf("| form | G coordinate-distances/s |\n|---|---:|\n");
  if (have512) {
    std::printf("| 512-bit, operands in registers | %.1f |\n", reg512);
    std::printf("| 512-bit, centroid operand loaded from L1 | %.1f |\n", l1512);
  }
  std::printf("| 256-bit, centroid operand loaded from L1 | %.1f |\n\n", reg256);
  const double limit = std::max(std::max(reg512, l1512), reg256);
  std::printf("limit taken: %.1f G/s (the fastest form above)\n\n", limit);

  std::printf("## The kernel `nearest` against it (n x d, k = 100, median of %d passes)\n\n", reps);
  std::printf("| n x d, k | set | ms per pass | G/s | fraction of limit |\n|---|---|---:|---:|---:|\n");
  struct shape { std::size_t n, d, k; };
  const shape shapes[] = {{100000, 16, 100}, {200000, 64, 100}};
  for (const shape& s : shapes) {
    std::mt19937 rng(1);
    std::normal_distribution<float> g(0.0f, 1.0f);
    std::vector<float> pts(s.n * s.d);
    for (float& v : pts) v = g(rng);
    float_rows cen(s.k, s.d);
    for (std::size_t j = 0; j < s.k; ++j)
      for (std::size_t t = 0; t < s.d; ++t) cen(j, t) = pts[(j * 997 % s.n) * s.d + t];
    const centroid_blocks blocks(cen);
    std::vector<int> chosen(s.n), ref_chosen;
    std::vector<float> best(s.n), ref_best;
    for (const char* name : {"portable", "sse2", "avx2", "avx512"}) {
      const block_kernels* set = find_block_kernels(name);
      if (!set) continue;
      std::vector<double> times;
      for (int r = 0; r < reps; ++r) times.push_back(time_nearest(*set, pts, s.n, s.d, blocks, chosen, best));
      if (ref_chosen.empty()) {
        ref_chosen = chosen;
        ref_best = best;
      } else if (chosen != ref_chosen || std::memcmp(best.data(), ref_best.data(), s.n * sizeof(float)) != 0) {
        std::printf("MISMATCH: %s differs from portable\n", name);
        return 1;
      }
      const double t = median(times);
      const double rate = static_cast<double>(s.n) * s.k * s.d / t / 1e9;
      std::printf("| %zu x %zu, %zu | %s | %.2f | %.1f | %.2f |\n", s.n, s.d, s.k, name, t * 1e3, rate,
                  rate / limit);
    }
  }
  std::printf("\nLIMIT_GPS %.3f\n", limit);
  return 0;
}
