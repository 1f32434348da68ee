# The resampler converts with libsoxr, through a module loaded on first use.
add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/resampling ${CMAKE_CURRENT_BINARY_DIR}/capture/resampling)
add_dependencies(orvan_recordings_capture orvan_resampling)
target_compile_definitions(orvan_recordings_capture PRIVATE
  ORVAN_RESAMPLING_MODULE="$<TARGET_FILE:orvan_resampling>")
