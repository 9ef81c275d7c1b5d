# Debian packages made with `cpack -G DEB` in the build folder:
# kalvent_<version>_<arch>.deb (the programs, statically linked, their
# manual pages and drawings), libkalvent-toolkit1_<version>_<arch>.deb (the
# shared libraries, named after their SONAME) and kalvent-dev_<version>_<arch>.deb
# (headers, static libraries, CMake and pkg-config files, the toolkit's
# pages). Library dependencies come from dpkg-shlibdeps.
set(CPACK_PACKAGE_NAME kalvent)
set(CPACK_PACKAGE_VENDOR kalvent)
set(CPACK_PACKAGE_CONTACT "${KALVENT_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime libraries development)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS libraries)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)

# The first line is the summary, the rest the extended description (CPack
# indents it).
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME kalvent)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "Browser bookmark cleaner with a DOS-style screen
kalvent cleans exported browser bookmark files (Netscape bookmark HTML,
Chromium and Firefox JSON) of the dates and other attributes on every link
and folder, in a full-screen terminal dialogue or from scripts, where it
can clean files in place. The package also holds kalvent-tour, a tour of
the screen toolkit kalvent is built on, kalvent-draw, a viewer of vector
drawings and shapefile maps, and kalvent-dbf, a tool for dBASE tables.")
# Sound is loaded when the first tone plays; the fonts draw text on the
# graphics screen and in snapshots.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_RECOMMENDS "libsdl2-2.0-0, console-setup-linux")

set(CPACK_DEBIAN_LIBRARIES_PACKAGE_NAME libkalvent-toolkit1)
set(CPACK_DEBIAN_LIBRARIES_PACKAGE_SECTION libs)
set(CPACK_COMPONENT_LIBRARIES_DESCRIPTION "DOS-style screen toolkit, shared libraries
The kalvent screen toolkit rebuilds the routines of a DOS screen library for
Linux terminals: pick lists, typed entry fields, boxes, menus, field list
forms, dBASE tables, number formatting, screen images, a command shell and
line drawing. This package holds the shared libraries libkalvent-toolkit
and libkalvent-platform, the machine it runs on.")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
# ldconfig runs by dpkg's trigger, not from maintainer scripts.
set(CPACK_DEBIAN_LIBRARIES_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/triggers)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian/drop_ldconfig_scripts.cmake)

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME kalvent-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION "DOS-style screen toolkit, development files
The headers of the kalvent screen toolkit, its static libraries, a CMake
package (find_package(kalvent)) and a pkg-config file (kalvent-toolkit),
with a page for each family of routines and its pictures.")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libncurses-dev, libpng-dev, zlib1g-dev, libshp-dev")
# The development files depend on the library package, whose own files are
# all in it; nothing there needs a dependency search.
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SHLIBDEPS OFF)
include(CPack)
