# Tests that hold the object grabber against Leptonica's connected components, on seeded random
# pages and on the benchmarks' A0 drawing (from the page generator's library, which both builds
# make).  Peers are test dependencies only: tracelib links none.
find_package(PkgConfig REQUIRED)
pkg_check_modules(PEER_LEPT REQUIRED IMPORTED_TARGET lept)
file(GLOB TRACELIB_PEER_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
zelrast_add_tests(tracelib_peer_tests
                  SOURCES ${TRACELIB_PEER_TEST_SOURCES}
                  LIBS tracelib zel_pagegen PkgConfig::PEER_LEPT)
target_include_directories(tracelib_peer_tests PRIVATE ${CMAKE_SOURCE_DIR}/bench
                           ${CMAKE_CURRENT_LIST_DIR}/.. ${CMAKE_SOURCE_DIR}/pixmill/tests)
