# scripts/run.sh installs only setup.sh's run packages before it builds with
# the tests off: every library that build looks for must come from one of
# them, and none of the test-only packages may be among them.
#   cmake -DSOURCE_DIR=<top> -P check_run_packages.cmake

cmake_minimum_required(VERSION 3.20)

# What each dependency of the build is called in Debian, and the pkg-config
# module that shows it (checked against dpkg where dpkg knows the file).
set(debian_PkgConfig "pkg-config")
set(debian_Threads "g++")  # the C library's own
set(debian_SDL2 "libsdl2-dev")
set(module_SDL2 "sdl2")
set(debian_PNG "libpng-dev")
set(module_PNG "libpng")
set(debian_ZLIB "zlib1g-dev")
set(module_ZLIB "zlib")
set(debian_OpenSSL "libssl-dev")
set(module_OpenSSL "openssl")
set(debian_ncursesw "libncurses-dev")
set(debian_liblz4 "liblz4-dev")
set(debian_shapelib "libshp-dev")

# What the tests, benchmarks and fuzzers alone need.
set(test_only googletest libgtest-dev libbenchmark-dev hyperfine xvfb xdotool gdal-bin
              gmt-gshhg-low clang libclang-rt-14-dev python3-dbf python3-dbfread tmux lintian)

set(failures "")

# The run list: the first "packages=(" array of setup.sh.
file(READ "${SOURCE_DIR}/scripts/setup.sh" setup)
string(FIND "${setup}" "\npackages=(\n" start)
if(start EQUAL -1)
  message(FATAL_ERROR "setup.sh has no packages=( list")
endif()
string(SUBSTRING "${setup}" ${start} -1 setup)
string(FIND "${setup}" "\n)\n" end)
string(SUBSTRING "${setup}" 0 ${end} list)
string(REGEX REPLACE "#[^\n]*" "" list "${list}")
string(REPLACE "packages=(" "" list "${list}")
string(REGEX MATCHALL "[A-Za-z0-9][A-Za-z0-9.+-]*" run_packages "${list}")
if(NOT run_packages)
  message(FATAL_ERROR "no run packages read from setup.sh")
endif()

foreach(tool cmake g++ make)
  if(NOT tool IN_LIST run_packages)
    string(APPEND failures "the run packages lack ${tool}, which builds the programs\n")
  endif()
endforeach()
# Read by the programs as they run: the console fonts text on the graphics
# screen is drawn in, and the terminfo entries.
foreach(data console-setup-linux ncurses-base)
  if(NOT data IN_LIST run_packages)
    string(APPEND failures "the run packages lack ${data}, which the programs read\n")
  endif()
endforeach()
foreach(package ${test_only})
  if(package IN_LIST run_packages)
    string(APPEND failures "the run packages hold ${package}, which only the tests need\n")
  endif()
endforeach()

# The build with the tests off: every CMake file but those of the tests,
# benchmarks and fuzzers and of build folders.
file(GLOB_RECURSE cmake_files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/CMakeLists.txt"
     "${SOURCE_DIR}/*/CMakeLists.txt" "${SOURCE_DIR}/cmake/*.cmake")
list(FILTER cmake_files EXCLUDE REGEX "^(tests|bench|fuzz|build[^/]*|\\.git)/")

set(dependencies "")
foreach(relative ${cmake_files})
  file(READ "${SOURCE_DIR}/${relative}" text)
  string(REGEX REPLACE "#[^\n]*" "" text "${text}")
  string(REGEX MATCHALL "find_package\\([A-Za-z0-9_]+" found "${text}")
  foreach(call ${found})
    string(REGEX REPLACE "find_package\\(" "" name "${call}")
    # The project's own package, looked for only when the tour is built alone.
    if(NOT name STREQUAL "kalvent")
      list(APPEND dependencies "${name}@${relative}")
    endif()
  endforeach()
  string(REGEX MATCHALL "pkg_check_modules\\([^)]*\\)" found "${text}")
  foreach(call ${found})
    string(REGEX REPLACE "pkg_check_modules\\(|\\)" "" words "${call}")
    separate_arguments(words)
    list(POP_FRONT words)  # the variable's prefix
    list(REMOVE_ITEM words REQUIRED QUIET IMPORTED_TARGET GLOBAL NO_CMAKE_PATH
         NO_CMAKE_ENVIRONMENT_PATH)
    foreach(module ${words})
      list(APPEND dependencies "${module}@${relative}")
    endforeach()
  endforeach()
endforeach()
if(NOT dependencies)
  message(FATAL_ERROR "no find_package or pkg_check_modules found in the build")
endif()

find_program(pkg_config pkg-config)
find_program(dpkg dpkg)
foreach(dependency ${dependencies})
  string(REPLACE "@" ";" parts "${dependency}")
  list(GET parts 0 name)
  list(GET parts 1 where)
  if(NOT DEFINED debian_${name})
    string(APPEND failures "${where} needs ${name}: name its Debian package here and in setup.sh\n")
    continue()
  endif()
  set(package "${debian_${name}}")
  if(NOT package IN_LIST run_packages)
    string(APPEND failures "${where} needs ${name}, from ${package}, which run.sh does not install\n")
  endif()
  # Where dpkg knows the module's file, the package named here is its owner.
  set(module "${name}")
  if(DEFINED module_${name})
    set(module "${module_${name}}")
  endif()
  if(pkg_config AND dpkg AND NOT name MATCHES "^(PkgConfig|Threads)$")
    execute_process(COMMAND ${pkg_config} --path ${module} OUTPUT_VARIABLE pc_file
                    OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE pc_status ERROR_QUIET)
    if(pc_status EQUAL 0)
      execute_process(COMMAND ${dpkg} -S "${pc_file}" OUTPUT_VARIABLE owner
                      OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE owner_status ERROR_QUIET)
      string(REGEX REPLACE "[:,][^\n]*" "" owner "${owner}")
      if(owner_status EQUAL 0 AND NOT owner STREQUAL package)
        string(APPEND failures "${name}'s ${pc_file} comes from ${owner}, not ${package}\n")
      endif()
    endif()
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "run packages (${run_packages}):\n${failures}")
endif()
list(LENGTH dependencies count)
message(STATUS "${count} dependencies of the build, each from a run package")
