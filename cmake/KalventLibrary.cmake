# A library of ours, built once and linked both ways: kalvent_<name> (static,
# what the program and the tests link) and kalvent_<name>_shared (with a
# SONAME, for programs built on the installed toolkit). Both are
# libkalvent-<name> on disk. The objects are compiled once, position
# independent, so the two cannot differ.
#
#   kalvent_add_library(<name> <sources>...)
# then compile settings go on kalvent_<name>_objects and link settings on
# the other two.
function(kalvent_add_library name)
  set(objects kalvent_${name}_objects)
  add_library(${objects} OBJECT ${ARGN})
  # Only what the public headers mark KALVENT_API is exported (abi/).
  set_target_properties(${objects} PROPERTIES POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(${objects} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/include)
  kalvent_target_options(${objects})

  add_library(kalvent_${name} STATIC $<TARGET_OBJECTS:${objects}>)
  add_library(kalvent_${name}_shared SHARED $<TARGET_OBJECTS:${objects}>)
  set_target_properties(kalvent_${name}_shared PROPERTIES
    VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR} EXPORT_NAME ${name})
  set_target_properties(kalvent_${name} PROPERTIES EXPORT_NAME ${name}-static)
  foreach(target kalvent_${name} kalvent_${name}_shared)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME kalvent-${name})
    # Callers see the public headers alone, as <kalvent/...>; the tree's
    # root, for the private headers beside their sources, is the libraries'
    # own (and the tests').
    target_include_directories(${target} PUBLIC
      $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
      $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
    target_compile_features(${target} PUBLIC cxx_std_20)
  endforeach()
  # Sanitizer and fuzzer link options for the shared library's own link.
  kalvent_target_options(kalvent_${name}_shared)
  kalvent_complete_links(kalvent_${name}_shared)
  target_link_options(kalvent_${name}_shared PRIVATE
    -Wl,--version-script=${PROJECT_SOURCE_DIR}/abi/exports.map)
  set_property(TARGET kalvent_${name}_shared APPEND PROPERTY
    LINK_DEPENDS ${PROJECT_SOURCE_DIR}/abi/exports.map)
endfunction()

# A shared library that names every library it needs, so that dpkg-shlibdeps
# finds them all (the sanitizers' runtime is the program's, so not then).
function(kalvent_complete_links target)
  if(NOT KALVENT_SANITIZE AND NOT KALVENT_FUZZ)
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()

# A program's manual page, installed compressed as Debian keeps them
# (gzip -n: the same bytes in every build).
function(kalvent_install_man_page page)
  if(NOT KALVENT_INSTALL)
    return()
  endif()
  get_filename_component(name ${page} NAME)
  set(compressed ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz)
  add_custom_command(OUTPUT ${compressed}
                     COMMAND gzip -9nc ${CMAKE_CURRENT_SOURCE_DIR}/${page} > ${compressed}
                     DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${page} VERBATIM)
  add_custom_target(man_${name} ALL DEPENDS ${compressed})
  install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
