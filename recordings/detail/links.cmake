# The recording page, its actions and the preview are Qt views over the design system, beside their models;
# the page shows the screens' transcript and the dialogs' offline card.
if(TARGET orvan_recordings_detail)
  target_link_libraries(orvan_recordings_detail PUBLIC orvan_ui orvan_recordings_screens orvan_recordings_dialogs orvan_markdown_views)
  set_target_properties(orvan_recordings_detail PROPERTIES AUTOMOC ON)
endif()
# The view tests run offscreen; the models' tests read the service through fakes.
foreach(program dev_recordings_detail_tests orvan_recordings_tests)
  if(TARGET ${program})
    target_link_libraries(${program} PRIVATE orvan_windows_qt_testing Qt6::Test orvan_test_support_os)
  endif()
endforeach()
if(TARGET orvan_recordings_tests)
  orvan_test_environment(recordings "QT_QPA_PLATFORM=offscreen")
endif()
