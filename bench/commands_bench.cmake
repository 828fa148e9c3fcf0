# Colour counting and colour planes of a colour scan beside Leptonica's.
zelrast_add_bench(commands_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/commands_bench.cpp
                  LIBS commands bridge interact frame PkgConfig::LEPT)
