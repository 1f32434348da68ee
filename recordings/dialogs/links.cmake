# The recording dialogs are Qt views over the design system, beside their models.
if(TARGET orvan_recordings_dialogs)
  target_link_libraries(orvan_recordings_dialogs PUBLIC orvan_ui)
  set_target_properties(orvan_recordings_dialogs PROPERTIES AUTOMOC ON)
endif()
# The view tests run offscreen; they make the QApplication when no test environment made one.
foreach(program dev_recordings_dialogs_tests orvan_recordings_tests)
  if(TARGET ${program})
    target_link_libraries(${program} PRIVATE Qt6::Test)
  endif()
endforeach()
# The import examination reads media files the tests make.
if(TARGET dev_recordings_dialogs_tests)
  target_link_libraries(dev_recordings_dialogs_tests PRIVATE orvan_test_support_os)
endif()
if(TARGET orvan_recordings_tests)
  orvan_test_environment(recordings "QT_QPA_PLATFORM=offscreen")
endif()
# A program that renders the dialogs into PNG files (scripts/snapshots); its folder is its own.
if(TARGET orvan_recordings_dialogs)
  add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/snapshots ${CMAKE_CURRENT_BINARY_DIR}/dialogs-snapshots)
endif()
