# Colour counting and colour planes of a colour scan beside Leptonica's.
zelrast_add_bench(commands_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/commands_bench.cpp
                  LIBS commands bridge interact frame PkgConfig::LEPT)
# Reducing a colour scan to 16 colours beside ImageMagick's quantiser.
pkg_check_modules(BENCH_MAGICKXX REQUIRED IMPORTED_TARGET Magick++)
zelrast_add_bench(colorreduce_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/colorreduce_bench.cpp
                  LIBS commands bridge interact frame PkgConfig::BENCH_MAGICKXX)
