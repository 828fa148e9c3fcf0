# Picture core and drawing benchmarks, each beside its Leptonica peer (libtiff for reading a
# G4 file into a picture).
zelrast_add_bench(pixmill_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/pixmill_bench.cpp
                  LIBS pixmill PkgConfig::LEPT PkgConfig::TIFF)
# The bound of the boolean operations uses the picture core's own tile word routine.
target_include_directories(pixmill_bench PRIVATE ${PROJECT_SOURCE_DIR}/pixmill/source)
zelrast_add_bench(draw_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/draw_bench.cpp
                  LIBS pixmill PkgConfig::LEPT)
zelrast_add_bench(xform_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/xform_bench.cpp
                  LIBS pixmill PkgConfig::LEPT)
zelrast_add_bench(select_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/select_bench.cpp
                  LIBS pixmill PkgConfig::LEPT)
