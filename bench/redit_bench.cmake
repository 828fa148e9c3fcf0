# Raster edit engine: activating the A0 page and drawing it back, beside Leptonica.
zelrast_add_bench(redit_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/redit_bench.cpp
                  LIBS redit PkgConfig::LEPT)
