# The importer's tests make their small media files with FFmpeg's encoders.
if(ORVAN_BUILD_TESTS AND TARGET dev_recordings_live_tests)
  target_link_libraries(dev_recordings_live_tests PRIVATE orvan_test_support_os)
endif()
