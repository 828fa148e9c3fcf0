# Cleaning library benchmarks: grabbing every object of the A0 drawing and lifting its largest
# object, the text rows, the deskew, each beside its Leptonica peer, and the cleaning driver
# beside the unpaper program (a test package, run as a command).
zelrast_add_bench(tidykit_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tidykit_bench.cpp
                  LIBS tidykit PkgConfig::LEPT)
