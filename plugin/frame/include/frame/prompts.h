/*
 * prompts.h - the two numbered prompt tables of the plug-in.
 *
 * Every user-visible text (messages, command local names, keywords, host variable names,
 * configuration keys) is text N of the main table ("kova.pmt") or of the dialog table
 * ("kovadlg.pmt"); code refers to texts only by number.  The tables are loaded once at
 * start-up and live until the process ends.
 *
 * File format, byte by byte: each text byte b is stored as 255 - b, except 0xE5, which is
 * stored as itself.  The file is read as Windows reads a text-mode file: the stored pair
 * 0x0D 0x0A reads as 0x0A and a stored 0x1A ends the file (the reason 0xE5, whose
 * complement is 0x1A, is stored plain).  Decoded, the file starts with '$' header lines,
 * then holds records between '|' characters; whatever lies between one record's closing '|'
 * and the next opening '|' is ignored.  Record i is text i: at most 1024 bytes of the ANSI
 * code page, line feeds included.  Under a multi-byte code page a lead byte takes the next
 * byte unexamined, so a trail byte equal to '|' does not end the record.
 */
#ifndef ZELRAST_FRAME_PROMPTS_H
#define ZELRAST_FRAME_PROMPTS_H

#include <cstdint>
#include <cstdio>

struct PromptTable {
    int32_t count;
    wchar_t** items; // count + 1 entries, the last null; an entry is null when its text could
                     // not be converted
};

// Reads a table from a prompt file opened for reading.  A new table, or null when the file
// does not start with '$' or memory ran out.  A record over 1024 bytes prints
// "Prompt error, prompt too many characters\n" on standard output and ends the table before
// it.  The caller closes the file.
[[nodiscard]] PromptTable* LoadPromptTable(FILE* source);

// Frees every text, the item array and the record.  Safe on null.
void FreePromptTable(PromptTable* table);
// In place: every backslash followed by 'n' becomes a line feed and a blank (the length is
// kept).  Answers the text; null stays null.
wchar_t* ConvertNewlineEscapes(wchar_t* text);

// Text `index` of the table; never null: "Prompt Table non-existent!" for a null table and
// "Prompt out of range of table!" for an index outside 0..count-1.  The text belongs to the
// table.  (A text whose conversion failed is answered as an empty text.)
const wchar_t* GetPromptText(const PromptTable* table, int index);
const wchar_t* GetPrompt(int index);
const wchar_t* GetDlgPrompt(int index);

// 1 when the active ANSI code page has single-byte characters only, else whether the byte
// (low eight bits) is a lead byte of it.
int IsSbcsOrLeadByte(int byte);

#endif
