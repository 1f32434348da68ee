# The resampler converts with libsoxr, through a module loaded on first use.
add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/resampling ${CMAKE_CURRENT_BINARY_DIR}/capture/resampling)
add_dependencies(orvan_recordings_capture orvan_resampling)
target_compile_definitions(orvan_recordings_capture PRIVATE
  ORVAN_RESAMPLING_MODULE="$<TARGET_FILE:orvan_resampling>")
# The live meeting host: a capture streamed live to the local backend, which the tests stop or kill.
if(ORVAN_BUILD_TESTS AND TARGET orvan_recordings_tests)
  add_executable(orvan-live-host ${CMAKE_CURRENT_LIST_DIR}/testdata/live_host.cpp)
  target_link_libraries(orvan-live-host PRIVATE orvan_recordings_capture)
  target_include_directories(orvan-live-host PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(orvan-live-host PRIVATE ${ORVAN_WARNINGS})
  foreach(tests orvan_recordings_tests dev_recordings_capture_tests)
    add_dependencies(${tests} orvan-live-host)
    target_compile_definitions(${tests} PRIVATE ORVAN_LIVE_HOST="$<TARGET_FILE:orvan-live-host>")
  endforeach()
endif()
# The import tests make their media files with FFmpeg's encoders.
if(ORVAN_BUILD_TESTS AND TARGET dev_recordings_capture_tests)
  target_link_libraries(dev_recordings_capture_tests PRIVATE orvan_test_support_os)
endif()
