# Precompiled headers and unity batches, given to every target once all are defined.
#
# A target's own files see the same headers either way: only the heavy, stable headers from outside the tree
# (the standard library, nlohmann, Qt, GoogleTest) are precompiled, each set only where the target links its
# library, so no file gains a header its target could not already include. Qt's headers go only where
# QT_NO_KEYWORDS holds (every target above orvan_ui): elsewhere Qt's emit and signals macros would reach code
# that uses those words. Targets whose header set and flags agree share one precompiled header, made once
# for all of them (about ten in the tree instead of one a target); a target of few files is left alone.
#
# ORVAN_PRECOMPILE (default ON) turns it off, for a build that shows whether each file includes what it uses.
#
# Unity batches: each target's C++ files are compiled ORVAN_UNITY_BATCH at a time as one translation unit, so
# the tree's own headers (which the precompiled header does not hold) are read, and their inline code and
# templates made, once a batch instead of once a file. Measured on the sanitizer build with the headers
# precompiled: batches of eight took test targets 1.6-2.5 times less processor time than file by file, libraries
# 0.9-1.8 times; sixteen take a quarter less again than eight for the heavy test targets and the recordings
# controller (two batches of eight against the same sixteen files as one: 33.8 s against 24.9 s, 39.8 against
# 29.8, 30.5 against 23.2), a tenth for a light library, at about 1.3 GB a compile. ORVAN_UNITY=OFF builds file
# by file (quicker to rebuild one file).
#
# Names: a file's names at namespace scope (anonymous namespaces included) share one scope with the other files
# of its batch, and which files those are follows from the whole target's list: a file added anywhere moves the
# batches of the files after it. So the rule is the target's, never the batch's: a name a file defines for itself
# (in its unnamed namespace, static, a const, a type or alias of its own) is defined by no other file of its
# target, and the file that brings a second one renames its own. A helper of a class's private state is a static
# member of that state (ActionTemplates::State::refresh), so it carries the class's name; other helpers are named
# for what they do in their file. scripts/check-names holds every target to it (CI, before the build).
# The development test executables (dev_*) are left file by file: they exist for quick rebuilds of one folder.

option(ORVAN_PRECOMPILE "Precompile the heavy outside headers of each target" ON)
option(ORVAN_UNITY "Compile each target's files in unity batches" ON)
set(ORVAN_UNITY_BATCH 16 CACHE STRING "Files per unity batch")

# orvan_targets_below(<out> <dir>): every target defined in <dir> and the folders below it.
function(orvan_targets_below out dir)
  get_property(found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    orvan_targets_below(more ${sub})
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# orvan_link_closure(<out> <target>): the targets and library names <target> links, directly or through
# what it links (genex wrappers such as $<LINK_ONLY:x> read as x).
function(orvan_link_closure out target)
  set(seen "")
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue item)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
    if(item MATCHES "^\\$<" OR item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    if(NOT TARGET ${item})
      continue()
    endif()
    get_target_property(aliased ${item} ALIASED_TARGET)
    if(aliased)
      list(APPEND queue ${aliased})
    endif()
    get_target_property(type ${item} TYPE)
    set(links "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${item} LINK_LIBRARIES)
      if(direct)
        list(APPEND links ${direct})
      endif()
    endif()
    get_target_property(iface ${item} INTERFACE_LINK_LIBRARIES)
    if(iface)
      list(APPEND links ${iface})
    endif()
    list(APPEND queue ${links})
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

set(ORVAN_PCH_STD
  <algorithm> <array> <atomic> <chrono> <cmath> <condition_variable> <cstddef> <cstdint> <cstdlib> <cstring>
  <deque> <exception> <filesystem> <fstream> <functional> <limits> <map> <memory> <mutex> <optional> <set>
  <span> <stdexcept> <string> <string_view> <system_error> <thread> <unordered_map> <unordered_set> <utility>
  <variant> <vector>)
set(ORVAN_PCH_JSON <nlohmann/json.hpp>)
set(ORVAN_PCH_QT
  <QApplication> <QEvent> <QGuiApplication> <QHBoxLayout> <QImage> <QKeyEvent> <QLabel> <QLineEdit> <QMenu>
  <QMouseEvent> <QObject> <QPainter> <QPainterPath> <QPointer> <QPushButton> <QScrollArea> <QScrollBar>
  <QString> <QTimer> <QVBoxLayout> <QWidget>)
set(ORVAN_PCH_QTTEST <QTest>)
set(ORVAN_PCH_GTEST <gtest/gtest.h>)
set(ORVAN_PCH_GMOCK <gmock/gmock.h>)

# The fewest C++ files a target needs before a header of its own pays for itself.
set(ORVAN_PCH_MIN_SOURCES 3)

function(orvan_precompile_all)
  orvan_targets_below(targets ${CMAKE_SOURCE_DIR})
  set(batched "")
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|EXECUTABLE|MODULE_LIBRARY|SHARED_LIBRARY)$")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    set(cxx 0)
    foreach(source ${sources})
      if(source MATCHES "\\.cpp$")
        math(EXPR cxx "${cxx} + 1")
      endif()
    endforeach()
    if(cxx LESS ORVAN_PCH_MIN_SOURCES)
      continue()
    endif()
    if(NOT target MATCHES "^dev_")
      if(ORVAN_UNITY)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ORVAN_UNITY_BATCH})
      endif()
      get_target_property(folder ${target} SOURCE_DIR)
      foreach(source ${sources})
        if(source MATCHES "\\.cpp$")
          cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${folder})
          string(APPEND batched "${target} ${source}\n")
        endif()
      endforeach()
    endif()
    if(NOT ORVAN_PRECOMPILE)
      continue()
    endif()
    orvan_link_closure(links ${target})
    set(headers ${ORVAN_PCH_STD})
    set(uses "")
    if("nlohmann_json::nlohmann_json" IN_LIST links)
      list(APPEND headers ${ORVAN_PCH_JSON})
      list(APPEND uses json)
    endif()
    if("orvan_ui" IN_LIST links OR target STREQUAL "orvan_ui")
      list(APPEND headers ${ORVAN_PCH_QT})
      list(APPEND uses qt)
      if("Qt6::Test" IN_LIST links)
        list(APPEND headers ${ORVAN_PCH_QTTEST})
        list(APPEND uses qttest)
      endif()
    endif()
    if("GTest::gtest" IN_LIST links)
      list(APPEND headers ${ORVAN_PCH_GTEST})
      list(APPEND uses gtest)
    endif()
    if("GTest::gmock" IN_LIST links)
      list(APPEND headers ${ORVAN_PCH_GMOCK})
      list(APPEND uses gmock)
    endif()
    # Targets that would precompile the same headers under the same flags share one header, made by a
    # target of its own (orvan_pch_<what it holds>) that sees only what the headers need. The compiler refuses a
    # precompiled header made as position-independent code for a file that is not (and the reverse), or with
    # other sanitizers, so those are part of what must agree (Qt's targets ask for position-independent code
    # in their compile options, which the shared header's target gets by linking Qt as well); macros of the
    # target's own may differ (the compiler accepts macros the header was made without, and none of the
    # outside headers reads ours).
    set(pic OFF)
    if(type MATCHES "^(SHARED|MODULE)_LIBRARY$")
      set(pic ON)
    endif()
    get_target_property(own_pic ${target} POSITION_INDEPENDENT_CODE)
    if(own_pic)
      set(pic ON)
    endif()
    get_target_property(options ${target} COMPILE_OPTIONS)
    set(fuzzed OFF)
    if(options AND "-fsanitize=fuzzer-no-link" IN_LIST options)
      set(fuzzed ON)
    endif()
    set(donor_parts orvan_pch std ${uses})
    list(JOIN donor_parts _ donor)
    if(pic)
      string(APPEND donor _pic)
    endif()
    if(fuzzed)
      string(APPEND donor _fuzzed)
    endif()
    if(NOT TARGET ${donor})
      set(source ${CMAKE_BINARY_DIR}/pch/${donor}.cpp)
      file(WRITE ${source} "// The precompiled header of ${donor} is made with this empty file.\n")
      add_library(${donor} STATIC ${source})
      target_compile_options(${donor} PRIVATE ${ORVAN_WARNINGS})
      if(pic)
        set_target_properties(${donor} PROPERTIES POSITION_INDEPENDENT_CODE ON)
      endif()
      if(fuzzed)
        target_compile_options(${donor} PRIVATE -fsanitize=fuzzer-no-link)
      endif()
      foreach(pair json=nlohmann_json::nlohmann_json gtest=GTest::gtest gmock=GTest::gmock qt=Qt6::Widgets)
        string(REPLACE "=" ";" pair ${pair})
        list(GET pair 0 use)
        list(GET pair 1 library)
        if(use IN_LIST uses)
          target_link_libraries(${donor} PRIVATE ${library})
        endif()
      endforeach()
      if("qt" IN_LIST uses)
        target_compile_definitions(${donor} PRIVATE QT_NO_KEYWORDS)
      endif()
      if("qttest" IN_LIST uses)
        # Qt's test library names each target's own folders in macros: the header takes its include
        # folders and its library macro only, so that the folders' macros of each target stay their own.
        target_include_directories(${donor} SYSTEM PRIVATE $<TARGET_PROPERTY:Qt6::Test,INTERFACE_INCLUDE_DIRECTORIES>)
        target_compile_definitions(${donor} PRIVATE QT_TESTLIB_LIB)
      endif()
      list(TRANSFORM headers PREPEND "$<$<COMPILE_LANGUAGE:CXX>:")
      list(TRANSFORM headers APPEND ">")
      target_precompile_headers(${donor} PRIVATE ${headers})
    endif()
    target_precompile_headers(${target} REUSE_FROM ${donor})
  endforeach()
  # The files of each target that is compiled in batches, for scripts/check-names.
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/unity-targets.txt CONTENT "${batched}")
endfunction()
