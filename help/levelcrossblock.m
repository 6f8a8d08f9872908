function varargout = levelcrossblock(varargin)
% LEVELCROSSBLOCK  Simulink block: quantities interpolated where a profile crosses levels.
%
%   S-Function block, FunctionName 'levelcrossblock', no parameters
%
%   At every sample hit the block walks the profile from its last point back
%   to its first and, for each query level, takes the first crossing it
%   meets: a strict crossing of a segment is interpolated linearly, a level
%   equal to a point takes that point's values. It outputs the G quantities
%   at that crossing, all with the same interpolation weight, in single
%   precision; a query without a crossing gets the fill value in all G rows.
%   The search rules are those of LEVELCROSS with one crossing per query.
%
%   Ports
%     Input 1   single G-by-NQ matrix: column p holds the quantities at point p.
%     Input 2   single vector of NQ values, the profile.
%     Input 3   single vector of NR values, the query levels.
%     Input 4   single scalar, the fill value.
%     Output 1  single G-by-NR matrix: column k for query k.
%   Unconnected sizes default to 1-by-1 and width 1.
%
%   Errors (shown by Simulink while it propagates signal sizes)
%     Output 1: the current number of rows is < 1
%     Output 1: the current number of columns is < 1
%     Invalid output port dimensions. The output signal 1 must be a 2D (matrix) signal.
%     Input 2: the width must equal the number of columns of input 1
%
%   Generated code calls the kernel as
%     levelcrossf(float *y, const float *aq, const float *qq, const float *qr,
%                 float nf, int32_t nq, int32_t g, int32_t nr, int32_t nar)
%   with nar = 1, declared in blocks/kernels.h; link
%   build/blocks/libblockkernels.a.
%
%   Example (needs Simulink)
%     new_system('cross'); open_system('cross');
%     add_block('simulink/User-Defined Functions/S-Function', 'cross/L', ...
%               'FunctionName', 'levelcrossblock');
%     % block L: four inputs (quantities, profile, levels, fill), one output
%     % (the quantities at each level's crossing)
%
%   See also levelcross, regionmaskblock.

% Runs only when the compiled module, which stands before this file on the
% path, is missing.
missingmodule(mfilename);
end
