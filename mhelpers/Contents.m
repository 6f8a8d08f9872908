% fluxkernels: compiled kernels for flux maps, basis fits and interior-point QP
% Version 1.0.0
%
% Flux-map geometry
%   fluxsolve      - Flux map on the (z, r) grid by block cyclic reduction.
%   critpoints     - Extrema and saddle points of a gridded map, refined by a local quadratic fit.
%   sidemask       - Points on the admitted side of every one of a set of oriented lines or cones.
%   extents        - Bounding box of the true cells of a logical mask.
%   gridinterp     - Map values at points, each from the four corners of a grid cell.
%
% Domain and boundary kernels
%   edgegrad       - Inward-normal differences of a map at the edge nodes of its grid.
%   regionmask     - Interior grid nodes that lie beyond a flux level.
%   levelcross     - Quantity values where a sampled profile crosses given levels.
%
% Basis functions and profiles
%   tribasis       - Three basis functions of the flux over a map's domain, by mode.
%   pairbasis      - Basis set of a P and a T group of flux functions, by mode.
%   basisintegral  - Primitives of three sampled profiles, taken from the last sample.
%   splinevalues   - Values of all B-splines of one order on a knot sequence.
%   legendreke     - Complete elliptic integrals of the first or second kind.
%   extremaseek    - Local minima or maxima of a sampled profile, refined by parabolas.
%
% Quadratic programming and factorisation
%   qpgeneral      - Convex quadratic programme with linear inequality constraints.
%   qpbound        - Convex quadratic programme with a sign bound on every variable.
%   packedfactor   - Cholesky factor of a packed symmetric matrix, and solves with it.
%   twosweep       - Block Gauss-Seidel sweeps on a coupled pair of block equations.
%
% Array utilities
%   pairproduct    - Two matrix products side by side, in double or single precision.
%   grampacked     - Gram matrix A'*A of the columns of A, in packed upper storage.
%   octetview      - The raw bytes of the elements of an array.
%   hysteresis     - Two-threshold trigger (Schmitt trigger) over a sampled signal.
%   tableindex     - Positions of ascending values in an ascending table.
%
% Helpers for callers (.m files)
%   fluxoperator   - The standard five-point flux operator on a uniform (z, r) grid, ready for FLUXSOLVE.
%   factorsets     - Factor sets of a tridiagonal matrix for FLUXSOLVE.
%   boundaryvector - The boundary values of a map in boundary order, as FLUXSOLVE takes them.
%   boundarymap    - A map whose boundary holds a boundary vector (the inverse of BOUNDARYVECTOR).
%   packsym        - The packed upper triangle of a symmetric matrix, as the solvers and PACKEDFACTOR take it.
%   unpacksym      - The symmetric matrix of a packed upper triangle (the inverse of PACKSYM).
%   convertmask    - A domain mask from one of the forms the modules take to another.
%   mapcritpoints  - Extrema and saddles of a flux map on a uniform (z, r) grid, as a struct.
%   plotfluxmap    - Picture of a flux map: normalised flux in the domain, its boundary, axis and saddles.
%
% Free-boundary equilibria (.m files, over the modules and helpers above)
%   eqgrid          - The (z, r) grid of a free-boundary equilibrium: operator, boundary nodes, boundary Green's matrix.
%   eqmachine       - A machine: coils of filaments with turns and current limits, and a limiter.
%   eqprofiles      - Current profiles from PAIRBASIS, scaled to a plasma current and a pressure.
%   eqcoilfit       - Coil currents for a shape: isoflux pairs, X-points, psi values, Tikhonov term and current limits.
%   eqfreeboundary  - A free-boundary equilibrium by Picard iteration in the equilibrium core.
%   eqdomain        - The plasma domain of a flux map: axis, X-points, boundary level, interior masks.
%   eqcurrent       - The current density of profiles over the domain of a flux map.
%   eqsolvefixed    - A flux map from its boundary values and current density, to second or fourth order.
%   eqplasmaflux    - The flux of a plasma current alone, with its own boundary values (von Hagenow).
%   eqcontour       - Points of the boundary level along rays from the magnetic axis.
%   eqgreens        - Flux and poloidal field per ampere of circular filaments.
%   eqmachinegreens - Flux and poloidal field per ampere of each coil of a machine at given points.
%   eqphysics       - q, beta, li, shape, strike points and coil forces of an equilibrium.
%   eqwritegeqdsk   - Writes an equilibrium as a G EQDSK file.
%   eqreadgeqdsk    - Reads a G EQDSK file.
%   eqdiagnostics   - Magnetic diagnostics: flux loops, field probes, a Rogowski coil and coil currents.
%   eqsynthetic     - What magnetic diagnostics read of an equilibrium, with uncertainties and optional noise.
%   eqreconstruct   - An equilibrium reconstructed from magnetic measurements in the equilibrium core.
%
% Simulink blocks (build/blocks, MATLAB and Simulink only)
%   edgegradblock   - Simulink block: inward-normal edge differences of a map signal.
%   regionmaskblock - Simulink block: interior nodes of a map signal beyond a level.
%   levelcrossblock - Simulink block: quantities interpolated where a profile crosses levels.
%   matprodblock    - Simulink block: scaled product of a transposed matrix with another.
%
% Getting started: examples/equilibrium.m, doc/getting-started.md; a free-boundary
% equilibrium: examples/free_boundary.m.

%!test
%! ## Every function listed above is on the path, as a compiled module or
%! ## as a .m file, with help.
%! text = fileread (which ("fluxkernels"));
%! names = regexp (text, '(?m)^%   (\w+) +- ', 'tokens');
%! names = [names{:}];
%! names = names(cellfun (@isempty, regexp (names, 'block$')));
%! assert (numel (names) >= 32);
%! for k = 1:numel (names)
%!   assert (any (exist (names{k}) == [2 3]), ["not found: " names{k}]);
%!   assert (numel (get_help_text (names{k})) > 100, ["no help: " names{k}]);
%! end
