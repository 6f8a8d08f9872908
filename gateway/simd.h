// Vector paths of the hot kernels, picked at run time from the CPU.
//
// A kernel is written once as an always-inline template over a vector width
// (GCC vector extensions, whose lanes round exactly like scalar double
// arithmetic) and compiled three times into the same module: for the x86-64
// baseline (SSE2, two lanes) and, behind target attributes, for AVX2 (four
// lanes) and AVX-512F with DQ (eight lanes; DQ turns comparison masks into
// vectors). No path enables FMA and the build keeps
// -ffp-contract=off, so every lane takes the same rounded products and sums
// as the scalar code: every path gives the same bits.
//
// The path is the widest the CPU supports, lowered (never raised) by the
// environment variable FLUXKERNELS_SIMD = sse2 | avx2 | avx512, read once per
// module: tests use it to run every path the machine has.
//
// The wider paths exist only where the compiler targets x86-64. Elsewhere
// (aarch64, ppc64le, ...) the two-lane body is the only path, compiled from
// the same generic vectors (NEON on aarch64, VSX on ppc64le, pairs of scalar
// operations where the target has no vector unit), and every path name calls
// it; the build keeps -ffp-contract=off there too, so it gives the same bits.
#ifndef GATEWAY_SIMD_H
#define GATEWAY_SIMD_H

#if defined(__x86_64__) || defined(_M_X64)
#define SIMD_X86_64 1
#else
#define SIMD_X86_64 0
#endif

#include <cstdint>
#include <cstdlib>
#include <cstring>

// Vector values never cross a call: every helper taking or returning one is
// always inlined, so GCC's -Wpsabi warnings about the ABI of wide vectors do
// not apply. They are silenced for these definitions alone; the includer's
// state comes back after them. Operands are taken by reference, since GCC
// notes the ABI of a wide vector passed by value whatever the pragmas say.
// GCC also places the warnings for wide returns at the end of the file,
// where no pragma here reaches, so every build of the toolbox (CMake,
// build_fluxkernels, the Octave package's Makefile) passes -Wno-psabi.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace simd {

enum Path { kSse2 = 0, kAvx2 = 1, kAvx512 = 2 };

// The widest path this CPU runs.
inline Path cpu_path() {
#if SIMD_X86_64 && defined(__GNUC__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq")) return kAvx512;
    if (__builtin_cpu_supports("avx2")) return kAvx2;
#endif
    return kSse2;
}

// A path named by FLUXKERNELS_SIMD, or -1 when the name is not one.
inline int named_path(const char *name) {
    if (name == nullptr) return -1;
    if (std::strcmp(name, "sse2") == 0) return kSse2;
    if (std::strcmp(name, "avx2") == 0) return kAvx2;
    if (std::strcmp(name, "avx512") == 0) return kAvx512;
    return -1;
}

// The path the kernels take: decided on first use, then fixed for the life
// of the module.
inline Path path() {
    static const Path chosen = [] {
        const Path cpu = cpu_path();
        const int wanted = named_path(std::getenv("FLUXKERNELS_SIMD"));
        return wanted >= 0 && wanted < cpu ? static_cast<Path>(wanted) : cpu;
    }();
    return chosen;
}

// Sums and products with their operands in the order written. When both
// operands of an x86 addition or multiplication are NaN, the result is the
// first one, quietened; a compiler takes + and * as commutative and may swap
// them, differently on each path and at each site, so which NaN (its sign
// and payload) comes out would depend on register allocation. Kernels whose
// NaNs flow through sums and products use these wherever both operands may
// be NaN, in the plain and the vector forms alike, so that every path keeps
// the NaN of the first operand. L is the lane count of the path the code is
// compiled for: 2 (and the plain kernels) take the baseline's two-operand
// SSE2 encoding, 4 and 8 the three-operand VEX/EVEX encoding of AVX2 and
// AVX-512. T is double, float, or a vector of L doubles; a vector operand
// stays in a register (the baseline encoding would demand alignment of a
// memory one). Subtraction and division are never swapped and need none.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define SIMD_ORDERED_OP(fname, op)                                                               \
    template <int L, class T>                                                                    \
    __attribute__((always_inline)) inline T fname(const T &first, const T &b) {                  \
        T a = first;                                                                             \
        if constexpr (L == 2) {                                                                  \
            if constexpr (sizeof(T) == 4) asm(op "ss %1, %0" : "+x"(a) : "xm"(b));               \
            else if constexpr (sizeof(T) == 8) asm(op "sd %1, %0" : "+x"(a) : "xm"(b));          \
            else asm(op "pd %1, %0" : "+x"(a) : "x"(b));                                         \
            return a;                                                                            \
        } else {                                                                                 \
            T r;                                                                                 \
            if constexpr (sizeof(T) == 4) asm("v" op "ss %2, %1, %0" : "=v"(r) : "v"(a), "vm"(b)); \
            else if constexpr (sizeof(T) == 8) asm("v" op "sd %2, %1, %0" : "=v"(r) : "v"(a), "vm"(b)); \
            else asm("v" op "pd %2, %1, %0" : "=v"(r) : "v"(a), "v"(b));                         \
            return r;                                                                            \
        }                                                                                        \
    }
SIMD_ORDERED_OP(add, "add")
SIMD_ORDERED_OP(mul, "mul")
#undef SIMD_ORDERED_OP
#else
// Elsewhere (other compilers, which check an operand's width against the
// ISA of the function holding the asm rather than of its caller, and other
// CPUs) the rule is written out: a NaN first operand gives itself,
// quietened (its sum or product with itself, in either order), else the
// plain result, whose only NaN can then be the second operand's or a new one.
template <class T> inline T first_nan_or(const T &a, const T &self, const T &result) {
    if constexpr (sizeof(T) <= 8) {
        return a != a ? self : result;
    } else {
        typedef decltype(a != a) M;
        const M nan = a != a;
        M s, r;
        std::memcpy(&s, &self, sizeof s);
        std::memcpy(&r, &result, sizeof r);
        const M pick = (nan & s) | (~nan & r);
        T out;
        std::memcpy(&out, &pick, sizeof out);
        return out;
    }
}
template <int L, class T> inline T add(const T &a, const T &b) { return first_nan_or(a, a + a, a + b); }
template <int L, class T> inline T mul(const T &a, const T &b) { return first_nan_or(a, a * a, a * b); }
#endif

// A vector of L copies of s.
template <class V> __attribute__((always_inline)) inline V splat(double s) {
    V v;
    for (unsigned k = 0; k < sizeof(V) / sizeof(double); ++k) v[k] = s;
    return v;
}

// Vector types of 2, 4 and 8 doubles (16, 32 and 64 bytes), and of as many
// 64-bit unsigned integers (a cast between the two keeps the bits). Scalars
// mixed into vector expressions are broadcast.
template <int L> struct Doubles;
template <> struct Doubles<2> {
    typedef double type __attribute__((vector_size(16)));
    typedef uint64_t bits __attribute__((vector_size(16)));
};
template <> struct Doubles<4> {
    typedef double type __attribute__((vector_size(32)));
    typedef uint64_t bits __attribute__((vector_size(32)));
};
template <> struct Doubles<8> {
    typedef double type __attribute__((vector_size(64)));
    typedef uint64_t bits __attribute__((vector_size(64)));
};

// Unaligned loads and stores of L consecutive doubles.
template <class V> __attribute__((always_inline)) inline V load(const double *p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <class V> __attribute__((always_inline)) inline void store(double *p, const V &v) {
    std::memcpy(p, &v, sizeof v);
}

// Even and odd elements of the 2L consecutive doubles held in (a, b), and
// the way back: lo and hi interleave e and o into the first and last L.
typedef Doubles<2>::type D2;
__attribute__((always_inline)) inline D2 even(const D2 &a, const D2 &b) { return __builtin_shufflevector(a, b, 0, 2); }
__attribute__((always_inline)) inline D2 odd(const D2 &a, const D2 &b) { return __builtin_shufflevector(a, b, 1, 3); }
__attribute__((always_inline)) inline D2 lo(const D2 &e, const D2 &o) { return __builtin_shufflevector(e, o, 0, 2); }
__attribute__((always_inline)) inline D2 hi(const D2 &e, const D2 &o) { return __builtin_shufflevector(e, o, 1, 3); }
typedef Doubles<4>::type D4;
__attribute__((always_inline)) inline D4 even(const D4 &a, const D4 &b) { return __builtin_shufflevector(a, b, 0, 2, 4, 6); }
__attribute__((always_inline)) inline D4 odd(const D4 &a, const D4 &b) { return __builtin_shufflevector(a, b, 1, 3, 5, 7); }
__attribute__((always_inline)) inline D4 lo(const D4 &e, const D4 &o) { return __builtin_shufflevector(e, o, 0, 4, 1, 5); }
__attribute__((always_inline)) inline D4 hi(const D4 &e, const D4 &o) { return __builtin_shufflevector(e, o, 2, 6, 3, 7); }
typedef Doubles<8>::type D8;
__attribute__((always_inline)) inline D8 even(const D8 &a, const D8 &b) { return __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14); }
__attribute__((always_inline)) inline D8 odd(const D8 &a, const D8 &b) { return __builtin_shufflevector(a, b, 1, 3, 5, 7, 9, 11, 13, 15); }
__attribute__((always_inline)) inline D8 lo(const D8 &e, const D8 &o) { return __builtin_shufflevector(e, o, 0, 8, 1, 9, 2, 10, 3, 11); }
__attribute__((always_inline)) inline D8 hi(const D8 &e, const D8 &o) { return __builtin_shufflevector(e, o, 4, 12, 5, 13, 6, 14, 7, 15); }

// An L-by-L block in L vectors turned over in place: afterwards v[c] holds
// element c of every vector before (the loops unrolled, so that the block
// stays in registers). Two and four lanes take the usual
// unpack-and-swap-halves shuffles; eight take log2(8) rounds of pairing
// vector i with vector i+4 and interleaving them (lo, hi), which transpose
// any power of two.
__attribute__((always_inline)) inline void transpose(D2 *v) {
    const D2 a = v[0], b = v[1];
    v[0] = __builtin_shufflevector(a, b, 0, 2);
    v[1] = __builtin_shufflevector(a, b, 1, 3);
}
__attribute__((always_inline)) inline void transpose(D4 *v) {
    const D4 t0 = __builtin_shufflevector(v[0], v[1], 0, 4, 2, 6),
             t1 = __builtin_shufflevector(v[0], v[1], 1, 5, 3, 7),
             t2 = __builtin_shufflevector(v[2], v[3], 0, 4, 2, 6),
             t3 = __builtin_shufflevector(v[2], v[3], 1, 5, 3, 7);
    v[0] = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
    v[1] = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
    v[2] = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
    v[3] = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}
__attribute__((always_inline)) inline void transpose(D8 *v) {
#pragma GCC unroll 3
    for (int round = 0; round < 3; ++round) {
        D8 t[8];
#pragma GCC unroll 4
        for (int i = 0; i < 4; ++i) {
            t[2 * i] = lo(v[i], v[i + 4]);
            t[2 * i + 1] = hi(v[i], v[i + 4]);
        }
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i) v[i] = t[i];
    }
}

}  // namespace simd

#pragma GCC diagnostic pop

// Entry points of one kernel for each path: a function NAME##_sse2 for the
// baseline and NAME##_avx2, NAME##_avx512 compiled for the wider ISAs, each
// running BODY (a template instantiated with the lane count) with the same
// arguments. Declare with SIMD_PATHS(name, body, (params), (args)).
#if SIMD_X86_64
#define SIMD_PATHS(name, body, params, args)                                          \
    __attribute__((noinline)) inline void name##_sse2 params { body<2> args; }          \
    __attribute__((noinline, target("avx2"))) inline void name##_avx2 params {          \
        body<4> args;                                                                  \
    }                                                                                  \
    __attribute__((noinline, target("avx512f,avx512dq"))) inline void name##_avx512 params { \
        body<8> args;                                                                  \
    }                                                                                  \
    inline void name params {                                                          \
        switch (simd::path()) {                                                        \
        case simd::kAvx512: name##_avx512 args; break;                                 \
        case simd::kAvx2: name##_avx2 args; break;                                     \
        default: name##_sse2 args; break;                                              \
        }                                                                              \
    }
#else
#define SIMD_PATHS(name, body, params, args)                                          \
    __attribute__((noinline)) inline void name##_sse2 params { body<2> args; }          \
    inline void name##_avx2 params { name##_sse2 args; }                               \
    inline void name##_avx512 params { name##_sse2 args; }                             \
    inline void name params { name##_sse2 args; }
#endif

#endif
