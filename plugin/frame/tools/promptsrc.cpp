/*
 * promptsrc.cpp - checking prompt sources and writing prompt files (see promptsrc.h).
 *
 * The checks reject what the plug-in could not read back or use: a '|' ends a record early;
 * a text byte 0x1A cannot be stored (its complement 0xE5 is kept plain and reads as 0xE5);
 * the text bytes 0xF2 0xF5 are stored as CR LF, which text-mode reading folds into LF; a
 * record over 1024 bytes cuts the table short.  Format texts must take exactly the arguments
 * the code passes, and names that lookups upper-case must already be upper case.
 */
#include "promptsrc.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

namespace {

// Turns a prompt source and its signature list into texts indexed by prompt number, and those
// texts into the bytes of a prompt file. parsePromptSource reads the signatures first, then
// unescapes and checks the source line by line, and finally applies the rules that need the whole
// set. The first fault ends the work with a message that starts with file name and line, and the
// records are filled after the last check has passed. encodePromptFile checks nothing itself, so
// it depends on records that came through those checks.
const size_t kMaxRecordBytes = 1024;

// What the code expects of one prompt. The arguments are one letter per value passed, in order,
// and empty when there are none; the line is kept for the complaint about a signature without a
// text.
struct Signature {
    std::string kind;
    std::string args;
    int line = 0;
};

std::string where(const std::string& name, int line) {
    return name + ":" + std::to_string(line) + ": ";
}

// Blank lines stay in the result, because callers count the entries to get line numbers for their
// messages. A line end at the very end of the text adds no further entry, and a carriage return
// before a line end is dropped: "a\r\n\nb" gives "a", "" and "b".
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

bool isCommentOrBlank(const std::string& line) {
    size_t i = line.find_first_not_of(" \t");
    return i == std::string::npos || line[i] == '#';
}

// Reads the leading decimal number of a line; false when there is none.
bool leadingNumber(const std::string& line, long& number, size_t& next) {
    size_t i = 0;
    while (i < line.size() && isdigit((unsigned char)line[i]))
        ++i;
    // Six digits at most keep the number within a long and bound the size of the record table,
    // which has a slot for each number up to the last one.
    if (i == 0 || i > 6) return false;
    number = strtol(line.substr(0, i).c_str(), nullptr, 10);
    next = i;
    return true;
}

// Reads lines such as "12 format sd" into a map by prompt number. The map is ordered, which later
// makes the checks across records go through the prompts in rising order.
bool parseSignatures(const std::string& text, const std::string& name,
                     std::map<long, Signature>& out, std::string& error) {
    static const std::set<std::string> kinds = {"format",    "keyword", "command", "key",
                                                "keyprefix", "name",    "optname", "literal"};
    int lineNo = 0;
    for (const std::string& line : splitLines(text)) {
        ++lineNo;
        if (isCommentOrBlank(line)) continue;
        long number;
        size_t pos;
        if (!leadingNumber(line, number, pos)) {
            error = where(name, lineNo) + "a signature line must start with a prompt number";
            return false;
        }
        Signature sig;
        sig.line = lineNo;
        char kind[32] = "", args[64] = "";
        // The widths are one less than the buffers, leaving room for the terminator. The result is
        // 1 for a kind alone and 2 when arguments follow.
        int n = sscanf(line.c_str() + pos, " %31s %63s", kind, args);
        if (n < 1 || !kinds.count(kind)) {
            error = where(name, lineNo) + "unknown signature kind";
            return false;
        }
        sig.kind = kind;
        sig.args = n == 2 ? args : "";
        // The test for missing arguments comes before "-" is turned into an empty string. After
        // that step a format without arguments would look the same as one whose arguments were
        // forgotten.
        if (sig.kind == "format" && sig.args.empty()) {
            error = where(name, lineNo) + "a format signature needs its arguments (or -)";
            return false;
        }
        if (sig.kind != "format" && !sig.args.empty()) {
            error = where(name, lineNo) + "only a format signature takes arguments";
            return false;
        }
        if (sig.args == "-") sig.args.clear();
        if (sig.args.find_first_not_of("sdf") != std::string::npos) {
            error = where(name, lineNo) + "format arguments are letters s, d and f";
            return false;
        }
        // A number already present is not inserted again, so a repeated signature is reported
        // instead of replacing the first.
        if (!out.emplace(number, sig).second) {
            error = where(name, lineNo) + "prompt " + std::to_string(number) +
                    " has a second signature";
            return false;
        }
    }
    return true;
}

// Expands the two escapes of a source text; false on any other backslash.
bool unescape(const std::string& raw, std::string& text) {
    text.clear();
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\\') {
            text += raw[i];
            continue;
        }
        if (i + 1 < raw.size() && raw[i + 1] == 'n') {
            text += '\n';
        } else if (i + 1 < raw.size() && raw[i + 1] == '\\') {
            text += '\\';
        } else {
            return false;
        }
        ++i;
    }
    return true;
}

bool validUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        unsigned char c = s[i];
        // The lead byte tells how many continuation bytes follow: 0xC3 announces one, so C3 A9 is
        // accepted and C3 alone is not. A continuation byte in the lead position matches none of
        // the patterns and gives -1.
        int extra = c < 0x80             ? 0
                    : (c & 0xE0) == 0xC0 ? 1
                    : (c & 0xF0) == 0xE0 ? 2
                    : (c & 0xF8) == 0xF0 ? 3
                                         : -1;
        if (extra < 0) return false;
        for (int k = 1; k <= extra; ++k)
            if (i + k >= s.size() || ((unsigned char)s[i + k] & 0xC0) != 0x80) return false;
        i += extra + 1;
    }
    return true;
}

// The argument kinds of a printf format, one letter each; false when a conversion is
// malformed or of a kind the code never passes.
bool formatArguments(const std::string& text, std::string& kinds) {
    kinds.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') continue;
        ++i;
        if (i < text.size() && text[i] == '%') continue;
        while (i < text.size() && strchr("-+ #0", text[i]))
            ++i;
        while (i < text.size() && isdigit((unsigned char)text[i]))
            ++i;
        if (i < text.size() && text[i] == '.') {
            ++i;
            while (i < text.size() && isdigit((unsigned char)text[i]))
                ++i;
        }
        while (i < text.size() && (text[i] == 'l' || text[i] == 'h'))
            ++i;
        // The text ended inside a conversion, as with a single '%' at the end.
        if (i >= text.size()) return false;
        char c = text[i];
        if (c == 's')
            kinds += 's';
        else if (strchr("di", c))
            kinds += 'd';
        else if (strchr("feg", c))
            kinds += 'f';
        else
            return false;
    }
    return true;
}

// True for a text that is not empty and holds just capitals, digits and the characters in extra.
// strchr also finds the terminating NUL, so the caller has to rule out NUL bytes beforehand, as
// checkText does.
bool allOf(const std::string& s, const char* extra) {
    if (s.empty()) return false;
    for (unsigned char c : s)
        if (!(isupper(c) || isdigit(c) || strchr(extra, c))) return false;
    return true;
}

// Checks one text against its signature; returns an empty string or the complaint.
std::string checkText(const std::string& text, const Signature* sig) {
    // The length is that of the unescaped text, so an escaped line feed counts as one byte.
    if (text.size() > kMaxRecordBytes) return "text longer than 1024 bytes";
    if (text.find('|') != std::string::npos) return "'|' cannot stand in a text";
    if (text.find('\x1a') != std::string::npos) return "byte 0x1A cannot be stored";
    if (text.find('\0') != std::string::npos) return "NUL cannot be stored";
    if (text.find("\xf2\xf5") != std::string::npos) return "bytes F2 F5 read back as one byte";
    if (!validUtf8(text)) return "text is not UTF-8";
    const std::string kind = sig ? sig->kind : "";
    if (kind == "format") {
        std::string kinds;
        if (!formatArguments(text, kinds)) return "malformed or unsupported '%' conversion";
        // Number, order and kind must all agree: with "sd" passed, a text that uses %d before %s
        // is refused. Both %d and %i count as d, and %f, %e and %g count as f.
        if (kinds != sig->args)
            return "format takes \"" + kinds + "\" but the code passes \"" + sig->args + "\"";
        return "";
    }
    // Literals leave here before the '%' check, so they may contain the sign.
    if (kind == "literal") return text.empty() ? "empty literal" : "";
    if (text.find('%') != std::string::npos) return "'%' in a text that is not a format";
    if (kind == "keyword") {
        if (text.empty()) return "empty keyword";
        for (unsigned char c : text)
            if (isspace(c) || islower(c)) return "keyword must be one upper-case word";
    } else if (kind == "command") {
        // The length test requires at least one character after "C:", so "C:GCUT" passes and "C:"
        // does not.
        if (text.size() < 3 || text.compare(0, 2, "C:") != 0 || !allOf(text.substr(2), "_"))
            return "command name must be C: and upper-case letters, digits or '_'";
    } else if (kind == "key" || kind == "keyprefix") {
        if (!allOf(text, "_")) return "configuration key must be upper-case letters or digits";
    } else if (kind == "name" || kind == "optname") {
        if (text.empty() && kind == "name") return "empty name";
        for (unsigned char c : text)
            if (isspace(c)) return "name must not hold blanks";
    }
    return "";
}

// Cross-record rules: unique commands and keys, and no key that the pen prefix would catch.
bool checkAcross(const std::map<long, std::pair<std::string, int>>& texts,
                 const std::map<long, Signature>& sigs, const std::string& name,
                 std::string& error) {
    std::map<std::string, long> seen;
    std::string prefix;
    // The prefix is looked up in a pass of its own, because a key with a lower number must be
    // tested against it too.
    for (const auto& [number, sig] : sigs)
        if (sig.kind == "keyprefix") prefix = texts.at(number).first;
    for (const auto& [number, sig] : sigs) {
        if (sig.kind != "command" && sig.kind != "key" && sig.kind != "keyprefix") continue;
        const auto& [text, line] = texts.at(number);
        // The leading word keeps commands and keys apart, so the same text may serve once as each.
        // A keyprefix counts as a key here and may not equal one.
        std::string id = (sig.kind == "command" ? "command " : "key ") + text;
        auto [it, fresh] = seen.emplace(id, number);
        if (!fresh) {
            error = where(name, line) + id + " is already prompt " + std::to_string(it->second);
            return false;
        }
        // With a prefix PEN, a key PENCIL would be refused. The prefix record is not tested
        // against itself, as its kind is different.
        if (sig.kind == "key" && !prefix.empty() && text.compare(0, prefix.size(), prefix) == 0) {
            error = where(name, line) + "key " + text + " starts with the pen prefix " + prefix;
            return false;
        }
    }
    return true;
}

} // namespace

bool parsePromptSource(const std::string& source, const std::string& sourceName,
                       const std::string& signatures, const std::string& signatureName,
                       std::vector<std::string>& records, std::string& error) {
    std::map<long, Signature> sigs;
    // The signatures must be complete before the first text is read, since each text is checked
    // against its own.
    if (!parseSignatures(signatures, signatureName, sigs, error)) return false;
    std::map<long, std::pair<std::string, int>> texts;
    long last = -1;
    int lineNo = 0;
    for (const std::string& line : splitLines(source)) {
        ++lineNo;
        if (isCommentOrBlank(line)) continue;
        long number;
        size_t pos;
        if (!leadingNumber(line, number, pos) || (pos < line.size() && line[pos] != ' ')) {
            error = where(sourceName, lineNo) + "a line must start with a number and a blank";
            return false;
        }
        // Numbers must rise strictly, which also rules out duplicates. Starting from -1 lets
        // prompt 0 be the first; gaps are allowed.
        if (number <= last) {
            error = where(sourceName, lineNo) + "prompt " + std::to_string(number) +
                    " does not follow " + std::to_string(last);
            return false;
        }
        std::string text;
        // Exactly one blank after the number is dropped, so further blanks belong to the text. A
        // number standing alone gives an empty text.
        if (!unescape(pos < line.size() ? line.substr(pos + 1) : "", text)) {
            error = where(sourceName, lineNo) + "only \\n and \\\\ may follow a backslash";
            return false;
        }
        auto sig = sigs.find(number);
        std::string fault = checkText(text, sig == sigs.end() ? nullptr : &sig->second);
        if (!fault.empty()) {
            error = where(sourceName, lineNo) + "prompt " + std::to_string(number) + ": " + fault;
            return false;
        }
        texts.emplace(number, std::make_pair(text, lineNo));
        last = number;
    }
    // The opposite case, a text without a signature, is allowed and was checked above under the
    // general rules.
    for (const auto& [number, sig] : sigs) {
        if (!texts.count(number)) {
            error = where(signatureName, sig.line) + "prompt " + std::to_string(number) +
                    " has a signature but no text";
            return false;
        }
    }
    if (!checkAcross(texts, sigs, sourceName, error)) return false;
    // The index is the prompt number, so skipped numbers keep empty records: texts 0 and 3 give
    // four records. Without any text the table is empty.
    records.assign(last + 1, std::string());
    for (auto& [number, entry] : texts)
        records[number] = entry.first;
    return true;
}

// Stores the complement, so 'A' (0x41) becomes 0xBE. Applying it twice gives the byte back except
// for 0x1A, which ends as 0xE5.
unsigned char encodePromptByte(unsigned char value) {
    return value == 0xE5 ? value : (unsigned char)(255 - value);
}

// Lays the file out as a '$' title line followed by one line per record between bars, and encodes
// all of it, bars and line ends included. Empty records are written too, because a reader can tell
// a prompt's number just by its position.
std::string encodePromptFile(const std::vector<std::string>& records, const std::string& title) {
    std::string plain = "$" + title + "\n";
    for (const std::string& record : records)
        plain += "|" + record + "|\n";
    std::string stored;
    stored.reserve(plain.size());
    for (unsigned char c : plain)
        stored += (char)encodePromptByte(c);
    return stored;
}
