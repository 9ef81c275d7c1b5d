# Fails when the toolkit, or a program (the remover, the examples) beside
# its entry, includes a terminal, SDL or PNG backend header: they reach the
# machine only through the services' interfaces, so that every backend can
# be swapped for another.
#   cmake -DSOURCE_DIR=<top> -P check_backend_includes.cmake
set(backend_include
    "#[ \t]*include[ \t]*[<\"](platform/terminal/|platform/sdl/|platform/png/|SDL|png\\.h|curses|ncurses|term\\.h|termios\\.h)")
file(GLOB_RECURSE checked ${SOURCE_DIR}/toolkit/*.h ${SOURCE_DIR}/toolkit/*.cpp
     ${SOURCE_DIR}/remover/*.h ${SOURCE_DIR}/remover/*.cpp
     ${SOURCE_DIR}/examples/*.h ${SOURCE_DIR}/examples/*.cpp)
list(FILTER checked EXCLUDE REGEX "/main\\.cpp$")
include(${CMAKE_CURRENT_LIST_DIR}/offending_includes.cmake)
kalvent_offending_includes(offenders "${backend_include}" ${checked})
if(offenders)
  message(FATAL_ERROR "Backend headers outside the platform and the program's entry:\n${offenders}")
endif()
