# The resampler converts with libsoxr.
pkg_check_modules(SOXR REQUIRED IMPORTED_TARGET soxr)
target_link_libraries(orvan_recordings_capture PUBLIC PkgConfig::SOXR)
