/*
 * pagegen_command.h - the command line of the pagegen program, parsed apart from the program
 * so that tests can hold it to its refusals without starting a process per case.
 */
#ifndef ZELRAST_PAGEGEN_COMMAND_H
#define ZELRAST_PAGEGEN_COMMAND_H

#include "pagegen.h"

#include <string>

struct PgCommand {
    PgSpec spec;
    std::string out;   /* the page file */
    std::string truth; /* the truth file */
    bool tiff = true;  /* TIFF, else PBM, by the page file's extension */
};

extern const char pgUsage[];

/* Parses the arguments after the program's name.  False with *error set for an unknown
 * option, a value that is not one, a word or line file that cannot be read, or an output
 * that is missing, doubled or neither TIFF nor PBM. */
bool pgParseCommand(int argc, const char* const* argv, PgCommand* cmd, std::string* error);

/* Makes the page and writes it and its truth; false with *error set. */
bool pgRunCommand(const PgCommand& cmd, std::string* error);

#endif
