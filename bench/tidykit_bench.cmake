# Cleaning library benchmarks: grabbing every object of the A0 drawing and lifting its largest
# object, each beside its Leptonica peer.
zelrast_add_bench(tidykit_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tidykit_bench.cpp
                  LIBS tidykit PkgConfig::LEPT)
