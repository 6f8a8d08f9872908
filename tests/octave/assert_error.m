## -*- texinfo -*-
## @deftypefn {} {} assert_error (@var{fn}, @var{id}, @var{msg})
## Calls @var{fn} (a function handle taking no arguments) and checks that it
## raises identifier @var{id} with message @var{msg}, which Octave may prefix
## with the function's name and a colon.
## @end deftypefn
function assert_error (fn, id, msg)
  try
    fn ();
  catch err
    if (! strcmp (err.identifier, id))
      error ("assert_error: identifier '%s', expected '%s' (%s)", err.identifier, id, err.message);
    endif
    text = err.message;
    [name, rest] = strtok (text, ":");
    if (! strcmp (text, msg) && ! (strncmp (rest, ": ", 2) && strcmp (rest(3:end), msg)))
      error ("assert_error: message '%s', expected '%s'", text, msg);
    endif
    return;
  end_try_catch
  error ("assert_error: no error raised, expected '%s'", id);
endfunction
