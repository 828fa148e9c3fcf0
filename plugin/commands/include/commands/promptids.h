/*
 * promptids.h - the main prompts that the edit command bodies and colour images name.
 *
 * One row per prompt: X(constant, number, use), with use in the words of the signature
 * table beside the prompt source (kova.sig): "" a plain text, "name" a host identifier,
 * "format ARGS" a printf format taking ARGS.  A test checks every row against the shipped
 * source.
 */
#ifndef ZELRAST_COMMANDS_PROMPTIDS_H
#define ZELRAST_COMMANDS_PROMPTIDS_H

#define COMMANDS_MAIN_PROMPTS(X)                                                                   \
    X(kPromptNoMemory, 1, "")                                                                      \
    X(kPromptErrorPrefix, 884, "")      /* before a failure's detail */                            \
    X(kPromptReducingColours, 1094, "") /* printed, and the label of the reduction's meter */

#define COMMANDS_PROMPT_ENUMERATOR(constant, number, use) constant = number,
enum CommandsPrompt : int { COMMANDS_MAIN_PROMPTS(COMMANDS_PROMPT_ENUMERATOR) };
#undef COMMANDS_PROMPT_ENUMERATOR

#endif
