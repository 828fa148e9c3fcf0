/*
 * ocr_fuzz.cpp - fuzz targets of the recognition data files.
 */
#include "ocr_fuzz.h"

#include "icr.h"
#include "lexicon.h"
#include "testsupport/fuzzfile.h"
#include "touchref.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The bytes as a stream the list and cost readers take; null for no bytes at all.
FILE* streamOf(const uint8_t* data, size_t size) {
    // With size 0 the stream is open but empty; null comes back only when no temporary file can be
    // made. The caller closes the stream, which also removes the file.
    FILE* f = std::tmpfile();
    if (f && size) fwrite(data, 1, size, f);
    if (f) rewind(f);
    return f;
}

// The word lists as written: the main lists, then the named one, each a text of its own (a
// separator between them could be a word of the lists).
std::vector<std::string> writtenLists(const char* name) {
    std::vector<std::string> texts;
    // The cast gives both elements one type; a bare nullptr beside a char pointer would not
    // deduce.
    for (const char* list : {static_cast<const char*>(nullptr), name}) {
        // The slot is added before the file is tried, so the result has two texts even on failure
        // and callers can index it.
        std::string& text = texts.emplace_back();
        FILE* f = std::tmpfile();
        if (!f) continue;
        lexWriteWordList(f, list, nullptr);
        // Needed between writing and reading the same stream, and it moves back to the start.
        rewind(f);
        char buf[4096];
        while (size_t n = fread(buf, 1, sizeof buf, f))
            text.append(buf, n);
        fclose(f);
    }
    return texts;
}

} // namespace

// Opens the bytes as a pattern file, saves what was read and opens the copy, which must give the
// same count. Both sets join one list, so each id has to be closed before the list can be null
// again at the end.
int ocrFuzzPatterns(const uint8_t* data, size_t size) {
    FuzzFile in(data, size, "patterns.pat");
    IcrPatternSet* sets = nullptr;
    int32_t id = 0, count = 0, error = 0;
    if (icrOpen(1, in.path().c_str(), &id, &count, &error, &sets) != ICR_OPEN_OK) {
        return sets ? 1 : 0; // a failure leaves the list unchanged
    }
    int failed = 0;
    if (count > 0) {
        FuzzFile out(nullptr, 0, "saved.pat");
        int32_t written = 0, again = 0, againId = 0;
        failed = icrSave(out.path().c_str(), id, &written, sets) != 0 || written != count;
        if (!failed) {
            failed =
                icrOpen(1, out.path().c_str(), &againId, &again, &error, &sets) != ICR_OPEN_OK ||
                again != count;
            if (againId > 0) icrClose(&againId, &sets);
        }
    }
    icrClose(&id, &sets);
    return failed || sets != nullptr;
}

// Nonzero means a broken promise, not rejected input: bytes that do not read as patterns return 0.
int ocrFuzzReferences(const uint8_t* data, size_t size) {
    FuzzFile in(data, size, "references.srf");
    refReadParams(in.path().c_str());
    int failed = 0;
    if (refReadPatterns(in.path().c_str()) == REF_READ_OK) {
        CharImage probe{};
        probe.width = REF_IMAGE_COLS / 2;
        probe.height = REF_IMAGE_ROWS;
        // Draws slanted dots, stored column by column: column 0 has rows 0, 3, 6 and column 7 has
        // rows 2, 5, 8.
        for (int c = 0; c < probe.width; c++)
            for (int r = c % 5; r < probe.height; r += 3)
                probe.pixels[c * REF_IMAGE_ROWS + r] = 1;
        int cuts[REF_MAX_CUTS] = {}, count = 0;
        refMatchTouching(&probe, &count, cuts);
        failed = count < 1 || count > REF_MAX_CUTS || cuts[0] != 0;
        // The first cut must be 0, and later ones must lie inside the probe, from 0 to width - 1.
        for (int i = 1; !failed && i < count; i++)
            failed = cuts[i] < 0 || cuts[i] >= probe.width;
    }
    refFreePatterns();
    return failed;
}

int ocrFuzzWordList(const uint8_t* data, size_t size) {
    static const char kName[] = "fuzz";
    int failed = 0;
    for (const char* list : {static_cast<const char*>(nullptr), kName}) {
        FILE* f = streamOf(data, size);
        if (!f) return 0;
        failed |= lexReadWordList(f, list) != LEX_READ_OK;
        fclose(f);
    }
    // Taken before the lists are freed, as the reference for the second round.
    const std::vector<std::string> first = writtenLists(kName);
    lexFreeWordLists("*");
    // The written lists read back to themselves.
    const char* lists[] = {nullptr, kName};
    // Follows the order of writtenLists, main lists first, so each text returns to the list it
    // came from.
    for (size_t i = 0; i < std::size(lists); i++) {
        FILE* f = streamOf(reinterpret_cast<const uint8_t*>(first[i].data()), first[i].size());
        if (!f) break;
        lexReadWordList(f, lists[i]);
        fclose(f);
    }
    failed |= writtenLists(kName) != first;
    lexFreeWordLists("*");
    return failed;
}

int ocrFuzzCosts(const uint8_t* data, size_t size) {
    FILE* f = streamOf(data, size);
    if (!f) return 0;
    // The result is ignored: whatever the bytes did to the costs, the distances below must stay in
    // range.
    lexReadCostFile(f);
    fclose(f);
    static const char* const pairs[][2] = {{"A0B", "AOB"},       {"l1I", "111"},
                                           {"\\d", "7"},         {"", "word"},
                                           {"\xE9t\xE9", "ete"}, {"S(0,Q)", "S(O,Q)"}};
    int failed = 0;
    char corrected[LEX_WORD_BYTES];
    for (const auto& p : pairs) {
        double d = lexEditDistance(p[0], p[1], corrected, LEX_NO_DISTANCE);
        // Written as a negated range so that NaN, which fails every comparison, counts as a
        // failure too.
        failed |= !(d >= 0 && d <= LEX_NO_DISTANCE) || strlen(corrected) >= LEX_WORD_BYTES;
    }
    lexReadCostFile(nullptr);
    return failed;
}
