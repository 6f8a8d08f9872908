function H = unpacksym(P)
% UNPACKSYM  The symmetric matrix of a packed upper triangle (the inverse of PACKSYM).
%
%   H = unpacksym(P)
%
%   P holds n*(n+1)/2 values, the upper triangle column by column; H is the
%   n-by-n symmetric matrix. For the packed Cholesky factor U of
%   PACKEDFACTOR, triu(unpacksym(U)) is the upper-triangular factor.
%
%   Example
%     H = unpacksym([4 1 5 2 3 6])     % [4 1 2; 1 5 3; 2 3 6]
%
%   See also packsym, packedfactor.
k = numel(P);
n = round((sqrt(8 * k + 1) - 1) / 2);
if n * (n + 1) / 2 ~= k
  error('unpacksym:inputSize', 'unpacksym: %d values are not a packed triangle n*(n+1)/2', k);
end
up = triu(true(n));
H = zeros(n);
H(up) = P(:);
H = H + triu(H, 1).';
end

%!assert (unpacksym ([4 1 5 2 3 6]), [4 1 2; 1 5 3; 2 3 6])
%!assert (unpacksym ([]), zeros (0, 0))
%!error <5 values are not a packed triangle> unpacksym (1:5)
