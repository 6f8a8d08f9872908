// What libmx reports as arrays and scratch blocks come and go, and whether it
// may make a block of that size. The product observes nothing and admits
// every size (memory itself refuses); a platform that counts builds the
// runtime with its own mx_observer.h ahead of this one on the include path
// (the substitute MATLAB platform: testing/hosts/matlab/platform).
#ifndef FKRUNTIME_MX_OBSERVER_H
#define FKRUNTIME_MX_OBSERVER_H

#include <cstddef>

namespace mx_observer {

inline void array_made() {}
inline void array_gone() {}
inline void block_made() {}
inline void block_gone() {}
inline bool admit(size_t, size_t) { return true; }

}  // namespace mx_observer

#endif
