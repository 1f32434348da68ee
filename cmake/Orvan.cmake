# Helpers shared by every folder's CMakeLists.
#
# Sources are found by globbing: every *.cpp below a folder belongs to its library, every *Tests.cpp
# (and *_tests.cpp) to its test executable.

set(ORVAN_WARNINGS -Wall -Wextra)

# orvan_collect(<out_sources> <out_tests> <dir> [RECURSE] [EXCLUDE <subdir>...])
function(orvan_collect out_src out_tests dir)
  cmake_parse_arguments(ARG "RECURSE" "" "EXCLUDE" ${ARGN})
  if(ARG_RECURSE)
    file(GLOB_RECURSE all CONFIGURE_DEPENDS ${dir}/*.cpp)
  else()
    file(GLOB all CONFIGURE_DEPENDS ${dir}/*.cpp)
  endif()
  set(src "")
  set(tests "")
  foreach(f ${all})
    set(skip FALSE)
    foreach(ex ${ARG_EXCLUDE})
      if(f MATCHES "^${dir}/${ex}/")
        set(skip TRUE)
      endif()
    endforeach()
    if(f MATCHES "/testdata/")
      set(skip TRUE)
    endif()
    if(skip)
      continue()
    endif()
    if(f MATCHES "(Tests|_tests)\\.cpp$")
      list(APPEND tests ${f})
    else()
      list(APPEND src ${f})
    endif()
  endforeach()
  set(${out_src} ${src} PARENT_SCOPE)
  set(${out_tests} ${tests} PARENT_SCOPE)
endfunction()

# orvan_include_view(<out> <name> <paths...>)
# A folder of links under the build tree that holds only the given source folders or files (paths from the
# source root), so that "#include <path>" through it finds those and nothing else. Its path goes to <out>.
function(orvan_include_view out name)
  set(view ${CMAKE_BINARY_DIR}/include-views/${name})
  foreach(path ${ARGN})
    set(link ${view}/${path})
    get_filename_component(parent ${link} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    if(IS_SYMLINK ${link})
      file(READ_SYMLINK ${link} target)
      if(target STREQUAL ${CMAKE_SOURCE_DIR}/${path})
        continue()
      endif()
      file(REMOVE ${link})
    endif()
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${path} ${link} SYMBOLIC)
  endforeach()
  set(${out} ${view} PARENT_SCOPE)
endfunction()

# orvan_library(<target> SOURCES ... LIBS ... [SEES <paths...>])
# A library sees its own folder (SEES: the folders or files it owns, paths from the source root; default the
# folder of the calling CMakeLists.txt) and, through what it links, its dependencies' folders: a header of a
# layer it does not link is not found. Consumers see the same. A library without sources sees only what it
# links, plus SEES when given.
function(orvan_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;SEES" ${ARGN})
  if(NOT ARG_SEES AND ARG_SOURCES)
    file(RELATIVE_PATH ARG_SEES ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  set(includes ${CMAKE_BINARY_DIR}/generated)
  if(ARG_SEES)
    orvan_include_view(view ${target} ${ARG_SEES})
    list(PREPEND includes ${view})
  endif()
  if(ARG_SOURCES)
    add_library(${target} STATIC ${ARG_SOURCES})
    target_include_directories(${target} PUBLIC ${includes})
    target_compile_options(${target} PRIVATE ${ORVAN_WARNINGS})
    target_link_libraries(${target} PUBLIC ${ARG_LIBS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${includes})
    target_link_libraries(${target} INTERFACE ${ARG_LIBS})
  endif()
endfunction()

# orvan_tests(<ctest name> <target> SOURCES ... LIBS ... [TIMEOUT <seconds>] [SHARDS <n>])
# One executable per folder, registered with CTest under the folder's name.
# TIMEOUT: how long CTest lets the folder's test run before it stops it as hung. Each folder sets it to about
# twice its run time in the sanitizer build on 2 cores (taskset -c 0,1 ctest --test-dir build/asan -j2), rounded
# up generously, never below the default of 60 s. With SHARDS, the time-out is each shard's.
# SHARDS: a folder whose tests run long is registered as <n> CTest tests <name>.1 … <name>.<n>, each running
# every n-th test of the executable (GoogleTest's sharding), so that ctest -j spreads the folder over the
# processors; `ctest -R <name>` still runs the whole folder. COST (default the shard count) tells ctest to start
# the costlier folders first when it has no timings of its own yet.
set(ORVAN_MINIMUM_TEST_TIMEOUT 60)
function(orvan_tests name target)
  cmake_parse_arguments(ARG "" "TIMEOUT;SHARDS;COST" "SOURCES;LIBS" ${ARGN})
  if(NOT DEFINED ARG_TIMEOUT)
    set(ARG_TIMEOUT ${ORVAN_MINIMUM_TEST_TIMEOUT})
  endif()
  if(NOT ARG_TIMEOUT MATCHES "^[0-9]+$" OR ARG_TIMEOUT LESS ORVAN_MINIMUM_TEST_TIMEOUT)
    message(FATAL_ERROR "orvan_tests(${name}): TIMEOUT must be a whole number of seconds, at least "
                        "${ORVAN_MINIMUM_TEST_TIMEOUT}; got \"${ARG_TIMEOUT}\"")
  endif()
  if(NOT ORVAN_BUILD_TESTS OR NOT ARG_SOURCES)
    return()
  endif()
  add_executable(${target} ${ARG_SOURCES})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
  target_compile_options(${target} PRIVATE ${ORVAN_WARNINGS})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest GTest::gmock_main Threads::Threads)
  set(environment "ORVAN_SOURCE_DIR=${CMAKE_SOURCE_DIR};TZ=UTC;LANG=C.UTF-8")
  if(NOT DEFINED ARG_SHARDS OR ARG_SHARDS LESS 2)
    add_test(NAME ${name} COMMAND ${target})
    set(cost 1)
    if(DEFINED ARG_COST)
      set(cost ${ARG_COST})
    endif()
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} COST ${cost} ENVIRONMENT "${environment}")
    return()
  endif()
  set(cost ${ARG_SHARDS})
  if(DEFINED ARG_COST)
    set(cost ${ARG_COST})
  endif()
  set(shards "")
  foreach(index RANGE 1 ${ARG_SHARDS})
    math(EXPR zero_based "${index} - 1")
    add_test(NAME ${name}.${index} COMMAND ${target})
    set_tests_properties(${name}.${index} PROPERTIES TIMEOUT ${ARG_TIMEOUT} COST ${cost}
      ENVIRONMENT "${environment};GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${zero_based}")
    list(APPEND shards ${name}.${index})
  endforeach()
  # For the folders' own CMakeLists: the CTest names this folder's tests were registered under.
  set(ORVAN_TESTS_OF_${name} ${shards} PARENT_SCOPE)
endfunction()

# orvan_test_names(<out> <ctest name>): the CTest tests of a folder (its shards, or the one test), for
# set_tests_properties after orvan_tests.
function(orvan_test_names out name)
  if(TEST ${name})
    set(${out} ${name} PARENT_SCOPE)
  else()
    set(found "")
    foreach(index RANGE 1 64)
      if(TEST ${name}.${index})
        list(APPEND found ${name}.${index})
      endif()
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
  endif()
endfunction()

# orvan_dev_tests(<target> <dir> LIBS ...)
# A test executable with only one subfolder's tests, for working on that folder without building the whole
# folder's test program. Not built by default and not registered with CTest. It compiles the tests alone and
# takes the code they test from the library that holds it (in LIBS): compiling that code here as well would
# define it twice wherever a unity batch of the library, pulled in for another of its files, holds it too.
function(orvan_dev_tests target dir)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  if(NOT ORVAN_BUILD_TESTS)
    return()
  endif()
  orvan_collect(src tests ${dir} RECURSE)
  if(NOT tests)
    return()
  endif()
  add_executable(${target} EXCLUDE_FROM_ALL ${tests})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
  target_compile_options(${target} PRIVATE ${ORVAN_WARNINGS})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest GTest::gmock_main Threads::Threads)
endfunction()

# orvan_layered_folder(<top> LIBS <libs...> SUBDIRS <sub...> [TEST_LIBS <libs...>] [TIMEOUT <seconds>])
# A top folder made of subsystem subfolders, each its own static library orvan_<top>_<sub> that links the
# subfolders listed before it; orvan_<top> links them all. One test executable per top folder (CTest name
# <top>), plus a development test executable per subfolder (dev_<top>_<sub>_tests, not built by default)
# so that work in one subfolder is not held up by another. TIMEOUT is the top folder's test time-out (see
# orvan_tests).
function(orvan_layered_folder top)
  cmake_parse_arguments(ARG "" "TIMEOUT;SHARDS;COST" "LIBS;SUBDIRS;TEST_LIBS" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  set(earlier "")
  set(all_tests "")
  foreach(sub ${ARG_SUBDIRS})
    # A subfolder listed before it has any files is skipped until it has them.
    if(NOT IS_DIRECTORY ${dir}/${sub})
      continue()
    endif()
    orvan_collect(src tests ${dir}/${sub} RECURSE)
    # A folder inside with a CMakeLists.txt of its own builds its own target: its files are not the subfolder's.
    file(GLOB_RECURSE nested CONFIGURE_DEPENDS ${dir}/${sub}/*/CMakeLists.txt)
    foreach(list_file ${nested})
      get_filename_component(nested_dir ${list_file} DIRECTORY)
      list(FILTER src EXCLUDE REGEX "^${nested_dir}/")
      list(FILTER tests EXCLUDE REGEX "^${nested_dir}/")
    endforeach()
    file(RELATIVE_PATH own ${CMAKE_SOURCE_DIR} ${dir}/${sub})
    orvan_library(orvan_${top}_${sub} SOURCES ${src} LIBS ${earlier} ${ARG_LIBS} SEES ${own})
    list(APPEND all_tests ${tests})
    if(ORVAN_BUILD_TESTS AND tests)
      add_executable(dev_${top}_${sub}_tests EXCLUDE_FROM_ALL ${tests})
      target_compile_options(dev_${top}_${sub}_tests PRIVATE ${ORVAN_WARNINGS})
      target_link_libraries(dev_${top}_${sub}_tests PRIVATE orvan_${top}_${sub} ${ARG_TEST_LIBS}
        GTest::gmock GTest::gtest GTest::gmock_main Threads::Threads)
    endif()
    list(APPEND earlier orvan_${top}_${sub})
  endforeach()
  orvan_library(orvan_${top} LIBS ${earlier})
  set(options "")
  foreach(option TIMEOUT SHARDS COST)
    if(DEFINED ARG_${option})
      list(APPEND options ${option} ${ARG_${option}})
    endif()
  endforeach()
  orvan_tests(${top} orvan_${top}_tests SOURCES ${all_tests} LIBS orvan_${top} ${ARG_TEST_LIBS} ${options})
endfunction()

# orvan_snapshot_programs(<folder> LIBS <libs...> [SEES <paths...>]): each <folder>/snapshots/*.cpp becomes its
# own program snap_<folder>_<file> (built by the target `snapshots`, not by default) that renders views into
# PNG files; scripts/snapshots runs every program listed in <build>/snapshot-programs.txt. SEES: folders of
# tests/support whose header-only fakes the programs share with the tests (paths from the source root).
function(orvan_snapshot_programs folder)
  cmake_parse_arguments(ARG "" "" "LIBS;SEES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/snapshots/*.cpp)
  if(NOT TARGET snapshots)
    add_custom_target(snapshots)
  endif()
  if(ARG_SEES)
    orvan_include_view(view snap_${folder} ${ARG_SEES})
  endif()
  foreach(source ${sources})
    get_filename_component(stem ${source} NAME_WE)
    string(TOLOWER "snap_${folder}_${stem}" program)
    add_executable(${program} EXCLUDE_FROM_ALL ${source})
    target_compile_options(${program} PRIVATE ${ORVAN_WARNINGS})
    if(ARG_SEES)
      target_include_directories(${program} PRIVATE ${view})
    endif()
    target_link_libraries(${program} PRIVATE ${ARG_LIBS} Qt6::Test)
    add_dependencies(snapshots ${program})
    set_property(GLOBAL APPEND PROPERTY ORVAN_SNAPSHOT_PROGRAMS $<TARGET_FILE:${program}>)
  endforeach()
endfunction()

# orvan_app_module(<target> SOURCES <files...> LIBS <libs...>): one of the app's own modules, a shared library
# the app loads with dlopen on first use (os/paths/AppModules.h), so that what it links is not loaded at start.
# It lands in <build>/lib, the app's own library folder, and exports only what it marks visible.
function(orvan_app_module target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${target} MODULE ${ARG_SOURCES})
  target_compile_options(${target} PRIVATE ${ORVAN_WARNINGS})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS})
  set_target_properties(${target} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# orvan_test_environment(<ctest name> <VAR=value>...): adds to the environment of a folder's tests (every shard).
function(orvan_test_environment name)
  orvan_test_names(tests ${name})
  foreach(test ${tests})
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT ${ARGN})
  endforeach()
endfunction()
