# The translation client that the kill test starts and kills with SIGKILL; the tests find it through
# ORVAN_TRANSLATION_HOST.
if(ORVAN_BUILD_TESTS AND TARGET orvan_recordings_tests)
  add_executable(orvan-translation-host ${CMAKE_CURRENT_LIST_DIR}/testdata/translation_host.cpp)
  target_link_libraries(orvan-translation-host PRIVATE orvan_recordings_library)
  target_include_directories(orvan-translation-host PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(orvan-translation-host PRIVATE ${ORVAN_WARNINGS})
  foreach(tests orvan_recordings_tests dev_recordings_library_tests)
    add_dependencies(${tests} orvan-translation-host)
    target_compile_definitions(${tests} PRIVATE ORVAN_TRANSLATION_HOST="$<TARGET_FILE:orvan-translation-host>")
  endforeach()
endif()
