# zelrast_add_tests(NAME SOURCES ... LIBS ...)
# One GoogleTest program per library.  By default each test case becomes a CTest test of its
# own; with ZELRAST_TEST_SHARDS=N each program runs as N CTest tests, each one process over a
# share of the cases (GoogleTest's sharding), which spares the start-up of one process per case
# where that start-up is costly (the sanitizer build).
set(ZELRAST_TEST_SHARDS 0 CACHE STRING "0: one CTest test per case; N: each program in N shards")
function(zelrast_add_tests name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
    target_precompile_headers(${name} PRIVATE <gtest/gtest.h>)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/platform/testsupport/include)
    set(data "ZELRAST_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
    if(ZELRAST_TEST_SHARDS GREATER 0)
        math(EXPR last "${ZELRAST_TEST_SHARDS} - 1")
        foreach(i RANGE ${last})
            add_test(NAME ${name}.shard${i} COMMAND ${name}
                     WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
            set_tests_properties(${name}.shard${i} PROPERTIES ENVIRONMENT
                "${data};GTEST_TOTAL_SHARDS=${ZELRAST_TEST_SHARDS};GTEST_SHARD_INDEX=${i}")
        endforeach()
    else()
        gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                             WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                             PROPERTIES ENVIRONMENT "${data}")
    endif()
endfunction()
