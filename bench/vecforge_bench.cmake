# Conversion benchmarks: the whole CAD conversion beside potrace's tracing on the generated
# mechanical sheet and on the A0 drawing.  libpotrace-dev has no pkg-config file.
find_path(POTRACE_INCLUDE_DIR potracelib.h REQUIRED)
find_library(POTRACE_LIBRARY potrace REQUIRED)
zelrast_add_bench(vecforge_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/vecforge_bench.cpp
                  LIBS zel_vecconvert ${POTRACE_LIBRARY} PkgConfig::LEPT)
target_include_directories(vecforge_bench PRIVATE ${POTRACE_INCLUDE_DIR})
