# The plain, recursive matcher kept with the tests (tests/reference/) as the
# oracle for the module's fast one: the one definition the tests, the
# benchmarks and the fuzzers all link.
add_library(fns_reference STATIC ${PROJECT_SOURCE_DIR}/tests/reference/reference_fns_match.cpp
                                 ${PROJECT_SOURCE_DIR}/tests/reference/reference_execbrc.cpp)
target_include_directories(fns_reference PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_options(fns_reference PRIVATE ${FNS_FUZZ_FLAGS})
fns_plain_counters(fns_reference)
