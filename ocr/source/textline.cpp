/*
 * textline.cpp - the line reader of the dictionary, cost, parameter and reference files.
 *
 *   ocrReadLine
 */
#include "textline.h"

#include <cstring>

int ocrReadLine(FILE* f, char* line, int size) {
    if (!std::fgets(line, size, f)) return 0;
    size_t n = std::strlen(line);
    if (n > 0 && line[n - 1] == '\n') {
        line[--n] = 0;
    } else {
        int c;
        while ((c = std::getc(f)) != EOF && c != '\n') {
        }
    }
    if (n > 0 && line[n - 1] == '\r') line[--n] = 0;
    return 1;
}
