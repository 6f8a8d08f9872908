// The block kernels in single precision, instantiated from the templates the
// function modules run in double precision.
#include "blocks/kernels.h"

#include "domain/edgegrad_kernel.h"

extern "C" {

void edgegradf(float *y, const float *f, int32_t m, int32_t n) { edge_values<float>(y, f, m, n); }

}  // extern "C"
