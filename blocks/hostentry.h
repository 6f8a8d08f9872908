// The platform's standard S-function entry code, compiled into the block
// module that includes this last, after its methods: it exports mexFunction
// and dispatches the host's method calls to them.
#include <sfunction_entry.h>
