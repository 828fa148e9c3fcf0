/*
 * promptsrc.h - the human-readable prompt sources and their binary prompt files.
 *
 *   parsePromptSource   check a source and its signature table, give the record texts
 *   encodePromptFile    the bytes of a prompt file ("kova.pmt", "kovadlg.pmt")
 *   encodePromptByte    one byte as the prompt file stores it
 *
 * A source holds one numbered text per line ("209 SAVEFORMAT"); '#' lines and blank lines are
 * comments; "\n" in a text is a line feed and "\\" a backslash.  Numbers rise strictly; a
 * number that is left out becomes an empty record, because a record's number is its position.
 * The signature table says what each number is used as, one "N kind [args]" per line:
 *   format ARGS   a printf format whose conversions are ARGS, in order (s string, d integer,
 *                 f real; "-" for none); texts without a format signature hold no '%'
 *   keyword       a word matched upper-cased: no blank, no lower-case letter
 *   command       a command's local name: "C:" then upper-case letters, digits, '_'
 *   key           a configuration key: upper-case letters, digits, '_'
 *   keyprefix     the key that is followed by a pen number; no other key may start with it
 *   name          a host identifier or file name: not empty, no blank, no '%'
 *   optname       the same, or empty where the code then does without
 *   literal       characters the code compares with text as it stands and never formats
 *                 (a marker in stored strings): not empty, and '%' stands for itself
 * Command names and configuration keys must be unique.
 *
 * Build-time code only: the plug-in reads the files with its own loader.
 */
#ifndef ZELRAST_FRAME_PROMPTSRC_H
#define ZELRAST_FRAME_PROMPTSRC_H

#include <string>
#include <vector>

// Checks a source and its signatures.  On success fills records (index = prompt number) and
// returns true; otherwise returns false with error naming the file and line at fault.
bool parsePromptSource(const std::string& source, const std::string& sourceName,
                       const std::string& signatures, const std::string& signatureName,
                       std::vector<std::string>& records, std::string& error);

// The stored form of one text byte: its complement, except 0xE5, which is stored plain.
unsigned char encodePromptByte(unsigned char value);

// The whole file: one '$' header line holding the title, then each record between bars on a
// line of its own.  The records must have passed parsePromptSource.
std::string encodePromptFile(const std::vector<std::string>& records, const std::string& title);

#endif
