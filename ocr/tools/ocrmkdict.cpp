/*
 * ocrmkdict.cpp - the word-list maker: the ASCII words of a word list (Debian's wamerican),
 * each also in capitals, the project's drawing vocabulary with its class words, and the cost
 * file of the word correction.
 *
 *   ocrmkdict WORDS GENERAL-OUT DRAWING-OUT COSTS-OUT
 */
#include "ocrdata.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: ocrmkdict WORDS GENERAL-OUT DRAWING-OUT COSTS-OUT\n");
        return 2;
    }
    std::string error;
    if (!odWriteWordLists(argv[1], argv[2], argv[3], nullptr, nullptr, &error) ||
        !odWriteCostFile(argv[4], &error)) {
        std::fprintf(stderr, "ocrmkdict: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
