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

# The loader reads the whole relocation table of the executable at every start and it stays resident: for the
# app about 37,000 entries of 24 bytes (900 KB), most of them relative ones (pointers into its own tables). An
# optimised build packs those as bitmaps (DT_RELR, about 5 KB; glibc 2.36 and later), when the lld matching the
# compiler can (lld 15 and later; the `ld.lld` on the path may be older): the entries against other libraries'
# symbols (vtables of Qt classes, about 530 KB) stay. The program then names the glibc ABI it needs, so an
# older glibc refuses it instead of starting it unrelocated.
set(ORVAN_PACKED_RELOCATIONS_LINKER "")
if(ORVAN_ORDER_STARTUP AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  string(REGEX MATCH "^[0-9]+" ORVAN_CLANG_MAJOR "${CMAKE_CXX_COMPILER_VERSION}")
  find_program(ORVAN_MATCHING_LLD NAMES ld.lld-${ORVAN_CLANG_MAJOR} ld.lld)
  if(ORVAN_MATCHING_LLD)
    execute_process(COMMAND ${ORVAN_MATCHING_LLD} --version OUTPUT_VARIABLE ORVAN_LLD_VERSION ERROR_QUIET)
    if(ORVAN_LLD_VERSION MATCHES "LLD ([0-9]+)" AND CMAKE_MATCH_1 GREATER_EQUAL 15)
      set(ORVAN_PACKED_RELOCATIONS_LINKER ${ORVAN_MATCHING_LLD})
    endif()
  endif()
endif()

# The loader binds every symbol a library refers to by walking the process's libraries in the order the
# program names them (its DT_NEEDED list, then theirs, breadth first) until one defines it. The linker writes
# that list in the order the libraries come on its command line, which puts the C and C++ runtimes last: every
# call of a library into libc or libstdc++, and each of libcrypto's references to its own exported symbols,
# first passed the twenty libraries before them (fontconfig, cmark-gfm, the X11 extensions, GLib, ICU, ...),
# about a fifth of the instructions the loader runs before `main` (callgrind). The libraries most symbols
# are bound to are named first instead, in the order they already had among themselves, so that every
# symbol binds to the same library as before (LD_DEBUG=bindings lists the same bindings either way); the
# linker still records only those the program calls into.

# orvan_startup_order(<executable>): links the app with its functions in the recorded order (and its relative
# relocations packed, as above), naming the libraries most symbols bind to first.
function(orvan_startup_order target)
  # lld records a needed library where it first meets it, whatever comes after; the GNU linker would drop a
  # library named before the objects that call into it.
  if(ORVAN_LINKS_WITH_LLD)
    set(first "")
    foreach(lib Qt6::Widgets Qt6::Svg Qt6::Gui Qt6::DBus Qt6::Core OpenSSL::Crypto)
      if(TARGET ${lib})
        list(APPEND first $<TARGET_LINKER_FILE:${lib}>)
      endif()
    endforeach()
    target_link_options(${target} PRIVATE ${first} -lstdc++ -lm -lgcc_s -lc)
  endif()
  if(ORVAN_PACKED_RELOCATIONS_LINKER)
    target_link_options(${target} PRIVATE --ld-path=${ORVAN_PACKED_RELOCATIONS_LINKER} -Wl,-z,pack-relative-relocs)
  endif()
  if(ORVAN_ORDER_STARTUP AND EXISTS ${ORVAN_STARTUP_ORDER_FILE})
    # Names in the list that the program no longer has are skipped without a word: an old list only lays
    # out less well.
    target_link_options(${target} PRIVATE -Wl,--symbol-ordering-file=${ORVAN_STARTUP_ORDER_FILE}
      -Wl,--no-warn-symbol-ordering)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${ORVAN_STARTUP_ORDER_FILE})
  endif()
endfunction()
