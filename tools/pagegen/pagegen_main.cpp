/*
 * pagegen_main.cpp - the command line over the page generator: one page and its truth file.
 *
 *   pagegen [options] OUT.tif|OUT.pbm
 *
 * Exit status 0 when both files are written, 1 when the page or a file fails, 2 for a bad
 * command line.  The same arguments write the same bytes on every run.
 */
#include "pagegen_command.h"

#include <cstdio>

int main(int argc, char** argv) {
    PgCommand cmd;
    std::string error;
    if (!pgParseCommand(argc - 1, argv + 1, &cmd, &error)) {
        fprintf(stderr, "pagegen: %s\n%s", error.c_str(), pgUsage);
        return 2;
    }
    if (!pgRunCommand(cmd, &error)) {
        fprintf(stderr, "pagegen: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
