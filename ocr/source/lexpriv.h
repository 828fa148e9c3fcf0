/*
 * lexpriv.h - the lexicon's state record and the helpers its three files share.
 *
 * Cost tables are indexed by unsigned character codes 0 to 255 (the cost file reaches 0 to
 * 127 only).  A main-list slot packs the words of one length L as L + 1 bytes each (the word
 * and a zero byte), sorted in byte order after every load.
 */
#ifndef ZELRAST_OCR_LEXPRIV_H
#define ZELRAST_OCR_LEXPRIV_H

#include "lexicon.h"

#include <cstdint>

enum {
    LEX_CODES = 256,
    LEX_FILE_CODES = 128, /* codes a cost file can name */
    LEX_SLOTS = LEX_MAX_WORD + 1,
    LEX_LINE_BYTES = 512, /* cost file lines and dictionary tokens: 511 characters */
    LEX_ENTRY_HAS_CLASS = 1
};

struct LexCosts {
    int8_t S[LEX_CODES][LEX_CODES]; /* S[recognised][dictionary] */
    int8_t D[LEX_CODES];            /* a recognised character the dictionary word lacks */
    int8_t I[LEX_CODES];            /* a dictionary character the recognised word lacks */
    unsigned char nearestLetter[LEX_CODES];
    unsigned char nearestDigit[LEX_CODES];
};

struct LexSlot {
    uint32_t bytes;
    char* words;
};

/* A word of a named list; its text follows the record in the same block. */
struct WordEntry {
    char* text;
    WordEntry* next;
    WordEntry* previous;
    uint16_t length;
    uint16_t flags; /* LEX_ENTRY_HAS_CLASS */
};

struct WordList {
    char* name;
    WordEntry* head;
    WordEntry* tail;
    WordList* next;
};

/* Every mutable global of the lexicon. */
struct LexState {
    LexCosts costs;
    LexSlot slots[LEX_SLOTS];
    WordList* lists; /* the most recently created first */
};

extern LexState lexState;

inline bool lexIsLetter(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
inline bool lexIsDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}
inline bool lexIsClassCode(unsigned char c) {
    return c == LEX_CLASS_LETTER || c == LEX_CLASS_ANY || c == LEX_CLASS_DIGIT;
}
inline bool lexIsPunctuation(char c) {
    return c == '.' || c == ',' || c == '-';
}

/* 1 when a recognised character fits a dictionary character: equal, or a member of its
 * class. */
inline bool lexCharFits(unsigned char recognised, unsigned char dict) {
    if (dict == recognised) return true;
    switch (dict) {
    case LEX_CLASS_LETTER:
        return lexIsLetter(recognised);
    case LEX_CLASS_DIGIT:
        return lexIsDigit(recognised);
    case LEX_CLASS_ANY:
        return true;
    default:
        return false;
    }
}

/* Copies src (length n) to dst with "\a", "\d" and "\c" turned into class codes; answers the
 * new length.  dst holds n + 1 bytes; it may be src. */
int lexConvertEscapes(const char* src, int n, char* dst);

/* lexCorrectWord for the word check: of equally near words of the main lists the one more
 * of them hold wins (a drawing word over a general word: "BETAIL" once became BEWAIL, not
 * DETAIL); and with pieces (strings read at several orientations, whose glyphs may have gone
 * to another string), best is the word itself where it may be a piece of a listed word.
 * The similarity is the nearest word's either way. */
int lexCorrectWordClearly(const char* word, char* best, bool pieces);

/* The named list of a name, or null. */
WordList* lexFindList(const char* name);

#endif
