# Raster edit engine: activating the A0 page and drawing it back, beside Leptonica.
zelrast_add_bench(redit_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/redit_bench.cpp
                  LIBS redit PkgConfig::LEPT)
# Edge extraction and the control-point warp, beside Leptonica.
target_sources(redit_bench PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/redit_edge_bench.cpp)
