# Benchmarks of the raster file library, ours beside libtiff in the same program.
zelrast_add_bench(ccitt_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ccitt_bench.cpp
                  LIBS rio PkgConfig::TIFF)
target_include_directories(ccitt_bench PRIVATE ${CMAKE_SOURCE_DIR}/rio/source)
zelrast_add_bench(tiff_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tiff_bench.cpp
                  LIBS rio PkgConfig::TIFF)
target_include_directories(tiff_bench PRIVATE ${CMAKE_SOURCE_DIR}/rio/source)
