# The resampler converts with libsoxr, through a module loaded on first use.
add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/resampling ${CMAKE_CURRENT_BINARY_DIR}/capture/resampling)
add_dependencies(orvan_recordings_capture orvan_resampling)
target_compile_definitions(orvan_recordings_capture PRIVATE
  ORVAN_RESAMPLING_MODULE="$<TARGET_FILE:orvan_resampling>")
# The host programs the tests start, stop or kill: the live meeting host (a capture streamed live to the local
# backend) and the upload host (a capture handed to the upload queue). The tests find each through `define`.
function(orvan_capture_host name source define)
  if(ORVAN_BUILD_TESTS AND TARGET orvan_recordings_tests)
    add_executable(${name} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/testdata/${source})
    target_link_libraries(${name} PRIVATE orvan_recordings_capture)
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
    target_compile_options(${name} PRIVATE ${ORVAN_WARNINGS})
    foreach(tests orvan_recordings_tests dev_recordings_capture_tests)
      add_dependencies(${tests} ${name})
      target_compile_definitions(${tests} PRIVATE ${define}="$<TARGET_FILE:${name}>")
    endforeach()
  endif()
endfunction()
orvan_capture_host(orvan-live-host live_host.cpp ORVAN_LIVE_HOST)
orvan_capture_host(orvan-upload-host upload_host.cpp ORVAN_UPLOAD_HOST)
# The import tests make their media files with FFmpeg's encoders.
if(ORVAN_BUILD_TESTS AND TARGET dev_recordings_capture_tests)
  target_link_libraries(dev_recordings_capture_tests PRIVATE orvan_test_support_os)
endif()
