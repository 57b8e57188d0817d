# The module: fns_mgr.so (its sources are in module/), loaded by the host
# engine with dlopen.
#
# Its code is compiled once into fns_core, a static library of hidden symbols
# that the unit tests also link, and then wrapped into the shared object.
# The shared object exports exactly init_mgr and cookie_name_tab, needs only
# the C library (no exceptions or RTTI, linked by the C driver with libgcc
# static), and leaves the two host calls undefined for the host to provide.

set(FNS_MODULE_SOURCES
  module/manager/init_mgr.cpp
  module/entry/build.cpp
  module/entry/match.cpp
  module/entry/magic_check.cpp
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

add_library(fns_core STATIC ${FNS_MODULE_SOURCES})
target_include_directories(fns_core PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(fns_core PUBLIC fns_mgr_api)
target_compile_options(fns_core PRIVATE ${FNS_MODULE_FLAGS})
set_target_properties(fns_core PROPERTIES POSITION_INDEPENDENT_CODE ON)
# Linked only into test programs that call it from one thread at a time; the
# engine and the classifier load fns_mgr.so.
fns_plain_counters(fns_core)

add_library(fns_mgr MODULE ${FNS_MODULE_SOURCES})
target_include_directories(fns_mgr PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(fns_mgr PRIVATE fns_mgr_api)
target_compile_options(fns_mgr PRIVATE ${FNS_MODULE_FLAGS})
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

install(TARGETS fns_mgr LIBRARY DESTINATION lib/fns_mgr)
install(FILES ${PROJECT_SOURCE_DIR}/include/fns_mgr.h DESTINATION include)
