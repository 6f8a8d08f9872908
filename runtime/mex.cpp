// libmex of the array runtime: the error call, which unwinds to where the
// runtime entered the module carrying the identifier and formatted message,
// and the calling side: loading a module and running one call of it.
#include <dlfcn.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <new>
#include <vector>

#include "fkruntime.h"

namespace fkruntime {

MexError::MexError(std::string id, const std::string &message)
    : std::runtime_error(message), id_(std::move(id)) {}

MexError::~MexError() = default;

Module::Module(const std::string &path) : path_(path) {
    const size_t slash = path.find_last_of('/');
    name_ = path.substr(slash == std::string::npos ? 0 : slash + 1);
    name_ = name_.substr(0, name_.find('.'));
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) throw std::runtime_error("cannot load module " + path + ": " + dlerror());
    entry_ = reinterpret_cast<decltype(entry_)>(dlsym(handle_, "mexFunction"));
    if (!entry_) {
        dlclose(handle_);
        throw std::runtime_error("module " + path + " has no mexFunction");
    }
}

Module::~Module() {
    if (handle_) dlclose(handle_);
}

void Module::api_version(uint32_t *built, uint32_t *target) const {
    using Fn = void (*)(uint32_t *, uint32_t *);
    auto fn = reinterpret_cast<Fn>(dlsym(handle_, "mexfilerequiredapiversion"));
    if (!fn) throw std::runtime_error("module " + path_ + " has no mexfilerequiredapiversion");
    fn(built, target);
}

Outcome Module::call(size_t nlhs, size_t nrhs, const mxArray *const *inputs) const {
    Outcome result;
    // A count beyond every module's outputs is passed on capped: the module
    // refuses it all the same, and no slot is taken that cannot be filled.
    const size_t asked = std::min(nlhs, max_slots);
    // The host always provides slot 1, even when no output is asked for.
    mxArray *slots[max_slots] = {};
    const int nin = static_cast<int>(std::min<size_t>(nrhs, 0x7fffffff));
    detail::CallRecord *record = detail::begin_call();
    try {
        entry_(static_cast<int>(asked), slots, nin, const_cast<const mxArray **>(inputs));
        result.status = Outcome::ok;
    } catch (const MexError &e) {
        result.status = Outcome::refused;
        result.id = e.id();
        result.message = e.what();
    } catch (const std::bad_alloc &) {
        result.status = Outcome::out_of_memory;
        result.message = "Out of memory.";
    } catch (const std::exception &e) {
        result.message = e.what();
    } catch (...) {
        result.message = "unknown exception escaped the module";
    }
    const size_t filled = std::max<size_t>(asked, 1);
    if (result.status == Outcome::ok && nlhs > asked) {
        // Only a module with max_slots outputs or more gets here.
        result.status = Outcome::refused;
        result.id = name_ + ":nargout";
        result.message = name_ + " expects at most " + std::to_string(max_slots) +
                         " output arguments but got " + std::to_string(nlhs) + " instead";
    } else if (result.status == Outcome::refused && nlhs > asked &&
               result.id == name_ + ":nargout") {
        // Restore the count the caller asked for.
        const std::string capped = "got " + std::to_string(asked) + " instead";
        const size_t at = result.message.rfind(capped);
        if (at != std::string::npos)
            result.message.replace(at, capped.size(), "got " + std::to_string(nlhs) + " instead");
    }
    if (result.status == Outcome::ok) {
        for (size_t k = 0; k < filled; ++k) {
            if (!slots[k] && k < nlhs) {
                result.status = Outcome::unassigned;
                result.message = "One or more output arguments not assigned during call";
                break;
            }
        }
    }
    size_t nkeep = 0;
    if (result.status == Outcome::ok) {
        for (size_t k = 0; k < filled; ++k)
            if (slots[k]) slots[nkeep++] = slots[k];
    }
    detail::end_call(record, slots, nkeep, &result);
    result.out.assign(slots, slots + nkeep);
    return result;
}

}  // namespace fkruntime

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
    throw fkruntime::MexError(id ? id : "", text.data());
}

void mexWarnMsgTxt(const char *text) { std::fprintf(stderr, "Warning: %s\n", text); }

}  // extern "C"
