function varargout = matprodblock(varargin)
% MATPRODBLOCK  Simulink block: scaled product of a transposed matrix with another.
%
%   S-Function block, FunctionName 'matprodblock', Parameters 'P1'
%
%   At every sample hit the block outputs Y = P1 * U1' * U2 in single
%   precision, by the BLAS routine sgemm (summation order of the BLAS).
%
%   Parameter (tunable: a new value takes effect at the next step)
%     P1  the scale: a real numeric 1-by-1 value, used in single precision.
%
%   Ports
%     Input 1   single K-by-M matrix U1, K >= 1.
%     Input 2   single K-by-N matrix U2, the same K.
%     Output 1  single M-by-N matrix Y.
%   Unconnected sizes default to 1-by-1.
%
%   Errors (shown by Simulink)
%     Output 1: the current number of rows is < 1
%     Output 1: the current number of columns is < 1
%     Invalid output port dimensions. The output signal 1 must be a 2D (matrix) signal.
%     Input 1: the current number of rows is < 1
%     Input 2: the number of rows must equal the number of rows of input 1
%     and Simulink's own message when P1 is not a real 1-by-1 value.
%
%   Generated code calls the CBLAS routine cblas_sgemm of the program's own
%   BLAS (declared by its cblas.h) with column-major storage, U1 transposed,
%   alpha = P1 and beta = 0; the kernels library adds nothing for it.
%
%   Example (needs Simulink)
%     new_system('prod'); open_system('prod');
%     add_block('simulink/User-Defined Functions/S-Function', 'prod/Y', ...
%               'FunctionName', 'matprodblock', 'Parameters', '0.5');
%     % block Y: two inputs (matrices U1, U2), one output 0.5*U1'*U2
%
%   See also pairproduct.

% Runs only when the compiled module, which stands before this file on the
% path, is missing.
missingmodule(mfilename);
end
