function varargout = regionmaskblock(varargin)
% REGIONMASKBLOCK  Simulink block: interior nodes of a map signal beyond a level.
%
%   S-Function block, FunctionName 'regionmaskblock', no parameters
%
%   At every sample hit the block marks each node of the admission mask's
%   grid that the mask allows and whose map value lies strictly beyond the
%   level: above it when the side signal is > 0, below it otherwise (zero,
%   negative or NaN). The map is the mask's grid with one ring of boundary
%   nodes around it; comparisons are in single precision, and a value equal
%   to the level, or a NaN, is never in. The scan is that of REGIONMASK.
%
%   Ports
%     Input 1   single vector, the map: (NZY+2)*(NRY+2) values, column-major.
%     Input 2   single scalar, the level.
%     Input 3   single scalar, the side: above when > 0.
%     Input 4   boolean NZY-by-NRY matrix, the admission mask.
%     Output 1  boolean NZY-by-NRY matrix, the domain mask.
%   Unconnected sizes default to a 1-by-1 mask and a map of width 1, which
%   is refused: a 1-by-1 mask needs a 3-by-3 map of 9 values.
%
%   Errors (shown by Simulink while it propagates signal sizes)
%     Output 1: the current number of rows is < 1
%     Output 1: the current number of columns is < 1
%     Invalid output port dimensions. The output signal 1 must be a 2D (matrix) signal.
%     Input 1: the width must be (rows of input 4 + 2)*(columns of input 4 + 2)
%
%   Generated code calls the kernel as
%     regionmaskf(uint8_t *y, const float *fx, float fb, float ip,
%                 const uint8_t *oxy, uint32_t nzy, uint32_t nry)
%   declared in blocks/kernels.h; link build/blocks/libblockkernels.a.
%
%   Example (needs Simulink)
%     new_system('domain'); open_system('domain');
%     add_block('simulink/User-Defined Functions/S-Function', 'domain/M', ...
%               'FunctionName', 'regionmaskblock');
%     % block M: four inputs (map, level, side, admission mask), one output
%     % (the boolean domain mask, shaped like the admission mask)
%
%   See also regionmask, edgegradblock, levelcrossblock.

% Runs only when the compiled module, which stands before this file on the
% path, is missing.
missingmodule(mfilename);
end
