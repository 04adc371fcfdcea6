# Read by cpack before it builds a package. A Debian package must not hold a program statically
# linked with the C library, so a static build makes none.
if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_MIAID_STATIC)
  message(FATAL_ERROR "This build links miaid statically; Debian packages must not. Configure "
    "a build with -DMIAID_STATIC=OFF for the package, or run scripts/package.sh.")
endif()
