# `cpack -G DEB` in the build folder: a Debian package of what
# `cmake --install` installs (the program, the module, the manual page and
# the bash completion, the classifier library with its header and
# pkg-config file), under /usr. Its library dependencies are worked out
# by dpkg-shlibdeps from the binaries themselves.
set(CPACK_PACKAGE_NAME fns-classify)
set(CPACK_PACKAGE_VENDOR "fns_mgr")
set(CPACK_PACKAGE_CONTACT "fns_mgr developers <fns-mgr@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "names the kind of each file from a types database, as file(1) does")
set(CPACK_PACKAGE_DESCRIPTION "fns-classify names the kind of files with the fns_mgr files-namespace module,
loaded at run time, and a built-in types database; it takes the options of
file(1) that scripts use.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libarchive is loaded at run time for -z (cli/read/archive_calls.cpp), so
# dpkg-shlibdeps cannot see it: its Debian package, named after its soname
# (libarchive.so.13: libarchive13), is a dependency written here.
string(REGEX REPLACE "^lib(.*)\\.so\\.([0-9]+)$" "lib\\1\\2" fns_libarchive_package "${FNS_LIBARCHIVE_SONAME}")
set(CPACK_DEBIAN_PACKAGE_DEPENDS ${fns_libarchive_package})
# The classifier library is one for others to link: its shlibs entry lets
# their packages depend on this one (the module is a plugin, which needs
# none), and the package runs ldconfig when installed and removed.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_GENERATOR DEB)
include(CPack)
