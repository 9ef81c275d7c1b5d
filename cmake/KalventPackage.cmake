# Debian packages made with `cpack -G DEB` in the build folder:
# kalvent_<version>_<arch>.deb (the program, the shared libraries, the tour
# and the drawing viewer) and kalvent-dev_<version>_<arch>.deb (headers,
# static libraries, CMake and pkg-config files). Library dependencies come
# from dpkg-shlibdeps.
set(CPACK_PACKAGE_NAME kalvent)
set(CPACK_PACKAGE_VENDOR kalvent)
set(CPACK_PACKAGE_CONTACT "kalvent developers <kalvent@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Browser bookmark cleaner and DOS-style screen toolkit")
set(CPACK_PACKAGE_DESCRIPTION "kalvent cleans exported browser bookmark files of the dates on every link
 and folder, in a full-screen terminal dialogue or from scripts. It ships the
 screen toolkit it is built on as a library.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime development)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS runtime)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME kalvent)
# Sound is loaded when the first tone plays; the fonts draw text on the
# graphics screen and in snapshots.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_RECOMMENDS "libsdl2-2.0-0, console-setup-linux")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME kalvent-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libncurses-dev, libpng-dev, zlib1g-dev")
# The development files depend on the program package, whose own files are
# all in it; nothing there needs a dependency search.
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SHLIBDEPS OFF)
include(CPack)
