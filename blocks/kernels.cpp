// The block kernels in single precision, instantiated from the templates the
// function modules run in double precision. Built with hidden visibility and
// then localised (blocks/CMakeLists.txt), so the template instances stay
// inside the library: only the three routines below link with a program.
#include "blocks/kernels.h"

#include "domain/edgegrad_kernel.h"
#include "domain/levelcross_kernel.h"
#include "domain/regionmask_kernel.h"

#define KERNEL_API __attribute__((visibility("default")))

extern "C" {

KERNEL_API void edgegradf(float *y, const float *f, int32_t m, int32_t n) { edge_values<float>(y, f, m, n); }

KERNEL_API void regionmaskf(uint8_t *y, const float *fx, float fb, float ip, const uint8_t *oxy,
                 uint32_t nzy, uint32_t nry) {
    region_scan<float, uint8_t>(y, fx, fb, ip, oxy, static_cast<int32_t>(nzy),
                                static_cast<int32_t>(nry));
}

KERNEL_API void levelcrossf(float *y, const float *aq, const float *qq, const float *qr, float nf,
                 int32_t nq, int32_t g, int32_t nr, int32_t nar) {
    level_cross<float>(y, aq, qq, qr, nf, nq, g, nr, nar);
}

}  // extern "C"
