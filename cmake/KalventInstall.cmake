# What `cmake --install` puts in place for programs built on the toolkit:
# both libraries static and shared, the public headers under
# include/kalvent/, a CMake package (find_package(kalvent), kalvent::toolkit)
# and a pkg-config file (kalvent-toolkit.pc).
include(CMakePackageConfigHelpers)

# The headers a caller of the toolkit meets, all of include/kalvent/: one per
# routine family, the machine and its services, the headless backends, the
# real terminal behind TerminalMachine. Helpers of the routines and the
# backends stay beside their sources.
install(DIRECTORY include/kalvent DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)

install(TARGETS kalvent_platform_shared kalvent_toolkit_shared EXPORT kalvent-targets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT libraries
                NAMELINK_COMPONENT development)
install(TARGETS kalvent_platform kalvent_toolkit EXPORT kalvent-targets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
# A stripping install (cmake --install --strip, and CPack for the packages)
# strips programs and shared libraries only; the static libraries lose their
# debug information here, as Debian's own -dev packages ship them.
if(CMAKE_STRIP)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      foreach(library $<TARGET_FILE_NAME:kalvent_platform> $<TARGET_FILE_NAME:kalvent_toolkit>)
        execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-debug --enable-deterministic-archives
                                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/\${library}\"
                        COMMAND_ERROR_IS_FATAL ANY)
      endforeach()
    endif()" COMPONENT development)
endif()

# The drawings that kalvent-draw and the tour show.
set(KALVENT_DRAWINGS_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/kalvent/drawings)
install(DIRECTORY examples/drawings/ DESTINATION ${KALVENT_DRAWINGS_INSTALL_DIR}
        FILES_MATCHING PATTERN "*.drw")

# The toolkit's pages and their pictures, where Debian keeps a package's
# documentation.
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/kalvent-dev
        COMPONENT development)

set(kalvent_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/kalvent)
install(EXPORT kalvent-targets NAMESPACE kalvent:: DESTINATION ${kalvent_cmake_dir}
        COMPONENT development)
configure_package_config_file(cmake/kalvent-config.cmake.in
                              ${PROJECT_BINARY_DIR}/kalvent-config.cmake
                              INSTALL_DESTINATION ${kalvent_cmake_dir}
                              PATH_VARS KALVENT_DRAWINGS_INSTALL_DIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/kalvent-config-version.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/kalvent-config.cmake
              ${PROJECT_BINARY_DIR}/kalvent-config-version.cmake
        DESTINATION ${kalvent_cmake_dir} COMPONENT development)

# Relative, so that the file holds wherever the tree is installed.
file(RELATIVE_PATH kalvent_pc_to_prefix /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" kalvent_pc_to_prefix ${kalvent_pc_to_prefix})
configure_file(cmake/kalvent-toolkit.pc.in ${PROJECT_BINARY_DIR}/kalvent-toolkit.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/kalvent-toolkit.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)

# Each package's copyright file (the licences of all it ships) and changelog,
# where Debian looks for them.
set(KALVENT_MAINTAINER "Kalvent Authors <maintainers@kalvent.org>"
    CACHE STRING "The packages' maintainer, as a name and a mail address")
configure_file(cmake/debian/changelog.in ${PROJECT_BINARY_DIR}/debian/changelog @ONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/debian/changelog.gz
                   COMMAND gzip -9nc ${PROJECT_BINARY_DIR}/debian/changelog >
                           ${PROJECT_BINARY_DIR}/debian/changelog.gz
                   DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog VERBATIM)
add_custom_target(kalvent_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog.gz)
foreach(package IN ITEMS kalvent:runtime libkalvent-toolkit1:libraries kalvent-dev:development)
  string(REPLACE ":" ";" package ${package})
  list(GET package 0 name)
  list(GET package 1 component)
  install(FILES cmake/debian/copyright ${PROJECT_BINARY_DIR}/debian/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${name} COMPONENT ${component})
endforeach()
