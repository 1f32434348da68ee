# The recording screens are Qt views over the controller: the main window's router, scene and key texts, the
# design system with the woven art, and the status texts.
target_link_libraries(orvan_recordings_screens PUBLIC orvan_windows_scene orvan_windows_views orvan_chat_answers orvan_ui orvan_core)
set_target_properties(orvan_recordings_screens PROPERTIES AUTOMOC ON)
# Their tests run on Qt's offscreen platform with the shared Qt test environment.
foreach(tests orvan_recordings_tests dev_recordings_screens_tests)
  if(TARGET ${tests})
    # The settings pane's reads go through the account's authorized backend against the local backend.
    target_link_libraries(${tests} PRIVATE orvan_windows_qt_testing orvan_account Qt6::Test)
  endif()
endforeach()
if(TARGET orvan_recordings_tests)
  orvan_test_environment(recordings "QT_QPA_PLATFORM=offscreen")
endif()

# Programs that render the recording screens into PNG files (scripts/snapshots).
orvan_snapshot_programs(recordings LIBS orvan_recordings orvan_ui SEES tests/support/recordings/OfflineController.h tests/support/recordings/DetailWorld.h)
