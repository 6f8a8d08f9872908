# Copies one module into the package without the build tree's RUNPATH: in the
# package a module binds to the runtime libraries the extension has loaded.
#   cmake -DSRC=<module> -DDST=<copy> -P copy_module.cmake
file(COPY_FILE "${SRC}" "${DST}" ONLY_IF_DIFFERENT)
file(RPATH_REMOVE FILE "${DST}")
