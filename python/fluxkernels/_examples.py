"""A runnable Python example for each module's docstring (doctest runs them)."""
EXAMPLES = {}
