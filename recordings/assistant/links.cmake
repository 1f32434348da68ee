# The crash host: a program the session's tests kill with SIGKILL between a message's request and its answer.
if(ORVAN_BUILD_TESTS AND TARGET orvan_recordings_tests)
  add_executable(orvan-assistant-crash-host ${CMAKE_CURRENT_LIST_DIR}/testdata/assistant_crash_host.cpp)
  target_link_libraries(orvan-assistant-crash-host PRIVATE orvan_recordings_assistant)
  target_include_directories(orvan-assistant-crash-host PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(orvan-assistant-crash-host PRIVATE ${ORVAN_WARNINGS})
  add_dependencies(orvan_recordings_tests orvan-assistant-crash-host)
  target_compile_definitions(orvan_recordings_tests PRIVATE
    ORVAN_ASSISTANT_CRASH_HOST="$<TARGET_FILE:orvan-assistant-crash-host>")
  if(TARGET dev_recordings_assistant_tests)
    add_dependencies(dev_recordings_assistant_tests orvan-assistant-crash-host)
    target_compile_definitions(dev_recordings_assistant_tests PRIVATE
      ORVAN_ASSISTANT_CRASH_HOST="$<TARGET_FILE:orvan-assistant-crash-host>")
  endif()
endif()
