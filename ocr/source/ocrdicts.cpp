/*
 * ocrdicts.cpp - the dictionaries the word check uses: which are loaded, which one learns.
 *
 *   ocrWordInit, ocrWordSave
 *
 * The engine remembers the names it loaded, so that a repeated set-up reads only new
 * dictionaries and releases the ones no longer listed.  The training dictionary is a named
 * word list written back on request, through a temporary file renamed over the old one.
 */
#include "ocrpriv.h"

#include "heap/privheap.h"
#include "lexicon.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// The caller owns the copy and releases it with memFree; null means memory ran out.
char* ocrCopyName(const char* name) {
    size_t n = std::strlen(name);
    char* copy = static_cast<char*>(memAlloc(n + 1));
    if (copy) std::memcpy(copy, name, n + 1);
    return copy;
}

// A null name equals nothing, not even another null, so empty slots in the name lists and an unset
// training name never match.
bool ocrSameName(const char* a, const char* b) {
    return a && b && std::strcmp(a, b) == 0;
}

bool ocrIsLoaded(const char* name) {
    for (int32_t i = 0; i < ocrState.dictCount; i++)
        if (ocrSameName(ocrState.dictNames[i], name)) return true;
    return false;
}

bool ocrIsListed(const char* name, char** names, int32_t count) {
    for (int32_t i = 0; i < count; i++)
        if (ocrSameName(names[i], name)) return true;
    return false;
}

void ocrFreeNames(char** names, int32_t count) {
    for (int32_t i = 0; names && i < count; i++)
        memFree(names[i]);
    memFree(names);
}

void ocrSetTrainName(const char* name) {
    memFree(ocrState.trainName);
    ocrState.trainName = name && name[0] ? ocrCopyName(name) : nullptr;
}

/* Reads one dictionary (created empty when missing).  OcrWordInitResult. */
int ocrReadDictionary(const char* name, bool training) {
    // Mode a+ creates a missing file but also needs write permission, so a read-only dictionary
    // counts as unreadable. The rewind makes reading begin at the start of the file.
    FILE* f = std::fopen(name, "a+");
    if (!f) return OCR_WORDS_UNREADABLE;
    std::rewind(f);
    int r = lexReadWordList(f, training ? name : nullptr);
    std::fclose(f);
    if (r == LEX_READ_NO_MEMORY) return OCR_WORDS_PARSE;
    if (training && r == LEX_READ_OK) ocrSetTrainName(name);
    return OCR_WORDS_OK;
}

void ocrReadCosts(const char* simFileName) {
    FILE* f = simFileName && simFileName[0] ? std::fopen(simFileName, "r") : nullptr;
    lexReadCostFile(f);
    if (f) std::fclose(f);
}

} // namespace

int ocrWordInit(int32_t dictCount, char** dictNameList, int32_t* errorFlagList, int32_t trainIndex,
                const char* simFileName) {
    // A count of 0 unloads everything and is tested before the list pointer, so the list may be
    // null here.
    if (dictCount == 0) {
        lexFreeWordLists("*");
        ocrSetTrainName(nullptr);
        ocrFreeNames(ocrState.dictNames, ocrState.dictCount);
        ocrState.dictNames = nullptr;
        ocrState.dictCount = 0;
        return OCR_WORDS_OK;
    }
    if (dictCount < 0 || !dictNameList) return OCR_WORDS_UNREADABLE;
    ocrReadCosts(simFileName);
    for (int32_t i = 0; errorFlagList && i < dictCount; i++)
        errorFlagList[i] = 0;
    int result = OCR_WORDS_OK;
    for (int32_t i = 0; i < dictCount; i++) {
        const char* name = dictNameList[i];
        // A bad entry is flagged and the loop goes on, so the remaining dictionaries still load
        // although the result reports a failure.
        if (!name || !name[0]) {
            if (errorFlagList) errorFlagList[i] = 1;
            result = OCR_WORDS_UNREADABLE;
            continue;
        }
        // A loaded dictionary is read again only when it has to become the training one, since its
        // name is handed to the reader only in that role. With A and B loaded and A training, a
        // call with trainIndex 1 skips A, then frees and rereads B.
        if (ocrIsLoaded(name)) {
            if (i != trainIndex || ocrSameName(name, ocrState.trainName)) continue;
            lexFreeWordLists(name);
        }
        int r = ocrReadDictionary(name, i == trainIndex);
        if (r == OCR_WORDS_PARSE) return OCR_WORDS_PARSE;
        if (r == OCR_WORDS_UNREADABLE) {
            if (errorFlagList) errorFlagList[i] = 1;
            result = OCR_WORDS_UNREADABLE;
        }
    }
    // Going from A, B to B, C, the loop above has read C and skipped B; this one releases A, and
    // drops the training name if it was still A.
    for (int32_t i = 0; i < ocrState.dictCount; i++) {
        const char* old = ocrState.dictNames[i];
        if (ocrIsListed(old, dictNameList, dictCount)) continue;
        lexFreeWordLists(old);
        if (ocrSameName(old, ocrState.trainName)) ocrSetTrainName(nullptr);
    }
    char** names = static_cast<char**>(memCalloc(sizeof(char*) * size_t(dictCount)));
    for (int32_t i = 0; names && i < dictCount; i++)
        if (dictNameList[i] && !(names[i] = ocrCopyName(dictNameList[i]))) {
            ocrFreeNames(names, dictCount);
            names = nullptr;
        }
    ocrFreeNames(ocrState.dictNames, ocrState.dictCount);
    /* Without memory for the copy nothing counts as loaded, so the next set-up reads all. */
    ocrState.dictNames = names;
    ocrState.dictCount = names ? dictCount : 0;
    return result;
}

// Returns 0 on success and also when no dictionary is training, 1 on failure; the word count stays
// 0 unless the file was replaced.
int ocrWordSave(int32_t* numOfWords) {
    if (numOfWords) *numOfWords = 0;
    const char* name = ocrState.trainName;
    if (!name) return 0;
    /* The file itself is replaced, never a link that names it. */
    char target[PATH_MAX];
    if (!realpath(name, target)) {
        if (std::strlen(name) >= sizeof target) return 1;
        std::strcpy(target, name);
    }
    char temp[PATH_MAX];
    // The temporary file goes into the target's own folder, because rename cannot cross file
    // systems. For /d/words.txt folder is 3, giving /d/XXXXXX; without a slash it is 0 and the
    // current directory is used.
    const char* slash = std::strrchr(target, '/');
    size_t folder = slash ? size_t(slash - target) + 1 : 0;
    if (folder + sizeof "XXXXXX" > sizeof temp) return 1;
    std::memcpy(temp, target, folder);
    std::memcpy(temp + folder, "XXXXXX", sizeof "XXXXXX");
    int fd = mkstemp(temp);
    if (fd < 0) return 1;
    FILE* f = fdopen(fd, "w");
    // Until fdopen succeeds the descriptor has to be closed by hand; afterwards fclose does it.
    if (!f) {
        close(fd);
        unlink(temp);
        return 1;
    }
    int words = 0;
    bool ok = lexWriteWordList(f, name, &words) != 0;
    // fclose stands first so that the stream is closed even after a failed write; its result
    // counts because buffered words may only reach the disk here.
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(temp, target) != 0) {
        unlink(temp);
        return 1;
    }
    if (numOfWords) *numOfWords = words;
    return 0;
}
