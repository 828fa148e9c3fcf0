# zelrast_add_tests(NAME SOURCES ... LIBS ...)
# One GoogleTest program per library; each test case becomes a CTest test.
function(zelrast_add_tests name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                         WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                         PROPERTIES ENVIRONMENT "ZELRAST_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
endfunction()
