// The coils of the generic diverted machine of examples/free_boundary.py
// (major radius about 1 m): a central solenoid and seven poloidal-field
// coils, mirror pairs about Z = 0, each a rectangle of filaments with turns
// and current limits. Shared by the core's physics test and benchmark.
#ifndef TESTS_EQCORE_GENERIC_MACHINE_H
#define TESTS_EQCORE_GENERIC_MACHINE_H

#include "eqcore/eqcore.h"

inline void add_generic_coils(eqcore::MachineDesign &ms) {
    struct C { const char *n; double r, z, dr, dz, t; };
    const C coils[] = {{"CS", 0.18, 0.0, 0.08, 1.60, 100},  {"PF1U", 0.50, 1.35, 0.15, 0.15, 50},
                       {"PF1L", 0.50, -1.35, 0.15, 0.15, 50}, {"PF2U", 1.10, 1.40, 0.15, 0.15, 50},
                       {"PF2L", 1.10, -1.40, 0.15, 0.15, 50}, {"PF3U", 1.95, 0.90, 0.15, 0.20, 50},
                       {"PF3L", 1.95, -0.90, 0.15, 0.20, 50}, {"PF4", 2.00, 0.00, 0.15, 0.20, 50}};
    for (const C &c : coils) {
        eqcore::CoilDesign k;
        k.name = c.n;
        k.r = c.r;
        k.z = c.z;
        k.dr = c.dr;
        k.dz = c.dz;
        k.turns = c.t;
        k.i_min = -20e3;
        k.i_max = 20e3;
        ms.coils.push_back(k);
    }
}

#endif
