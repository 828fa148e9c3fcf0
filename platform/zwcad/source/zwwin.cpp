// zwwin.cpp - text services of the stand-in host: wide formatting with Windows rules, the
// transcript and event log, the code-page service and message boxes.
//
// Formatting rewrites the format once (%s -> %ls, %c -> %lc, %S -> %s, %C -> %c) and hands it
// to vswprintf, so Windows-style wide formats from prompt files print the same text here.
#include "zwstate.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <iostream>

// Rewrites a Windows wide format into a C one (see the file comment).
static std::wstring convertFormat(const wchar_t* f) {
    // Traced: "%-10s" becomes "%-10ls", "%hs" becomes "%s", "%S" becomes "%s", and "%ld" passes
    // unchanged. The argument list is untouched, so each rewritten specification must still take
    // the same argument as before.
    std::wstring out;
    for (const wchar_t* p = f; *p; p++) {
        out += *p;
        if (*p != L'%') continue;
        p++;
        if (*p == L'%') {
            out += L'%';
            continue;
        }
        // The test of *p has to come first: wcschr also finds the terminating null, and the loop
        // would run past the end of the format.
        while (*p && wcschr(L"-+ #0123456789.*", *p))
            out += *p++;
        std::wstring len;
        while (*p && wcschr(L"hlLqjzt", *p))
            len += *p++;
        // The format ended inside a specification; without this break the outer p++ would step
        // over the terminator.
        if (!*p) break;
        wchar_t c = *p;
        if (c == L's' || c == L'c') {
            out += (len == L"h") ? std::wstring(1, c) : L"l" + std::wstring(1, c);
        } else if ((c == L'S' || c == L'C') && len.empty()) {
            out += static_cast<wchar_t>(std::towlower(c));
        } else {
            out += len;
            out += c;
        }
    }
    return out;
}

int zwVsnwprintf(wchar_t* buf, size_t size, const wchar_t* format, va_list ap) {
    if (!buf || size == 0 || !format) return -1;
    std::wstring f = convertFormat(format);
    va_list copy;
    va_copy(copy, ap);
    int n = vswprintf(buf, size, f.c_str(), copy);
    va_end(copy);
    // vswprintf answers with a negative number when the text and its terminator do not fit, not
    // with the length needed. The last element is set to null so that the buffer ends within its
    // size.
    if (n < 0) {
        buf[size - 1] = 0;
        return -1;
    }
    return n;
}

int zwSnwprintf(wchar_t* buf, size_t size, const wchar_t* format, ...) {
    va_list ap;
    va_start(ap, format);
    int n = zwVsnwprintf(buf, size, format, ap);
    va_end(ap);
    return n;
}

// vswprintf does not tell the size it needs, so the buffer grows fourfold from 256 elements until
// the text fits. A null format gives an empty text.
std::wstring zwFormatV(const wchar_t* format, va_list ap) {
    std::wstring f = convertFormat(format ? format : L"");
    std::vector<wchar_t> buf(256);
    for (;;) {
        // Each try needs its own copy, because vswprintf uses up the list it is given and the next
        // round reads the arguments again.
        va_list copy;
        va_copy(copy, ap);
        int n = vswprintf(buf.data(), buf.size(), f.c_str(), copy);
        va_end(copy);
        if (n >= 0 && static_cast<size_t>(n) < buf.size())
            return std::wstring(buf.data(), static_cast<size_t>(n));
        // A negative result can also mean a character that cannot be converted, which no buffer
        // size cures; this limit ends the loop. The last try has 2^26 elements.
        if (buf.size() > (1u << 24)) return std::wstring(buf.data());
        buf.resize(buf.size() * 4);
    }
}

std::wstring zwFormat(const wchar_t* format, ...) {
    va_list ap;
    va_start(ap, format);
    std::wstring s = zwFormatV(format, ap);
    va_end(ap);
    return s;
}

std::wstring zwUpper(const std::wstring& s) {
    std::wstring u;
    zwUpperInto(u, s);
    return u;
}

void zwUpperInto(std::wstring& out, std::wstring_view s) {
    // Folding goes one character for one by the current C locale, so the result has the length of
    // s.
    out.assign(s);
    for (auto& c : out)
        c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
}

bool zwIEquals(const std::wstring& a, const std::wstring& b) {
    // Character by character, as zwUpper folds them, without copies.
    auto up = [](wchar_t c) { return std::towupper(static_cast<wint_t>(c)); };
    // The sizes must be compared first: std::equal gets no end for b and relies on it being as
    // long as a.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [&](wchar_t x, wchar_t y) { return x == y || up(x) == up(y); });
}

std::wstring zwNum(double v) {
    if (v == 0) v = 0; // no "-0"
    wchar_t buf[64];
    // Ten significant digits hide binary rounding: 0.1 + 0.2 prints as 0.3. From 1e10 on, an
    // exponent appears.
    swprintf(buf, 64, L"%.10g", v);
    return buf;
}

// ---- Transcript and events -----------------------------------------------------------------

void zwOut(const std::wstring& text) {
    ZwHost* h = zwHostOrNull();
    if (!h) {
        std::fputs(zwNarrow(text).c_str(), stdout);
        return;
    }
    // Quiet output reaches neither transcript nor screen. The test for empty text also guards the
    // back() below.
    if (h->quiet > 0 || text.empty()) return;
    h->transcript += text;
    h->atLineStart = text.back() == L'\n';
    if (h->options.echo) {
        std::fputs(zwNarrow(text).c_str(), stdout);
        std::fflush(stdout);
        h->screenAtLineStart = h->atLineStart;
    }
}

void zwStartLine() {
    ZwHost* h = zwHostOrNull();
    if (!h || h->quiet > 0) return;
    // An unfinished transcript line is ended through zwOut, in both places. If only the screen is
    // inside a line, the newline goes there alone and the transcript gets no blank line.
    if (!h->atLineStart) {
        zwOut(L"\n");
    } else if (h->options.echo && !h->screenAtLineStart) { // after the progress bar
        std::fputs("\n", stdout);
        h->screenAtLineStart = true;
    }
}

void zwEcho(const ZwToken& t, const std::wstring& text) {
    ZwHost* h = zwHostOrNull();
    if (h && t.fromTerminal) { // on the screen already
        if (h->quiet == 0 && !text.empty()) {
            h->transcript += text;
            h->atLineStart = h->screenAtLineStart = text.back() == L'\n';
        }
        return;
    }
    zwOut(text);
}

void zwEvent(const std::wstring& text) {
    if (ZwHost* h = zwHostOrNull()) h->events.push_back(text);
}

// ---- Code page ------------------------------------------------------------------------------

namespace {
// lead holds pairs of first and last lead byte, both inclusive; a zero first byte ends the list.
struct CodePage {
    UINT cp = CP_UTF8;
    unsigned char lead[MAX_LEADBYTES] = {0};
};
// Shared by the whole process: every conversion and query below reads the page set last.
CodePage g_cp;

bool isLead(unsigned char c) {
    for (int i = 0; i + 1 < MAX_LEADBYTES && g_cp.lead[i]; i += 2)
        if (c >= g_cp.lead[i] && c <= g_cp.lead[i + 1]) return true;
    return false;
}

bool doubleByte() {
    return g_cp.cp != CP_UTF8;
}

// No character table is used: a double-byte pair becomes one private-use code that encode can
// split again. Bytes 0x83 0x5C, with 0x83 a lead byte, give 0xF835C. A lead byte with nothing
// after it is kept as a character of its own value.
std::wstring decode(const char* src, size_t n, UINT cp) {
    std::string s(src, n);
    if (cp == CP_UTF8 || !doubleByte()) return zwWiden(s);
    std::wstring out;
    for (size_t i = 0; i < n; i++) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (isLead(c) && i + 1 < n) {
            unsigned char t = static_cast<unsigned char>(s[++i]);
            out += static_cast<wchar_t>(0xF0000 + (c << 8 | t));
        } else {
            out += static_cast<wchar_t>(c);
        }
    }
    return out;
}

std::string encode(const wchar_t* src, size_t n, UINT cp, bool* usedDefault) {
    std::wstring w(src, n);
    if (cp == CP_UTF8 || !doubleByte()) return zwNarrow(w);
    std::string out;
    for (wchar_t wc : w) {
        uint32_t c = static_cast<uint32_t>(wc);
        // The range is just what decode produces, 0xF0000 plus 16 bits; the lead byte is checked
        // against the ranges set now.
        if (c >= 0xF0000 && c <= 0xFFFFF && isLead(static_cast<unsigned char>((c >> 8) & 0xFF))) {
            out += static_cast<char>((c >> 8) & 0xFF);
            out += static_cast<char>(c & 0xFF);
        } else if (c < 0x100 && !isLead(static_cast<unsigned char>(c))) {
            out += static_cast<char>(c);
        } else {
            out += '?';
            if (usedDefault) *usedDefault = 1;
        }
    }
    return out;
}
} // namespace

UINT GetACP() {
    return g_cp.cp;
}

BOOL GetCPInfo(UINT codePage, CPINFO* info) {
    if (!info) return 0;
    std::memset(info, 0, sizeof *info);
    info->DefaultChar[0] = '?';
    bool dbcs = doubleByte() && (codePage == CP_ACP || codePage == g_cp.cp);
    if (!dbcs) {
        info->MaxCharSize = 4;
        return 1;
    }
    info->MaxCharSize = 2;
    std::memcpy(info->LeadByte, g_cp.lead, MAX_LEADBYTES);
    return 1;
}

BOOL IsDBCSLeadByte(unsigned char c) {
    return doubleByte() && isLead(c);
}

void zwSetDoubleByteCodePage(UINT codePage, const unsigned char* leadRanges) {
    // Starting from a cleared page leaves zeros behind a shorter list, which end it in isLead.
    g_cp = CodePage();
    g_cp.cp = codePage;
    for (int i = 0; leadRanges && i + 1 < MAX_LEADBYTES && leadRanges[i]; i += 2) {
        g_cp.lead[i] = leadRanges[i];
        g_cp.lead[i + 1] = leadRanges[i + 1];
    }
}

void zwSetUtf8CodePage() {
    g_cp = CodePage();
}

int MultiByteToWideChar(UINT codePage, uint32_t, const char* src, int srcLen, wchar_t* dst,
                        int dstSize) {
    if (!src || srcLen < -1 || dstSize < 0) return 0;
    // With -1 the terminating null is counted and converted with the text; an explicit length adds
    // none to the result.
    size_t n = srcLen == -1 ? std::strlen(src) + 1 : static_cast<size_t>(srcLen);
    std::wstring w = decode(src, n, codePage == CP_ACP ? g_cp.cp : codePage);
    // Size 0 asks for the length needed. A buffer that is too small gets nothing written and the
    // answer 0.
    if (dstSize == 0) return static_cast<int>(w.size());
    if (!dst || w.size() > static_cast<size_t>(dstSize)) return 0;
    wmemcpy(dst, w.data(), w.size());
    return static_cast<int>(w.size());
}

int WideCharToMultiByte(UINT codePage, uint32_t, const wchar_t* src, int srcLen, char* dst,
                        int dstSize, const char*, BOOL* usedDefault) {
    if (!src || srcLen < -1 || dstSize < 0) return 0;
    if (usedDefault) *usedDefault = 0;
    size_t n = srcLen == -1 ? wcslen(src) + 1 : static_cast<size_t>(srcLen);
    bool used = false;
    std::string s = encode(src, n, codePage == CP_ACP ? g_cp.cp : codePage, &used);
    // Reported before the size checks, so a call that only asks for the length learns of replaced
    // characters too.
    if (usedDefault) *usedDefault = used;
    if (dstSize == 0) return static_cast<int>(s.size());
    if (!dst || s.size() > static_cast<size_t>(dstSize)) return 0;
    std::memcpy(dst, s.data(), s.size());
    return static_cast<int>(s.size());
}

// ---- Message boxes -------------------------------------------------------------------------

namespace {
struct ButtonSet {
    const wchar_t* names[3];
    int ids[3];
};
// Indexed by the low four bits of the box type (MB_OK is 0, MB_RETRYCANCEL is 5), so the order
// must stay.
const ButtonSet kButtons[] = {
    {{L"ok", nullptr, nullptr}, {IDOK, 0, 0}},
    {{L"ok", L"cancel", nullptr}, {IDOK, IDCANCEL, 0}},
    {{L"abort", L"retry", L"ignore"}, {IDABORT, IDRETRY, IDIGNORE}},
    {{L"yes", L"no", L"cancel"}, {IDYES, IDNO, IDCANCEL}},
    {{L"yes", L"no", nullptr}, {IDYES, IDNO, 0}},
    {{L"retry", L"cancel", nullptr}, {IDRETRY, IDCANCEL, 0}},
};
} // namespace

HWND GetActiveWindow() {
    return zwMainWindow();
}

HWND zwMainWindow() {
    // Only the address matters: it is not null and is the same at every call.
    static int token;
    return &token;
}

int MessageBoxW(HWND, const wchar_t* text, const wchar_t* caption, UINT type) {
    unsigned set = type & 0xF;
    if (set >= sizeof kButtons / sizeof kButtons[0]) set = 0;
    const ButtonSet& b = kButtons[set];
    int def = (type & MB_DEFBUTTON3) ? 2 : (type & MB_DEFBUTTON2) ? 1 : 0;
    // A default beyond the set's buttons falls back to the first: MB_YESNO with MB_DEFBUTTON3
    // takes yes, with MB_DEFBUTTON2 no.
    if (!b.names[def]) def = 0;
    std::wstring list;
    for (int i = 0; i < 3 && b.names[i]; i++)
        list += (i ? L"/" : L"") + std::wstring(b.names[i]);
    ZwMessageBoxRecord rec;
    rec.caption = caption ? caption : L"";
    rec.text = text ? text : L"";
    rec.type = type;
    rec.answer = b.ids[def];
    zwStartLine();
    zwOut(L"[" + rec.caption + L"] " + rec.text + L" (" + list + L"): ");
    ZwHost* h = zwHostOrNull();
    ZwToken t;
    bool took = false;
    if (h && zwNextToken(t)) {
        std::wstring s = zwTokenText(t);
        // A line typed at the terminal counts as the answer without the prefix. Queued input needs
        // "msgbox ", so that a script's next command is not taken for an answer.
        if (t.fromTerminal && s.rfind(L"msgbox ", 0) != 0) s = L"msgbox " + s;
        if (s.rfind(L"msgbox ", 0) == 0) {
            std::wstring ans = s.substr(7);
            zwEcho(t, ans + L"\n"); // the answer after its question, as at a prompt
            took = true;
            for (int i = 0; i < 3 && b.names[i]; i++)
                if (zwIEquals(ans, b.names[i])) {
                    rec.answer = b.ids[i];
                    rec.answered = true;
                }
            if (!rec.answered) zwOut(L"(no button \"" + ans + L"\"; default taken)\n");
        } else {
            // The token belongs to a later prompt and goes back unchanged; the box takes its
            // default.
            zwPushFront(t);
        }
    }
    // Without an echoed answer the question's line is still open.
    if (!took) zwOut(L"\n");
    if (!rec.answered) zwOut(L"(unanswered message box; default button)\n");
    if (h) h->boxes.push_back(rec);
    return rec.answer;
}
