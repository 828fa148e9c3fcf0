# The skew harness (synthetic pages of known skew from the page generator, measured by Deskew
# and by Leptonica's pixFindSkew side by side) and the cleaning harness (layered pages cleaned
# beside Leptonica's size filter and the unpaper program).  Peers are test dependencies only:
# tidykit links none.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TIDY_PEER_LEPT REQUIRED IMPORTED_TARGET lept)
file(GLOB TIDYKIT_PEER_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
zelrast_add_tests(tidykit_peer_tests
                  SOURCES ${TIDYKIT_PEER_TEST_SOURCES}
                  LIBS tidykit zel_pagegen PkgConfig::TIDY_PEER_LEPT)
# Its angle constants share names with the other sheet tests'; compiled alone.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/deskew_sheets_test.cpp
                            PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
target_include_directories(tidykit_peer_tests PRIVATE ${CMAKE_SOURCE_DIR}/bench
                           ${CMAKE_CURRENT_LIST_DIR}/.. ${CMAKE_SOURCE_DIR}/pixmill/tests)
# The harness' own sheets draw with the page generator's painting helpers.
target_include_directories(tidykit_peer_tests PRIVATE ${CMAKE_SOURCE_DIR}/tools/pagegen/source)
