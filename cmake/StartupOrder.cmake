# The app's start touches about fifteen hundred of its functions, spread over the whole of its text, and the
# kernel reads the executable's pages in blocks of 64 KB around each fault: laid out as compiled, most of the
# text becomes resident. An optimised build (Release, or RelWithDebInfo as scripts/run makes) puts each function (and each datum) in a section of its own and links
# the app with cmake/startup-order/orvan.order, the functions a real start runs (scripts/startup-order records
# them), so that they sit together at the front of the text.

set(ORVAN_STARTUP_ORDER_FILE ${CMAKE_SOURCE_DIR}/cmake/startup-order/orvan.order)
set(ORVAN_ORDER_STARTUP OFF)
if(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo)$" AND ORVAN_LINKS_WITH_LLD AND NOT ORVAN_SANITIZE AND NOT ORVAN_BUILD_FUZZ)
  set(ORVAN_ORDER_STARTUP ON)
  add_compile_options(-ffunction-sections -fdata-sections)
endif()

# orvan_startup_order(<executable>): links the app with its functions in the recorded order.
function(orvan_startup_order target)
  if(ORVAN_ORDER_STARTUP AND EXISTS ${ORVAN_STARTUP_ORDER_FILE})
    # Names in the list that the program no longer has are skipped without a word: an old list only lays
    # out less well.
    target_link_options(${target} PRIVATE -Wl,--symbol-ordering-file=${ORVAN_STARTUP_ORDER_FILE}
      -Wl,--no-warn-symbol-ordering)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${ORVAN_STARTUP_ORDER_FILE})
  endif()
endfunction()
