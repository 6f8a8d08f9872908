// The built modules, each loaded once per process and kept.
#ifndef BENCH_MODULES_H
#define BENCH_MODULES_H

#include <memory>
#include <string>
#include <vector>

#include "mexhost.h"

inline const mexhost::Module &module(const std::string &name) {
    static std::vector<std::unique_ptr<mexhost::Module>> loaded;
    for (const auto &m : loaded)
        if (m->path() == mexhost::module_path(name)) return *m;
    loaded.push_back(std::make_unique<mexhost::Module>(mexhost::module_path(name)));
    return *loaded.back();
}

#endif
