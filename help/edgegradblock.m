function varargout = edgegradblock(varargin)
% EDGEGRADBLOCK  Simulink block: inward-normal edge differences of a map signal.
%
%   S-Function block, FunctionName 'edgegradblock', Parameters 'NZ, NR'
%
%   At every sample hit the block takes a map of NZ rows by NR columns,
%   arriving as one single-precision vector in column-major order, and
%   outputs 4*F(b1) - F(b2) in single precision at every edge node b (the
%   boundary nodes without the four corners), b1 and b2 being the nodes one
%   and two steps inward. The order is that of EDGEGRAD: column 1 without
%   its corners, the first-row and last-row node of each interior column,
%   then the last column.
%
%   Parameters (not tunable: they fix the port widths)
%     P1  NZ, the map's rows: a real numeric scalar, a whole number >= 3.
%     P2  NR, the map's columns: a real numeric scalar, a whole number >= 3.
%
%   Ports
%     Input 1   single vector of NZ*NR values, the map.
%     Output 1  single vector of 2*(NZ+NR)-8 values, the edge differences.
%
%   Errors (shown by Simulink when the block is set up)
%     Parameter 1 must be numeric / Parameter 2 must be numeric
%     Input 1: the current width is < 1
%     Output 1: the current width is < 1
%     Parameter 1 must be a 32-bit whole number (likewise Parameter 2)
%     Parameter 1 must be at least 3 (likewise Parameter 2)
%     Parameters 1 and 2 give a map of more than 2147483647 values
%     and Simulink's own message when P1 or P2 is not a real 1-by-1 value.
%
%   Generated code calls the kernel as
%     edgegradf(float *y, const float *f, int32_t m, int32_t n)
%   declared in blocks/kernels.h; link build/blocks/libblockkernels.a.
%
%   Example (needs Simulink)
%     new_system('edges'); open_system('edges');
%     add_block('simulink/User-Defined Functions/S-Function', 'edges/G', ...
%               'FunctionName', 'edgegradblock', 'Parameters', '33, 65');
%     % block G: one input of 33*65 values, one output of 2*(33+65)-8 = 188 values
%
%   See also edgegrad, regionmaskblock.

% Runs only when the compiled module, which stands before this file on the
% path, is missing.
missingmodule(mfilename);
end
