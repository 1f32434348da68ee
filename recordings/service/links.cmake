# The recordings service client sends through the service core's transports.
target_link_libraries(orvan_recordings_service PUBLIC orvan_core_service)
