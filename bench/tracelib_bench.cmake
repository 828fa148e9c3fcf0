# Vectoriser benchmarks: object grabbing, distance transform and thinning on the A0 drawing,
# each beside its Leptonica peer.
zelrast_add_bench(tracelib_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tracelib_bench.cpp
                  LIBS tracelib PkgConfig::LEPT)
