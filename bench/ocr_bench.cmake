# Text recognition: word correction over Debian's American English word list, beside a plain
# edit-distance scan of the same list; the character classifier's matching, beside a plain
# floating-point correlation of the same patterns.
zelrast_add_bench(ocr_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ocr_bench.cpp LIBS ocr)
# The recognition engine's cutting of characters beside Leptonica's connected components.
zelrast_add_bench(ocrtext_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ocrtext_bench.cpp
                  LIBS ocr PkgConfig::LEPT)
