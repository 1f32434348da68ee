# The crash writer: a program the store's tests kill with SIGKILL in the middle of writing.
if(ORVAN_BUILD_TESTS AND TARGET orvan_recordings_tests)
  add_executable(orvan-recording-crash-writer ${CMAKE_CURRENT_LIST_DIR}/testdata/crash_writer.cpp)
  target_link_libraries(orvan-recording-crash-writer PRIVATE orvan_recordings_store)
  target_include_directories(orvan-recording-crash-writer PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(orvan-recording-crash-writer PRIVATE ${ORVAN_WARNINGS})
  add_dependencies(orvan_recordings_tests orvan-recording-crash-writer)
  target_compile_definitions(orvan_recordings_tests PRIVATE
    ORVAN_CRASH_WRITER="$<TARGET_FILE:orvan-recording-crash-writer>")
endif()
# The video extraction tests make their small videos with FFmpeg's encoders.
if(ORVAN_BUILD_TESTS AND TARGET orvan_recordings_tests)
  target_link_libraries(orvan_recordings_tests PRIVATE orvan_test_support_os)
endif()
