# The module: fns_mgr.so (its sources are in module/), loaded by the host
# engine with dlopen.
#
# Its code is compiled once, into the object library fns_module_objects (with
# hidden symbols and position-independent code), which both the shared object
# and fns_core, a static library for the engine and the unit tests, are made
# of. The engine links fns_core for the module's own reading of attribute
# texts (numbers, escapes, types, pattern tails), so that it never needs a
# copy of its own.
# The shared object exports exactly init_mgr and cookie_name_tab, needs only
# the C library (no exceptions or RTTI, linked by the C driver with libgcc
# static), and leaves the two host calls undefined for the host to provide.

set(FNS_MODULE_SOURCES
  module/manager/init_mgr.cpp
  module/entry/build.cpp
  module/entry/match.cpp
  module/entry/magic_check.cpp
  module/entry/magic_syntax.cpp
  module/entry/pattern_check.cpp
  module/entry/number_text.cpp
  module/entry/convert_str.cpp
  module/pattern/fns_match.cpp
  module/pattern/execbrc.cpp
  module/pattern/pattern_form.cpp
  module/pattern/name_filter.cpp
  module/pattern/one_restart_walk.cpp
  module/pattern/spellings.cpp
  module/pattern/group_tree.cpp
  module/pattern/pattern_compiler.cpp
  module/pattern/outcome_trees.cpp
  module/pattern/automaton_walk.cpp
  module/cookie/cookie_name_tab.cpp
  module/cookie/get_entry_cookie.cpp
  module/cookie/cookie_split.cpp
  module/cookie/match_entry_cookie.cpp
)

# The public header for hosts (include/fns_mgr.h), which the module's own
# declarations of its exports and host calls come from.
add_library(fns_mgr_api INTERFACE)
target_include_directories(fns_mgr_api INTERFACE $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>)

set(FNS_MODULE_FLAGS -fno-exceptions -fno-rtti -fno-threadsafe-statics -fvisibility=hidden
                     -fvisibility-inlines-hidden)

add_library(fns_module_objects OBJECT ${FNS_MODULE_SOURCES})
target_include_directories(fns_module_objects PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(fns_module_objects PUBLIC fns_mgr_api)
target_compile_options(fns_module_objects PRIVATE ${FNS_MODULE_FLAGS} ${FNS_EXTRA_MODULE_FLAGS})
set_target_properties(fns_module_objects PROPERTIES POSITION_INDEPENDENT_CODE ON)

add_library(fns_core STATIC $<TARGET_OBJECTS:fns_module_objects>)
target_include_directories(fns_core PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(fns_core PUBLIC fns_mgr_api)

# A coverage build compiles the module's code a second time with plain
# counters, for the test programs that run it on one thread at a time
# (fns_plain_counters in the top CMakeLists.txt); gcovr adds both copies'
# counts up per source line.
if(FNS_COVERAGE)
  add_library(fns_module_objects_plain OBJECT ${FNS_MODULE_SOURCES})
  target_include_directories(fns_module_objects_plain PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(fns_module_objects_plain PUBLIC fns_mgr_api)
  target_compile_options(fns_module_objects_plain PRIVATE ${FNS_MODULE_FLAGS} ${FNS_EXTRA_MODULE_FLAGS}
                         -fprofile-update=single)
  set_target_properties(fns_module_objects_plain PROPERTIES POSITION_INDEPENDENT_CODE ON)
  add_library(fns_core_plain STATIC $<TARGET_OBJECTS:fns_module_objects_plain>)
  target_include_directories(fns_core_plain PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(fns_core_plain PUBLIC fns_mgr_api)
endif()

add_library(fns_mgr MODULE $<TARGET_OBJECTS:fns_module_objects>)
set_target_properties(fns_mgr PROPERTIES
  PREFIX ""
  OUTPUT_NAME fns_mgr
  LINKER_LANGUAGE C
  LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/fns_mgr.map)
target_link_options(fns_mgr PRIVATE
  -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/fns_mgr.map
  -Wl,-Bsymbolic
  -Wl,-z,now
  -Wl,--as-needed
  -static-libgcc)

# Installed paths follow GNUInstallDirs. The module is a plugin, not a
# library to link: it goes to a directory of its own, lib/fns_mgr, which the
# installed program finds from its own place (bin/../lib/fns_mgr).
include(GNUInstallDirs)
set(FNS_INSTALL_MODULEDIR lib/fns_mgr CACHE STRING "Where the module is installed, below the prefix")
install(TARGETS fns_mgr LIBRARY DESTINATION ${FNS_INSTALL_MODULEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/fns_mgr.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# pkg-config for hosts: `pkg-config --cflags fns_mgr` finds the header and
# `pkg-config --variable=module fns_mgr` the module. Written at install time,
# so that --prefix is the prefix it names.
# Everything but the prefix is filled in now; the prefix when installing.
set(FNS_PC_PREFIX "@CMAKE_INSTALL_PREFIX@")
configure_file(${PROJECT_SOURCE_DIR}/cmake/fns_mgr.pc.in ${PROJECT_BINARY_DIR}/fns_mgr.pc.template @ONLY)
# Written straight into the destination, never into the build folder, so
# that installs to two prefixes at once do not trade files.
install(CODE "
  file(READ \"${PROJECT_BINARY_DIR}/fns_mgr.pc.template\" fns_pc)
  string(CONFIGURE \"\${fns_pc}\" fns_pc @ONLY)
  set(fns_pc_file \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/pkgconfig/fns_mgr.pc\")
  message(STATUS \"Installing: \${fns_pc_file}\")
  file(WRITE \"\${fns_pc_file}\" \"\${fns_pc}\")")
