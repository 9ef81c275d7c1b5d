# Fails when a program of the project (the remover, kalvent-draw, kalvent-dbf, the tour)
# includes a private header of the platform or the toolkit: programs see the
# libraries as any program built on the installed toolkit sees them, through
# <kalvent/...> alone.
#   cmake -DSOURCE_DIR=<top> -P check_public_includes.cmake
set(private_include "#[ \t]*include[ \t]*\"(platform|toolkit)/")
file(GLOB_RECURSE checked ${SOURCE_DIR}/remover/*.h ${SOURCE_DIR}/remover/*.cpp
     ${SOURCE_DIR}/draw/*.h ${SOURCE_DIR}/draw/*.cpp
     ${SOURCE_DIR}/dbf/*.h ${SOURCE_DIR}/dbf/*.cpp
     ${SOURCE_DIR}/examples/*.h ${SOURCE_DIR}/examples/*.cpp)
include(${CMAKE_CURRENT_LIST_DIR}/offending_includes.cmake)
kalvent_offending_includes(offenders "${private_include}" ${checked})
if(offenders)
  message(FATAL_ERROR "Private headers included by a program:\n${offenders}")
endif()
