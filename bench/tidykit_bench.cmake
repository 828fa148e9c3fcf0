# Cleaning library benchmarks: grabbing every object of the A0 drawing and lifting its largest
# object, the text rows, the deskew, each beside its Leptonica peer, and the cleaning driver
# beside the unpaper program (a test package, run as a command).
zelrast_add_bench(tidykit_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tidykit_bench.cpp
                  LIBS tidykit PkgConfig::LEPT)
# The page pipeline and the whole cleaning driver beside Leptonica's size filter (and its
# deskew) on noisy generated pages, A4 to A0.
zelrast_add_bench(clean_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/clean_bench.cpp
                  LIBS tidykit PkgConfig::LEPT)
