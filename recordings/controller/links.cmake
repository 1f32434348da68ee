# The controller addresses the build's backend and the account backend's chats.
target_link_libraries(orvan_recordings_controller PUBLIC orvan_launcher_foundation orvan_core_service)
