# The controller opens stores with keys from the app's keychain, names its items as the account does, and
# addresses the build's backend and the account backend's chats.
target_link_libraries(orvan_recordings_controller PUBLIC orvan_account orvan_launcher_foundation orvan_core_service)
# The import tests make their small media files with FFmpeg's encoders.
if(ORVAN_BUILD_TESTS AND TARGET dev_recordings_controller_tests)
  target_link_libraries(dev_recordings_controller_tests PRIVATE orvan_test_support_os)
endif()
