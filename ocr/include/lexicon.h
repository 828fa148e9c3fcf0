/*
 * lexicon.h - word lists and weighted word correction of the text recognition.
 *
 * The recognition engine hands every assembled word to lexCorrectWord, which answers the
 * nearest dictionary word under a weighted edit distance and a similarity of 0 to 100.  Two
 * kinds of list hold the dictionary: the main lists, where the words of every main dictionary
 * file are pooled by length and kept sorted for binary search, and named lists (in practice
 * the training dictionary), kept in file order and grown by lexAddWord.
 *
 * Words are 8-bit texts.  Inside a dictionary word three byte codes stand for classes of
 * characters; files write them as the escapes "\a" (a letter), "\d" (a digit) and "\c" (any
 * character).  Costs are 0 to 100 and come from a cost file whose lines give similarities
 * (cost = 100 - similarity).  Codes 128 to 255 carry the default costs; the cost file cannot
 * change them.  Words of 80 or more characters have no place in any list: they are skipped
 * when read, refused when added, and a recognised word is cut to 79 characters.
 *
 * All state is process-wide and single-threaded; memory comes from the process heap of the
 * heap layer, so out-of-memory paths can be injected.
 */
#ifndef ZELRAST_OCR_LEXICON_H
#define ZELRAST_OCR_LEXICON_H

#include <cstdio>

/* Class codes of dictionary words. */
enum LexClassCode : unsigned char {
    LEX_CLASS_LETTER = 1, /* "\a": A to Z or a to z */
    LEX_CLASS_ANY = 3,    /* "\c": any character */
    LEX_CLASS_DIGIT = 4,  /* "\d": 0 to 9 */
};

enum {
    LEX_MAX_WORD = 79,  /* longest word a list holds and the correction looks at */
    LEX_WORD_BYTES = 80 /* buffer that holds any word the lexicon answers */
};

/* Results of lexReadWordList. */
enum LexReadResult {
    LEX_READ_OK = 0,
    LEX_READ_NOTHING = 1,  /* neither a list name nor a file */
    LEX_READ_NO_MEMORY = 2 /* words read before the failure stay */
};

/* The distance lexEditDistance answers when a word can no longer fall below its threshold. */
constexpr double LEX_NO_DISTANCE = 32767.0;

/* Resets the cost tables to their defaults, applies the lines of the cost file when one is
 * given (null: defaults only) and derives the class columns.  Lines that do not fit the
 * syntax are ignored. */
void lexReadCostFile(FILE* costFile);

/* Reads a dictionary file.  Without a name (null or empty) its words join the main lists;
 * with a name they are appended to that named list, which is created when missing (with a
 * name and no file the list is only created).  LexReadResult. */
int lexReadWordList(FILE* file, const char* listName);

/* Null, empty or "*": empties the main lists; "*" also frees every named list.  Any other
 * name frees that named list only. */
void lexFreeWordLists(const char* listName);

/* Writes one word a line, class codes as their escapes: every main list from length 0 up in
 * sorted order (no name), or the named list in its order (a name without a list writes
 * nothing).  numOfWords (may be null) receives the number of words written.  1 written, or no
 * file given; 0 when a write failed. */
int lexWriteWordList(FILE* file, const char* listName, int* numOfWords);

/* Adds a word to a named list unless the list already holds it.  One trailing '.', ',' or '-'
 * is removed from the caller's buffer first; an empty word adds nothing.  1 done; 0 when the
 * name is null or empty, the word is too long or memory runs out. */
int lexAddWord(char* word, const char* listName);

/* The dictionary word nearest to a recognised word, written to best (LEX_WORD_BYTES), and its
 * similarity 0 to 100.  best is the recognised word (cut to LEX_MAX_WORD) when no dictionary
 * word was found. */
int lexCorrectWord(const char* word, char* best);

/* Weighted edit distance of a recognised word against a dictionary word (each cut to
 * LEX_MAX_WORD characters), or LEX_NO_DISTANCE as soon as it cannot fall below threshold.
 * corrected (LEX_WORD_BYTES, may be null) receives the dictionary word with its classes
 * resolved by the recognised characters; empty when the distance was abandoned. */
double lexEditDistance(const char* recognised, const char* dictWord, char* corrected,
                       double threshold);

#endif
