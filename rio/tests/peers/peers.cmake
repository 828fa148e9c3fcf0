# Tests that hold our codecs against peer programs and libraries (libtiff, ImageMagick).
# Peers are test dependencies only: the rio library itself links none of them.
find_package(PkgConfig REQUIRED)
pkg_check_modules(PEER_TIFF REQUIRED IMPORTED_TARGET libtiff-4)
file(GLOB RIO_PEER_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
# The host's imaging library reads our PCX files with a codec of its own.
set(RIO_PEER_HOST "")
if(TARGET zwcad)
    set(RIO_PEER_HOST zwcad)
else()
    list(FILTER RIO_PEER_TEST_SOURCES EXCLUDE REGEX "pcx_host_test")
endif()
zelrast_add_tests(rio_peer_tests SOURCES ${RIO_PEER_TEST_SOURCES}
                  LIBS rio PkgConfig::PEER_TIFF ${RIO_PEER_HOST})
target_include_directories(rio_peer_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/source
                           ${CMAKE_CURRENT_SOURCE_DIR}/tests)
