/*
 * vqdump - the dump tool: converts one PBM page and writes every output record, one a line,
 * as the code followed by the record's values in pixels (value / 1024; positions are pixel
 * indices, add 0.5 for continuous coordinates).  Test equipment only.
 *
 *   vqdump [-m] [-p PARAMS] INPUT.pbm [OUTPUT.txt]
 *
 * -m converts in MAP mode (as "map 1" in the parameters does): lines and point lists, a point
 * list written as 5, its width, its count and its vertices.
 * The conversion's result goes to standard error; the exit status is 0 when it converted
 * (result 0 or 20), 1 when it failed, 2 on a usage or file error.
 */
#include "vqconvert.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    VqParams params;
    std::string error;
    int i = 1;
    bool map = i < argc && !strcmp(argv[i], "-m");
    i += map;
    if (i + 1 < argc && !strcmp(argv[i], "-p")) {
        if (!vqReadParams(argv[i + 1], &params, &error)) {
            fprintf(stderr, "vqdump: %s\n", error.c_str());
            return 2;
        }
        i += 2;
    }
    if (i >= argc || argc - i > 2) {
        fprintf(stderr, "usage: vqdump [-m] [-p PARAMS] INPUT.pbm [OUTPUT.txt]\n");
        return 2;
    }
    if (map) params.map = 1;
    PackedPage page;
    if (!vqReadPbm(argv[i], &page, &error)) {
        fprintf(stderr, "vqdump: %s\n", error.c_str());
        return 2;
    }
    FILE* out = argc - i == 2 ? fopen(argv[i + 1], "w") : stdout;
    if (!out) {
        fprintf(stderr, "vqdump: cannot create %s\n", argv[i + 1]);
        return 2;
    }
    std::vector<VqRecord> records;
    int result = vqConvert(page, params, &records);
    for (const VqRecord& r : records)
        fprintf(out, "%s\n", vqFormatRecord(r).c_str());
    bool written = !ferror(out);
    if (out != stdout) written = fclose(out) == 0 && written;
    fprintf(stderr, "vqdump: result %d, %zu records\n", result, records.size());
    if (!written) return 2;
    return result == 0 || result == 20 ? 0 : 1;
}
