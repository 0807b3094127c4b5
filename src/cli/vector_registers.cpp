/*
 * Overwrites the x86-64 vector registers with zeros, choosing the instructions by what the running
 * processor supports. One step covers registers 16 to 31 where AVX-512 exists, and a second covers
 * 0 to 15 in the widest form available. The target attributes let the wider instructions be built
 * into a program meant for plain x86-64, so those functions may be called only after the matching
 * processor check.
 */
#include "cli/vector_registers.hpp"

namespace lumivane::cli {
namespace {

#if defined(__x86_64__)
// xmm16 to xmm31 exist only with AVX-512; glibc's copying routines prefer them there, as they
// need no vzeroupper.
__attribute__((target("avx512f"))) void clearAvx512Registers() {
  // A register XORed with itself is zero. The full zmm width is used so that the upper bits go
  // too, and the clobber list tells the compiler that these registers no longer hold its values.
  asm volatile("vpxord %%zmm16, %%zmm16, %%zmm16\n\t"
               "vpxord %%zmm17, %%zmm17, %%zmm17\n\t"
               "vpxord %%zmm18, %%zmm18, %%zmm18\n\t"
               "vpxord %%zmm19, %%zmm19, %%zmm19\n\t"
               "vpxord %%zmm20, %%zmm20, %%zmm20\n\t"
               "vpxord %%zmm21, %%zmm21, %%zmm21\n\t"
               "vpxord %%zmm22, %%zmm22, %%zmm22\n\t"
               "vpxord %%zmm23, %%zmm23, %%zmm23\n\t"
               "vpxord %%zmm24, %%zmm24, %%zmm24\n\t"
               "vpxord %%zmm25, %%zmm25, %%zmm25\n\t"
               "vpxord %%zmm26, %%zmm26, %%zmm26\n\t"
               "vpxord %%zmm27, %%zmm27, %%zmm27\n\t"
               "vpxord %%zmm28, %%zmm28, %%zmm28\n\t"
               "vpxord %%zmm29, %%zmm29, %%zmm29\n\t"
               "vpxord %%zmm30, %%zmm30, %%zmm30\n\t"
               "vpxord %%zmm31, %%zmm31, %%zmm31\n\t"
               :
               :
               : "xmm16", "xmm17", "xmm18", "xmm19", "xmm20", "xmm21", "xmm22", "xmm23", "xmm24",
                 "xmm25", "xmm26", "xmm27", "xmm28", "xmm29", "xmm30", "xmm31");
}

// vzeroall clears registers 0 to 15 at their full width, but leaves 16 to 31 as they are, which is
// why the AVX-512 step is separate.
__attribute__((target("avx"))) void clearAvxRegisters() {
  asm volatile("vzeroall"
               :
               :
               : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9",
                 "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15");
}

// pxor clears only the low 128 bits, which is the whole register on a processor without AVX. With
// AVX it would leave the upper halves untouched, so this is the fallback and not the general case.
void clearSseRegisters() {
  asm volatile("pxor %%xmm0, %%xmm0\n\t"
               "pxor %%xmm1, %%xmm1\n\t"
               "pxor %%xmm2, %%xmm2\n\t"
               "pxor %%xmm3, %%xmm3\n\t"
               "pxor %%xmm4, %%xmm4\n\t"
               "pxor %%xmm5, %%xmm5\n\t"
               "pxor %%xmm6, %%xmm6\n\t"
               "pxor %%xmm7, %%xmm7\n\t"
               "pxor %%xmm8, %%xmm8\n\t"
               "pxor %%xmm9, %%xmm9\n\t"
               "pxor %%xmm10, %%xmm10\n\t"
               "pxor %%xmm11, %%xmm11\n\t"
               "pxor %%xmm12, %%xmm12\n\t"
               "pxor %%xmm13, %%xmm13\n\t"
               "pxor %%xmm14, %%xmm14\n\t"
               "pxor %%xmm15, %%xmm15\n\t"
               :
               :
               : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9",
                 "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15");
}
#endif

} // namespace

void clearVectorRegisters() {
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx512f")) {
    clearAvx512Registers();
  }
  if (__builtin_cpu_supports("avx")) {
    clearAvxRegisters();
  } else {
    clearSseRegisters();
  }
#endif
}

} // namespace lumivane::cli
