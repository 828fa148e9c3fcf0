// helpfiles.cpp - the host's help viewer (zcedHelp) and the command summaries of HELP.
//
// A help file (".uva") is plain UTF-8 text.  A line "[NAME]" opens the entry of a command or
// topic; its first sentence is its summary (the lines up to one that ends a sentence, or up to
// the first blank line), the lines after it its text.
// Lines starting with '#' are comments; the lines before the first entry are the file's
// introduction.  The viewer shows at the terminal the entry of the topic asked for, or the
// whole file when there is no such entry.
#include "zwstate.h"

#include <dirent.h>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

struct HelpEntry {
    std::wstring name; // upper case; empty for the introduction
    std::vector<std::wstring> lines;
};

// The entries of a help file, the introduction first; false when it cannot be read.
bool readHelpFile(const std::wstring& path, std::vector<HelpEntry>& entries) {
    std::ifstream in(zwNarrow(path));
    if (!in) return false;
    entries.assign(1, HelpEntry{});
    std::string raw;
    while (std::getline(in, raw)) {
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        if (!raw.empty() && raw[0] == '#') continue;
        std::wstring line = zwWiden(raw);
        std::wstring trimmed = zwTrim(line);
        if (trimmed.size() > 2 && trimmed.front() == L'[' && trimmed.back() == L']') {
            entries.push_back({zwUpper(zwTrim(trimmed.substr(1, trimmed.size() - 2))), {}});
            continue;
        }
        if (entries.back().lines.empty() && trimmed.empty()) continue; // before the summary
        entries.back().lines.push_back(line);
    }
    for (HelpEntry& e : entries)
        while (!e.lines.empty() && zwTrim(e.lines.back()).empty())
            e.lines.pop_back();
    return true;
}

// The entry's summary: its first sentence whole, even when it runs over several lines.
std::wstring summaryOf(const HelpEntry& e) {
    std::wstring summary;
    for (const std::wstring& line : e.lines) {
        std::wstring t = zwTrim(line);
        if (t.empty()) break;
        summary += (summary.empty() ? L"" : L" ") + t;
        if (std::wstring(L".!?:").find(t.back()) != std::wstring::npos) break;
    }
    return summary;
}

void showEntry(const HelpEntry& e) {
    if (!e.name.empty()) zwOut(e.name + L"\n");
    for (const std::wstring& line : e.lines)
        zwOut(line + L"\n");
}

// The folders whose help files HELP reads: the support path, then each loaded plug-in's own.
std::vector<std::string> helpFolders() {
    std::vector<std::string> dirs;
    const std::wstring& sp = zwHost().options.supportPath;
    for (size_t pos = 0; pos <= sp.size();) {
        size_t e = sp.find(L';', pos);
        std::wstring dir = sp.substr(pos, e == std::wstring::npos ? e : e - pos);
        if (!dir.empty()) dirs.push_back(zwNarrow(dir));
        if (e == std::wstring::npos) break;
        pos = e + 1;
    }
    for (const auto& p : zwHost().plugins) {
        size_t s = p->path.find_last_of('/');
        if (s != std::string::npos) dirs.push_back(p->path.substr(0, s));
    }
    return dirs;
}

} // namespace

int zcedHelp(const wchar_t* file, const wchar_t* topic, int) {
    std::wstring name = file ? file : L"";
    std::wstring wanted = topic ? zwUpper(zwTrim(topic)) : L"";
    if (ZwHost* h = zwHostOrNull()) h->display.push_back(L"help " + name + L" " + wanted);
    std::vector<HelpEntry> entries;
    if (!readHelpFile(name, entries)) {
        zwStartLine();
        zwOut(L"The help file " + name + L" cannot be opened.\n");
        return RTERROR;
    }
    zwStartLine();
    for (const HelpEntry& e : entries)
        if (!wanted.empty() && e.name == wanted) {
            showEntry(e);
            return RTNORM;
        }
    for (const HelpEntry& e : entries) {
        showEntry(e);
        zwOut(L"\n");
    }
    return RTNORM;
}

std::map<std::wstring, std::wstring> zwHelpSummaries() {
    std::map<std::wstring, std::wstring> summaries;
    for (const std::string& dir : helpFolders()) {
        DIR* d = opendir(dir.c_str());
        if (!d) continue;
        std::vector<std::string> files;
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n.size() > 4 && n.compare(n.size() - 4, 4, ".uva") == 0) files.push_back(n);
        }
        closedir(d);
        for (const std::string& f : files) {
            std::vector<HelpEntry> entries;
            if (!readHelpFile(zwWiden(dir + "/" + f), entries)) continue;
            for (const HelpEntry& e : entries)
                if (!e.name.empty() && !e.lines.empty()) summaries.emplace(e.name, summaryOf(e));
        }
    }
    return summaries;
}
