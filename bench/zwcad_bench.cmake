# Opening large drawings in the stand-in CAD host beside dxflib.
pkg_check_modules(DXFLIB REQUIRED IMPORTED_TARGET dxflib)
zelrast_add_bench(zwcad_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/zwcad_bench.cpp
                  LIBS zwcad PkgConfig::DXFLIB)
