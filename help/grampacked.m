% GRAMPACKED  Gram matrix A'*A of the columns of A, in packed upper storage.
%
%   G = grampacked(A)
%
%   Returns the upper triangle of A'*A packed column by column:
%   (A'*A)(i,j), i <= j, at position i + j*(j-1)/2. This is the layout that
%   packedfactor takes, so the normal equations of a least-squares problem
%   can be factored and solved without forming the full matrix.
%
%   Input
%     A   double or single, m-by-n (further dimensions count as columns);
%         at most 65535 columns.
%
%   Output
%     G   the class of A, n*(n+1)/2-by-1. Each element is the dot product of
%         two columns in the precision of A. With no rows G holds zeros; with
%         no columns it is 0-by-1.
%
%   Errors
%     grampacked:nargin     not exactly 1 argument.
%     grampacked:inputType  A neither double nor single.
%     grampacked:inputSize  A with more than 65535 columns.
%     grampacked:nargout    more than one output.
%   Sizes past 32 bits (2147483647) and counts that are not finite 32-bit
%   numbers after truncation are refused with their true value.
%
%   Example
%     G = grampacked([1 2; 3 4]);       % [10; 14; 20]
%     U = packedfactor(2, G);
%     x = packedfactor(2, U, [1; 1]);   % solves (A'*A)*x = [1; 1]
%
%   See also packedfactor, pairproduct.
function varargout = grampacked(varargin)
error('fluxkernels:missingModule', 'grampacked: the compiled module is missing; build the toolbox first (bash scripts/setup.sh) and add build/octave to the path');
end
