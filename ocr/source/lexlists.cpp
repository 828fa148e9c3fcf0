/*
 * lexlists.cpp - the word lists: reading, writing, adding and freeing.
 *
 *   lexReadWordList, lexFreeWordLists, lexWriteWordList, lexAddWord, lexFindList
 *
 * A main dictionary file is read twice: once to count the bytes each length needs, so that
 * every slot grows by one reallocation, and once to copy the words, after which each grown
 * slot is sorted again.  The second pass never copies more than the first counted (a file
 * that shrank or cannot be rewound leaves the slots short, never holding blank words).  Named
 * lists are linked lists of entries whose text shares the entry's block.
 */
#include "lexpriv.h"
#include "textline.h"

#include "heap/privheap.h"

#include <cstdlib>
#include <cstring>

namespace {

/* The first blank-delimited token of a dictionary line with its escapes converted, in place;
 * its length, or -1 for a blank line or a word too long for the lists. */
int lexLineWord(char* line, char** word) {
    char* p = line;
    while (*p == ' ' || *p == '\t')
        p++;
    size_t n = std::strcspn(p, " \t\r\n\v\f");
    if (n == 0) return -1;
    int len = lexConvertEscapes(p, (int)n, p);
    if (len > LEX_MAX_WORD) return -1;
    *word = p;
    return len;
}

/* The next word of a dictionary file, blank lines and words too long skipped; its length, or
 * -1 at the end of the file.  line holds LEX_LINE_BYTES. */
int lexNextWord(FILE* file, char* line, char** word) {
    while (ocrReadLine(file, line, LEX_LINE_BYTES)) {
        int len = lexLineWord(line, word);
        if (len >= 0) return len;
    }
    return -1;
}

int lexCompareWords(const void* a, const void* b) {
    return std::strcmp(static_cast<const char*>(a), static_cast<const char*>(b));
}

/* Counts the bytes the file's words need in every slot and grows the slots by as much.  0
 * when memory runs out (the slots keep their words). */
int lexGrowSlots(FILE* file, uint32_t need[LEX_SLOTS]) {
    char line[LEX_LINE_BYTES];
    char* word;
    int len;
    while ((len = lexNextWord(file, line, &word)) >= 0) {
        uint64_t total = (uint64_t)lexState.slots[len].bytes + need[len] + (uint64_t)len + 1;
        if (total > UINT32_MAX) return 0; /* a slot counts its bytes in 32 bits */
        need[len] += (uint32_t)(len + 1);
    }
    for (int len = 0; len < LEX_SLOTS; len++) {
        LexSlot& slot = lexState.slots[len];
        if (!need[len]) continue;
        void* grown = memReAlloc(slot.words, (size_t)slot.bytes + need[len]);
        if (!grown) return 0;
        slot.words = static_cast<char*>(grown);
    }
    return 1;
}

/* Copies the file's words behind the words of their slots, at most as many bytes as were
 * counted, and sorts every slot that grew. */
void lexCopyWords(FILE* file, uint32_t room[LEX_SLOTS]) {
    char line[LEX_LINE_BYTES];
    char* word;
    uint32_t added[LEX_SLOTS] = {};
    int len;
    while ((len = lexNextWord(file, line, &word)) >= 0) {
        if (added[len] + (uint32_t)(len + 1) > room[len]) continue;
        LexSlot& slot = lexState.slots[len];
        std::memcpy(slot.words + slot.bytes + added[len], word, (size_t)len + 1);
        added[len] += (uint32_t)(len + 1);
    }
    for (len = 0; len < LEX_SLOTS; len++) {
        LexSlot& slot = lexState.slots[len];
        if (!added[len]) continue;
        slot.bytes += added[len];
        std::qsort(slot.words, slot.bytes / (len + 1), (size_t)len + 1, lexCompareWords);
    }
}

int lexReadMainList(FILE* file) {
    uint32_t need[LEX_SLOTS] = {};
    if (!lexGrowSlots(file, need)) return LEX_READ_NO_MEMORY;
    std::rewind(file);
    lexCopyWords(file, need);
    return LEX_READ_OK;
}

WordList* lexCreateList(const char* name) {
    size_t n = std::strlen(name);
    WordList* list = static_cast<WordList*>(memAlloc(sizeof(WordList) + n + 1));
    if (!list) return nullptr;
    list->name = reinterpret_cast<char*>(list + 1);
    std::memcpy(list->name, name, n + 1);
    list->head = list->tail = nullptr;
    list->next = lexState.lists;
    lexState.lists = list;
    return list;
}

WordList* lexFindOrCreateList(const char* name) {
    WordList* list = lexFindList(name);
    return list ? list : lexCreateList(name);
}

/* Appends a word (class codes already converted, len <= LEX_MAX_WORD); 0 out of memory. */
int lexAppendWord(WordList* list, const char* word, int len) {
    WordEntry* e = static_cast<WordEntry*>(memAlloc(sizeof(WordEntry) + (size_t)len + 1));
    if (!e) return 0;
    e->text = reinterpret_cast<char*>(e + 1);
    std::memcpy(e->text, word, (size_t)len);
    e->text[len] = 0;
    e->length = (uint16_t)len;
    e->flags = 0;
    for (int i = 0; i < len; i++)
        if (lexIsClassCode((unsigned char)word[i])) e->flags = LEX_ENTRY_HAS_CLASS;
    e->next = nullptr;
    e->previous = list->tail;
    if (list->tail)
        list->tail->next = e;
    else
        list->head = e;
    list->tail = e;
    return 1;
}

int lexReadNamedList(FILE* file, const char* name) {
    WordList* list = lexFindOrCreateList(name);
    if (!list) return LEX_READ_NO_MEMORY;
    if (!file) return LEX_READ_OK;
    char line[LEX_LINE_BYTES];
    char* word;
    int len;
    while ((len = lexNextWord(file, line, &word)) >= 0)
        if (!lexAppendWord(list, word, len)) return LEX_READ_NO_MEMORY;
    return LEX_READ_OK;
}

void lexFreeList(WordList* list) {
    for (WordEntry* e = list->head; e;) {
        WordEntry* next = e->next;
        memFree(e);
        e = next;
    }
    memFree(list);
}

void lexFreeMainLists(void) {
    for (LexSlot& slot : lexState.slots) {
        memFree(slot.words);
        slot = {};
    }
}

/* Writes a word with its class codes as escapes and a line feed; 0 when a write failed. */
int lexWriteWord(FILE* file, const char* word, int len) {
    for (int i = 0; i < len; i++) {
        unsigned char c = (unsigned char)word[i];
        const char* escape = c == LEX_CLASS_LETTER  ? "\\a"
                             : c == LEX_CLASS_DIGIT ? "\\d"
                             : c == LEX_CLASS_ANY   ? "\\c"
                                                    : nullptr;
        if (escape ? std::fputs(escape, file) < 0 : std::putc(c, file) == EOF) return 0;
    }
    return std::putc('\n', file) != EOF;
}

bool lexIsMainName(const char* name) {
    return !name || !*name;
}

/* 1 when the list holds the word: equal, or fitting a list word's classes. */
bool lexListHolds(const WordList* list, const char* word, int len) {
    for (const WordEntry* e = list->head; e; e = e->next) {
        if (e->length != len) continue;
        int i = 0;
        while (i < len && lexCharFits((unsigned char)word[i], (unsigned char)e->text[i]))
            i++;
        if (i == len) return true;
    }
    return false;
}

} // namespace

WordList* lexFindList(const char* name) {
    for (WordList* list = lexState.lists; list; list = list->next)
        if (std::strcmp(list->name, name) == 0) return list;
    return nullptr;
}

int lexReadWordList(FILE* file, const char* listName) {
    if (!lexIsMainName(listName)) return lexReadNamedList(file, listName);
    if (!file) return LEX_READ_NOTHING;
    return lexReadMainList(file);
}

void lexFreeWordLists(const char* listName) {
    bool all = listName && std::strcmp(listName, "*") == 0;
    if (lexIsMainName(listName) || all) lexFreeMainLists();
    for (WordList** link = &lexState.lists; *link;) {
        WordList* list = *link;
        if (all || (listName && std::strcmp(list->name, listName) == 0)) {
            *link = list->next;
            lexFreeList(list);
        } else {
            link = &list->next;
        }
    }
}

int lexWriteWordList(FILE* file, const char* listName, int* numOfWords) {
    int written = 0, ok = 1;
    if (file && lexIsMainName(listName)) {
        for (int len = 0; len < LEX_SLOTS && ok; len++) {
            const LexSlot& slot = lexState.slots[len];
            for (uint32_t at = 0; at < slot.bytes && ok; at += (uint32_t)len + 1)
                if ((ok = lexWriteWord(file, slot.words + at, len))) written++;
        }
    } else if (file) {
        const WordList* list = lexFindList(listName);
        for (const WordEntry* e = list ? list->head : nullptr; e && ok; e = e->next)
            if ((ok = lexWriteWord(file, e->text, e->length))) written++;
    }
    /* A write that stdio buffered may only fail here. */
    if (file && (std::fflush(file) != 0 || std::ferror(file))) ok = 0;
    if (numOfWords) *numOfWords = written;
    return ok;
}

int lexAddWord(char* word, const char* listName) {
    if (lexIsMainName(listName) || !word) return 0;
    size_t n = std::strlen(word);
    if (n > 0 && lexIsPunctuation(word[n - 1])) word[--n] = 0;
    if (n == 0) return 1;
    if (n > 2 * LEX_MAX_WORD) return 0; /* even with every character an escape, too long */
    char converted[2 * LEX_MAX_WORD + 1];
    int len = lexConvertEscapes(word, (int)n, converted);
    if (len > LEX_MAX_WORD) return 0;
    WordList* list = lexFindOrCreateList(listName);
    if (!list) return 0;
    if (lexListHolds(list, converted, len)) return 1;
    return lexAppendWord(list, converted, len);
}
