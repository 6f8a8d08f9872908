## -*- texinfo -*-
## @deftypefn {} {[@var{out}, @var{id}, @var{msg}] =} assert_hosts_agree (@var{name}, @var{nout}, @dots{})
## Calls module @var{name} with the given inputs for @var{nout} outputs in
## Octave and in the substitute MATLAB host, and checks that both behave
## alike: both succeed with the same outputs, bit for bit, or both refuse the
## call with the same identifier and message. Returns Octave's outputs as a
## cell, or, for a refused call, an empty cell, the identifier and the
## message (without the "NAME: " prefix Octave may add).
## @end deftypefn
function [out, id, msg] = assert_hosts_agree (name, nout, varargin)
  out = cell (1, nout);
  id = msg = "";
  try
    [out{:}] = feval (name, varargin{:});
  catch err
    out = {};
    id = err.identifier;
    msg = regexprep (err.message, ["^" name ": "], "");
  end_try_catch
  [ok, sout, sid, smsg] = standalone_call (name, nout, varargin{:});
  if (isempty (id))
    assert (ok, "Octave succeeded, the substitute host refused: %s", smsg);
    assert (numel (sout), max (nout, 1));
    for j = 1:nout
      assert_same_bits (out{j}, sout{j});
    endfor
  else
    assert (! ok, "the substitute host succeeded, Octave refused: %s", msg);
    assert ({sid, smsg}, {id, msg});
  endif
endfunction
