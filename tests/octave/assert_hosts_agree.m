## -*- texinfo -*-
## @deftypefn {} {@var{out} =} assert_hosts_agree (@var{name}, @var{nout}, @dots{})
## Calls module @var{name} with the given inputs for @var{nout} outputs in
## Octave and in the substitute MATLAB host, and checks that both succeed
## with the same outputs, bit for bit. Returns Octave's outputs as a cell.
## @end deftypefn
function out = assert_hosts_agree (name, nout, varargin)
  out = cell (1, nout);
  [out{:}] = feval (name, varargin{:});
  [ok, sout, ~, msg] = standalone_call (name, nout, varargin{:});
  assert (ok, msg);
  assert (numel (sout), max (nout, 1));
  for j = 1:nout
    assert_same_bits (out{j}, sout{j});
  endfor
endfunction
