// libmex of the substitute platform: the error call unwinds to the host's call
// of mexFunction, carrying the identifier and the formatted message.
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "registry.h"

namespace mxstandin {

MexError::MexError(std::string id, const std::string &message)
    : std::runtime_error(message), id_(std::move(id)) {}

MexError::~MexError() = default;

}  // namespace mxstandin

extern "C" {

void mexErrMsgIdAndTxt(const char *id, const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    va_list again;
    va_copy(again, args);
    int len = std::vsnprintf(nullptr, 0, fmt, args);
    va_end(args);
    std::vector<char> text(len > 0 ? static_cast<size_t>(len) + 1 : 1, '\0');
    if (len > 0) std::vsnprintf(text.data(), text.size(), fmt, again);
    va_end(again);
    throw mxstandin::MexError(id ? id : "", text.data());
}

void mexWarnMsgTxt(const char *text) { std::fprintf(stderr, "Warning: %s\n", text); }

// The host evaluates no MATLAB code: every call reports failure through a
// returned exception object.
mxArray *mexCallMATLABWithObject(int, mxArray *[], int, mxArray *[], const char *name) {
    return mxCreateString(name ? name : "");
}

}  // extern "C"
