// systext.cpp - the host's text of the system: UTF-8 in both directions, with the bytes that
// are not UTF-8 kept as U+DC80..U+DCFF, so that any file name the system gives opens again.
#include "zwsys.h"
#include "zwsys_internal.h"

#include <cstdint>

// The host library's own names of the same conversions (zwstate.h).
std::string zwNarrow(const std::wstring& s);
std::wstring zwWiden(const std::string& s);

void zwsysAppendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// UTF-8; U+DC80..U+DCFF stand for the bytes that were not UTF-8 (see zwHostText).
std::string zwNarrow(const std::wstring& s) {
    std::string out;
    for (wchar_t wc : s) {
        uint32_t c = static_cast<uint32_t>(wc);
        if (c >= 0xDC80 && c <= 0xDCFF) {
            out += static_cast<char>(c - 0xDC00);
        } else {
            zwsysAppendUtf8(out, c);
        }
    }
    return out;
}

// UTF-8 decoding; a malformed byte becomes U+FFFD, or with keep U+DC00 + the byte.
static std::wstring widen(const std::string& s, bool keep) {
    std::wstring out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (extra < 0 || i + static_cast<size_t>(extra) >= s.size() + (extra == 0 ? 1 : 0)) {
            out += keep ? static_cast<wchar_t>(0xDC00 + c) : L'\xFFFD';
            i++;
            continue;
        }
        uint32_t v = extra == 0 ? c : c & (0x3F >> extra);
        bool ok = true;
        for (int k = 1; k <= extra; k++) {
            unsigned char t = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
            if ((t & 0xC0) != 0x80) ok = false;
            v = (v << 6) | (t & 0x3F);
        }
        // Overlong forms and surrogates are not UTF-8 either.
        static const uint32_t kLeast[4] = {0, 0x80, 0x800, 0x10000};
        if (!ok || v < kLeast[extra] || (v >= 0xD800 && v < 0xE000) || v > 0x10FFFF) {
            out += keep ? static_cast<wchar_t>(0xDC00 + c) : L'\xFFFD';
            i++;
            continue;
        }
        out += static_cast<wchar_t>(v);
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

std::wstring zwWiden(const std::string& s) {
    return widen(s, false);
}

std::wstring zwHostText(const std::string& bytes) {
    return widen(bytes, true);
}

std::string zwHostBytes(const std::wstring& text) {
    return zwNarrow(text);
}
