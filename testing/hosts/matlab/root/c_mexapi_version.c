/* Compiled into every MEX file built against this platform: the interface
 * version the module needs, from the release and the array API it was
 * compiled for (MX_COMPAT_32: the 32-bit compatible one). */
#include "mex.h"

#if defined(__GNUC__)
__attribute__((visibility("default")))
#endif
void mexfilerequiredapiversion(unsigned int *built_by_rel, unsigned int *target_api_ver) {
    *built_by_rel = 131627; /* 0x0002022B */
    *target_api_ver = MX_TARGET_API_VER;
}
