/*
 * prompttable.cpp - loading and looking up the prompt tables.
 *
 *   LoadPromptTable, FreePromptTable, ConvertNewlineEscapes, GetPromptText, GetPrompt,
 *   GetDlgPrompt, IsSbcsOrLeadByte, IsLeadByteInCodePage
 *
 * The loader emulates a text-mode read over the raw bytes (CR LF folds to LF, 0x1A is the end
 * of the file), decodes each byte, skips the '$' header lines and collects the records into
 * one growing byte buffer with a length per record; only when the whole file is read are the
 * texts converted to wide strings.  A record that is unfinished at the end of the file or too
 * long ends the table: the records before it are kept.
 */
#include "frame/prompts.h"
#include "frame/utils.h"
#include "heap/privheap.h"
#include "zwwin.h"
#include "frame/framestate.h"

#include <cstring>

namespace {

const int kMaxRecordBytes = 1024;
const int kLengthStep = 20;

// A source read as a text-mode file: one byte of push-back and a sticky end.
struct PmtStream {
    FILE* file;
    int pushed;
    int ended;
};

int pmtRead(PmtStream* s) {
    if (s->pushed >= 0) {
        int c = s->pushed;
        s->pushed = -1;
        return c;
    }
    if (s->ended) return EOF;
    int c = fgetc(s->file);
    if (c == 0x0D) {
        int next = fgetc(s->file);
        if (next == 0x0A) return 0x0A;
        if (next != EOF) ungetc(next, s->file);
    }
    if (c == EOF || c == 0x1A) {
        s->ended = 1;
        return EOF;
    }
    return c;
}

int pmtDecode(int stored) {
    return stored == 0xE5 ? 0xE5 : 255 - stored;
}

// The records read so far: their bytes one after another, each with its NUL, and per record
// {length with the NUL, line feeds}.
struct PmtRecords {
    char* bytes;
    size_t used, capacity;
    int16_t (*lengths)[2];
    int count;
};

int pmtKeep(PmtRecords* r, const char* text, int length) {
    if (r->used + length + 1 > r->capacity) {
        size_t grown = (r->capacity + length + 1) * 2;
        char* bytes = (char*)memReAlloc(r->bytes, grown);
        if (!bytes) return 0;
        r->bytes = bytes;
        r->capacity = grown;
    }
    memcpy(r->bytes + r->used, text, length);
    r->bytes[r->used + length] = 0;
    r->used += length + 1;
    int feeds = 0;
    for (int i = 0; i < length; ++i)
        feeds += text[i] == '\n';
    r->lengths[r->count][0] = (int16_t)(length + 1);
    r->lengths[r->count][1] = (int16_t)feeds;
    return 1;
}

// Reads the next record into r.  1 when one was kept; 0 at the end of the table (end of the
// file, an unfinished or too long record); -1 when memory ran out.
int pmtReadRecord(PmtStream* s, const CPINFO* cp, PmtRecords* r) {
    int c;
    do {
        c = pmtRead(s);
        if (c == EOF) return 0;
    } while (pmtDecode(c) != '|');
    char text[kMaxRecordBytes + 4];
    int length = 0;
    for (;;) {
        c = pmtRead(s);
        if (c == EOF) return 0;
        if (length > kMaxRecordBytes) {
            fputs("Prompt error, prompt too many characters\n", stdout);
            return 0;
        }
        int byte = pmtDecode(c);
        if (cp->MaxCharSize > 1 && IsLeadByteInCodePage((unsigned char)byte, cp)) {
            text[length++] = (char)byte;
            c = pmtRead(s);
            if (c == EOF) return 0;
            text[length++] = (char)pmtDecode(c);
            continue;
        }
        if (byte == '|') return pmtKeep(r, text, length) ? 1 : -1;
        text[length++] = (char)byte;
    }
}

// Skips the '$' header lines; 0 when the file does not start with '$'.
int pmtSkipHeader(PmtStream* s) {
    int c = pmtRead(s);
    if (c == EOF || pmtDecode(c) != '$') return 0;
    while (c != EOF && pmtDecode(c) == '$') {
        while (c != EOF && pmtDecode(c) != '\n')
            c = pmtRead(s);
        if (c != EOF) c = pmtRead(s);
    }
    if (c != EOF) s->pushed = c;
    return 1;
}

PromptTable* pmtMakeTable(const PmtRecords* r) {
    wchar_t** items = (wchar_t**)memCalloc((r->count + 1) * sizeof(wchar_t*));
    if (!items) return nullptr;
    const char* text = r->bytes;
    for (int i = 0; i < r->count; ++i) {
        items[i] = AnsiToWideAlloc(text);
        text += r->lengths[i][0];
    }
    PromptTable* table = (PromptTable*)memAlloc(sizeof(PromptTable));
    if (!table) {
        for (int i = 0; i < r->count; ++i)
            memFree(items[i]);
        memFree(items);
        return nullptr;
    }
    table->count = r->count;
    table->items = items;
    return table;
}

} // namespace

PromptTable* LoadPromptTable(FILE* source) {
    CPINFO cp = {};
    GetCPInfo(GetACP(), &cp);
    PmtStream s = {source, -1, 0};
    if (!pmtSkipHeader(&s)) return nullptr;
    PmtRecords r = {nullptr, 0, 0, nullptr, 0};
    r.lengths = (int16_t(*)[2])memAlloc(kLengthStep * sizeof(*r.lengths));
    PromptTable* table = nullptr;
    int status = r.lengths ? 1 : -1;
    while (status > 0) {
        status = pmtReadRecord(&s, &cp, &r);
        if (status <= 0) break;
        if (++r.count % kLengthStep == 0) {
            void* grown = memReAlloc(r.lengths, (r.count + kLengthStep) * sizeof(*r.lengths));
            if (!grown)
                status = -1;
            else
                r.lengths = (int16_t(*)[2])grown;
        }
    }
    if (status == 0) table = pmtMakeTable(&r);
    memFree(r.bytes);
    memFree(r.lengths);
    return table;
}

void FreePromptTable(PromptTable* table) {
    if (!table) return;
    for (int i = 0; i < table->count; ++i)
        memFree(table->items[i]);
    memFree(table->items);
    memFree(table);
}

wchar_t* ConvertNewlineEscapes(wchar_t* text) {
    if (!text) return text;
    for (wchar_t* p = text; p[0]; ++p) {
        if (p[0] == L'\\' && p[1] == L'n') {
            p[0] = L'\n';
            p[1] = L' ';
            ++p;
        }
    }
    return text;
}

const wchar_t* GetPromptText(const PromptTable* table, int index) {
    if (!table) return L"Prompt Table non-existent!";
    if (index < 0 || index >= table->count) return L"Prompt out of range of table!";
    return table->items[index] ? table->items[index] : L"";
}

const wchar_t* GetPrompt(int index) {
    return GetPromptText(frame().promptTable, index);
}

const wchar_t* GetDlgPrompt(int index) {
    return GetPromptText(frame().dlgPromptTable, index);
}

int IsLeadByteInCodePage(unsigned char byte, const CPINFO* info) {
    for (int i = 0; i < 10; i += 2) {
        unsigned char low = info->LeadByte[i], high = info->LeadByte[i + 1];
        if (low == 0 && high == 0) break;
        if (byte >= low && byte <= high) return 1;
    }
    return 0;
}

int IsSbcsOrLeadByte(int byte) {
    CPINFO cp = {};
    GetCPInfo(GetACP(), &cp);
    if (cp.MaxCharSize == 1) return 1;
    return IsLeadByteInCodePage((unsigned char)byte, &cp);
}
