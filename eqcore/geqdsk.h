// G EQDSK files: the equilibrium file that transport, stability and
// plotting tools read.
//
// Layout (text): a line of a 48-character description and three integers
// (a dummy, nw, nh); then numbers five to a line, 16 characters each
// (written as %16.9E):
//   rdim zdim rcentr rleft zmid / rmaxis zmaxis simag sibry bcentr /
//   current simag 0 rmaxis 0 / zmaxis 0 sibry 0 0 /
//   fpol(nw) pres(nw) ffprim(nw) pprime(nw) psirz(nw, nh) qpsi(nw)
// then a line "nbbbs limitr" and the boundary's and the limiter's (r, z)
// pairs. The profiles are on nw equal steps of psi from simag to sibry;
// psirz runs over R fastest, on R = rleft + rdim (i - 1)/(nw - 1) and Z =
// zmid - zdim/2 + zdim (j - 1)/(nh - 1).
//
// Signs: the file holds COCOS 1 (psi in Wb/rad, B_R = (1/R) dpsi/dZ: for a
// positive Ip psi grows outward from the axis); the core uses COCOS 7
// (physics.h), whose psi is the negative of it. So psirz, simag, sibry,
// pprime and ffprim are written negated, and read back negated; r, z, F
// (fpol, bcentr), p, Ip and q keep their signs. A Geqdsk record holds the
// file's own numbers; geqdsk_map gives the map in the core's sign and order.
//
// Refusals: Error("eq:geqdsk", ...) naming what is missing or malformed and
// where (a truncated file, a field that is not a number, sizes out of range).
#ifndef EQCORE_GEQDSK_H
#define EQCORE_GEQDSK_H

#include <string>
#include <vector>

#include "eqcore/eqcore.h"
#include "eqcore/physics.h"

namespace eqcore {

struct Geqdsk {
    std::string description;  // at most 48 characters
    int32_t nw = 0, nh = 0;
    double rdim = 0, zdim = 0, rcentr = 0, rleft = 0, zmid = 0;
    double rmaxis = 0, zmaxis = 0, simag = 0, sibry = 0, bcentr = 0, current = 0;
    std::vector<double> fpol, pres, ffprim, pprime, qpsi;  // nw each
    std::vector<double> psirz;                             // nw*nh, R fastest
    std::vector<double> rbbbs, zbbbs, rlim, zlim;
};

// The record of a result on its own grid (nw = nr, nh = nz), with the
// profiles on nw levels of psi_n from 0 to 1 (computed by physics() with
// those levels), rcentr the geometric axis and bcentr = fvac / rcentr.
Geqdsk geqdsk_from(const Grid &g, const Machine &m, const Result &res, const ProfileSettings &given,
                   const PhysicsOptions &options = PhysicsOptions());

std::string geqdsk_text(const Geqdsk &e);
Geqdsk geqdsk_parse(const std::string &text);
void geqdsk_write(const std::string &path, const Geqdsk &e);
Geqdsk geqdsk_read(const std::string &path);

// psi in the core's sign (COCOS 7) as an nh-by-nw map, column-major (Z
// fastest), as the core's maps are.
std::vector<double> geqdsk_map(const Geqdsk &e);
// q on the file's nw levels, traced afresh in its map with its fpol (n_theta
// rays a surface); the first level from the axis' curvature.
std::vector<double> geqdsk_q(const Geqdsk &e, int32_t n_theta = 64);

}  // namespace eqcore

#endif
