// input.cpp - the input functions: the answer queue, zcedInitGet and keyword matching, the
// zcedGet... functions with the host's result codes, transparent commands at a waiting prompt,
// the input point manager (point filter, input context reactors) and jigs.
//
// Every input prints its prompt, takes the next answer (typed command-line text first, then the
// queue, then standard input in interactive mode), echoes it and records it in the running
// command's log entry. A refused answer prints the host's message and asks again; running out
// of answers cancels.
#include "zwstate.h"

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cwctype>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

// ---- Answers ------------------------------------------------------------------------------------

static std::wstring trim(const std::wstring& s) {
    // Only spaces, tabs and carriage returns are cut; a newline inside the text stays. For a blank
    // string a is npos, so b must not be used.
    size_t a = s.find_first_not_of(L" \t\r"), b = s.find_last_not_of(L" \t\r");
    return a == std::wstring::npos ? L"" : s.substr(a, b - a + 1);
}

// ---- Signals and the terminal ----------------------------------------------------------------
// Ctrl-C at the terminal cancels what waits for input, as the host's Escape does; a request
// to stop (SIGTERM, SIGHUP) ends the input, so the session quits in order and the plug-ins
// get their unload messages. The handlers only write to a pipe that the reader watches.

namespace {
// Shared between the handler and the reader, hence volatile sig_atomic_t. g_interrupts is tested
// only for nonzero and then reset, so several Ctrl-C before the reader looks make one cancel.
// g_stop is never reset.
volatile sig_atomic_t g_interrupts = 0, g_stop = 0;
// Read end and write end of the wake-up pipe. While they are -1 the handler skips its write and
// the reader polls standard input alone.
int g_wake[2] = {-1, -1};

// Restricted to what is allowed in a signal handler: setting flags and calling write. errno is put
// back because the interrupted code may be about to test it.
void onSignal(int sig) {
    int saved = errno;
    if (sig == SIGINT)
        g_interrupts = g_interrupts + 1;
    else
        g_stop = 1;
    // The flag is set before the byte goes out, so a reader woken by the byte is sure to find it.
    // The pipe does not block: when it is full the byte is dropped, and the unread ones wake the
    // reader just as well.
    if (g_wake[1] >= 0) {
        char c = 1;
        ssize_t ignored = ::write(g_wake[1], &c, 1);
        (void)ignored;
    }
    errno = saved;
}

// One line typed at the terminal: 1 a line, 0 the end of the input (or a stop), -1 Ctrl-C.
int readTerminalLine(std::string& line) {
    // Both outlive the call. One read may bring several lines, and those after the first wait in
    // buffer for later calls; ended remembers that standard input has closed, so it is not polled
    // again.
    static std::string buffer;
    static bool ended = false;
    for (;;) {
        // The flags come before the buffered lines, so a stop or a Ctrl-C beats anything typed
        // ahead. Ctrl-C also throws that text away, so old input does not answer the next prompt.
        if (g_stop) return 0;
        if (g_interrupts) {
            g_interrupts = 0;
            buffer.clear();
            return -1;
        }
        size_t nl = buffer.find('\n');
        if (nl != std::string::npos) {
            line = buffer.substr(0, nl);
            buffer.erase(0, nl + 1);
            return 1;
        }
        // A last line without a newline still counts: with "abc" left at the end of the input this
        // call gives "abc" and the next one gives 0.
        if (ended) {
            if (buffer.empty()) return 0;
            line.swap(buffer);
            buffer.clear();
            return 1;
        }
        // A signal arriving after the flag tests above but before poll leaves its byte in the
        // pipe, so poll returns at once instead of sleeping through it. An interrupted poll leaves
        // revents at the zeros set here, and the loop goes back to the flags.
        pollfd fds[2] = {{0, POLLIN, 0}, {g_wake[0], POLLIN, 0}};
        if (::poll(fds, g_wake[0] >= 0 ? 2 : 1, -1) < 0 && errno != EINTR) ended = true;
        // Empties the pipe so that old bytes do not keep waking poll. The loop ends only because
        // the read end is non-blocking; otherwise the read after the last byte would hang.
        if (g_wake[0] >= 0 && (fds[1].revents & POLLIN)) {
            char drain[64];
            while (::read(g_wake[0], drain, sizeof drain) > 0) {
            }
        }
        // POLLHUP and POLLERR are followed by a read too, since it is the read's 0 or error that
        // marks the input as ended. Data still waiting at a hang-up is taken first.
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            char buf[4096];
            ssize_t n = ::read(0, buf, sizeof buf);
            if (n > 0)
                buffer.append(buf, static_cast<size_t>(n));
            else if (n == 0 || errno != EINTR)
                ended = true;
        }
    }
}
} // namespace

// May be called again: the pipe is made once and only the handlers are set anew. Without terminal,
// SIGINT keeps the handling it already had, while SIGTERM and SIGHUP are caught in both cases.
void zwCatchSignals(bool terminal) {
    // The pipe has to exist before the handlers are installed, or an early signal would set its
    // flag without waking the reader. Both ends are non-blocking: the handler must not stall on a
    // full pipe, nor the drain loop on an empty one.
    if (g_wake[0] < 0 && ::pipe(g_wake) == 0) {
        for (int fd : g_wake)
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    if (terminal) ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGHUP, &sa, nullptr);
}

bool zwStopRequested() {
    return g_stop != 0;
}

// Takes the next answer from the first source that has one: typed, then queue, then the terminal.
// Once none has, inputExhausted stays set and the terminal is not read again, but tokens added
// later to typed are still delivered.
bool zwNextToken(ZwToken& t) {
    ZwHost& h = zwHost();
    if (!h.typed.empty()) {
        t = h.typed.front();
        h.typed.pop_front();
        return true;
    }
    if (g_stop) h.queue.clear(); // asked to stop: no further answer is taken
    if (!h.queue.empty()) {
        t = h.queue.front();
        h.queue.pop_front();
        return true;
    }
    if (h.options.interactive && !h.inputExhausted) {
        std::string line;
        int got = readTerminalLine(line);
        if (got != 0) {
            // Ctrl-C becomes a kCancel token, so readAnswer treats it exactly like a cancel that
            // came from the queue. An empty line stays a text token here and is turned into Enter
            // there.
            t = ZwToken();
            if (got < 0) {
                t.kind = ZwToken::kCancel;
            } else {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                t.text = trim(zwWiden(line));
            }
            t.fromTerminal = true;
            return true;
        }
    }
    h.inputExhausted = true;
    return false;
}

// Goes to the head of typed, the first place zwNextToken looks, so this token is the very next
// answer.
void zwPushFront(const ZwToken& t) {
    zwHost().typed.push_front(t);
}

void zwTypeCommandLineText(const wchar_t* text) {
    ZwHost& h = zwHost();
    std::vector<ZwToken> done;
    for (const wchar_t* p = text; p && *p; p++) {
        if (*p == L' ' || *p == L'\n' || *p == L'\r') {
            ZwToken t;
            t.text = h.typedLine;
            done.push_back(t);
            h.typedLine.clear();
        } else {
            h.typedLine += *p;
        }
    }
    for (const ZwToken& t : done)
        h.typed.push_back(t);
}

// recordStack holds indexes into commandLog, and the last one belongs to the innermost running
// command. With no command running the answer is not recorded.
void zwRecordAnswer(const std::wstring& text) {
    ZwHost& h = zwHost();
    if (!h.recordStack.empty()) h.commandLog[h.recordStack.back()].answers.push_back(text);
}

// The text form of a token, used for the echo, for the log and as the answer of zcedGetString.
// Integers travel as doubles in v[0] and are cast back so that no decimals show.
std::wstring zwTokenText(const ZwToken& t) {
    switch (t.kind) {
    case ZwToken::kText:
        return t.text;
    case ZwToken::kPoint:
        return zwNum(t.v[0]) + L"," + zwNum(t.v[1]) + L"," + zwNum(t.v[2]);
    case ZwToken::kReal:
        return zwNum(t.v[0]);
    case ZwToken::kInt:
        return std::to_wstring(static_cast<long long>(t.v[0]));
    case ZwToken::kEname: {
        zds_name n = {t.name, 0};
        ZcDbObjectId id = zwIdFromName(n);
        wchar_t buf[20] = L"?";
        id.handle().getIntoAsciiBuffer(buf, 20);
        std::wstring e = L"<entity " + std::wstring(buf) + L">";
        if (t.hasPoint) // a pick list, as LISP prints it
            return L"(" + e + L" " + zwNum(t.v[0]) + L"," + zwNum(t.v[1]) + L"," + zwNum(t.v[2]) +
                   L")";
        return e;
    }
    case ZwToken::kPicks:
        return L"<selection set>";
    case ZwToken::kEnter:
        return L"";
    case ZwToken::kCancel:
        return L"^C";
    }
    return L"";
}

// Strips blanks and then one pair of surrounding quotes, so a path may hold spaces. The test b - a
// >= 1 keeps a lone quote from counting as both ends; two quotes alone give an empty string, since
// a ends up one past b.
std::wstring zwFileAnswer(const std::wstring& typed) {
    size_t a = typed.find_first_not_of(L" \t"), b = typed.find_last_not_of(L" \t");
    if (a == std::wstring::npos) return L"";
    if (b - a >= 1 && typed[a] == L'"' && typed[b] == L'"') a++, b--;
    return typed.substr(a, b + 1 - a);
}

// The whole text must be a finite number: "12abc" fails because end stops early, and "1e400" fails
// because it overflows to infinity. On failure out is left as it was.
bool zwParseNumber(const std::wstring& s, double* out) {
    std::wstring t = trim(s);
    if (t.empty()) return false;
    wchar_t* end = nullptr;
    double v = std::wcstod(t.c_str(), &end);
    if (!end || *end || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

// "x,y[,z]" or "@dx,dy[,dz]" (relative to LASTPOINT; *relative tells which).
bool zwParsePoint(const std::wstring& s, double out[3], bool* relative) {
    // "1,2" gives (1,2,0), while "5" is refused, which keeps a plain number apart from a point. An
    // empty part as in "1,,2" or "1,2," fails in zwParseNumber. The offset of a relative point is
    // returned as typed; adding the last point is up to the caller, as tokenPoint does. out is
    // written only when all parts are good.
    std::wstring t = trim(s);
    bool rel = !t.empty() && t[0] == L'@';
    if (rel) t.erase(0, 1);
    std::vector<std::wstring> parts;
    for (size_t pos = 0;;) {
        size_t c = t.find(L',', pos);
        parts.push_back(t.substr(pos, c == std::wstring::npos ? c : c - pos));
        if (c == std::wstring::npos) break;
        pos = c + 1;
    }
    double v[3] = {0, 0, 0};
    // A bare "@" means the last point itself: no parts are parsed and the offset stays (0,0,0).
    if (rel && t.empty())
        parts.clear();
    else if (parts.size() < 2 || parts.size() > 3)
        return false;
    for (size_t i = 0; i < parts.size(); i++)
        if (!zwParseNumber(parts[i], &v[i])) return false;
    out[0] = v[0], out[1] = v[1], out[2] = v[2];
    if (relative) *relative = rel;
    return true;
}

// ---- Keywords -----------------------------------------------------------------------------------

namespace {
// Parallel lists: the word at index i of global is the language-independent form of the word at
// index i of local. global may be shorter or empty.
struct Keywords {
    std::vector<std::wstring> local, global;
};

// Words before a lone "_" are local and those after it global, so "Ja Nein _ Yes No" pairs Ja with
// Yes and Nein with No. A word that merely begins with an underscore does not switch lists.
Keywords parseKeywords(const std::wstring& list) {
    Keywords k;
    bool inGlobal = false;
    size_t pos = 0;
    while (pos < list.size()) {
        size_t a = list.find_first_not_of(L' ', pos);
        if (a == std::wstring::npos) break;
        size_t b = list.find(L' ', a);
        std::wstring w = list.substr(a, b == std::wstring::npos ? b : b - a);
        pos = b == std::wstring::npos ? list.size() : b;
        if (w == L"_") {
            inGlobal = true;
            continue;
        }
        (inGlobal ? k.global : k.local).push_back(w);
    }
    return k;
}

// True when typed names the keyword: the whole word; a prefix covering its capitals when they
// lead the word; or exactly its capitals. A word without capitals must be typed whole.
bool keywordMatches(const std::wstring& kw, const std::wstring& typed) {
    // Case counts only in the keyword, where it marks the abbreviation. For "LType", "LT" and
    // "lty" match but "L" is too short. For "eXit" the capital does not lead, so "x" and "exit"
    // match but "ex" does not.
    std::wstring ut = zwUpper(typed), uk = zwUpper(kw), caps;
    size_t leading = 0;
    for (wchar_t c : kw)
        if (std::iswupper(static_cast<wint_t>(c))) caps += c;
    while (leading < kw.size() && std::iswupper(static_cast<wint_t>(kw[leading])))
        leading++;
    if (ut.empty()) return false;
    if (ut == uk) return true;
    if (caps.empty()) return false;
    if (leading == caps.size() && ut.size() >= leading && uk.compare(0, ut.size(), ut) == 0)
        return true;
    return ut == caps;
}

// The keyword the answer names, as the list spells it (global form when there is one).
bool matchKeyword(const std::wstring& list, const std::wstring& text, std::wstring& out) {
    // The first match in list order wins, so an abbreviation that fits two words names the earlier
    // one. out is changed only on a match.
    Keywords k = parseKeywords(list);
    std::wstring t = trim(text);
    if (t.empty()) return false;
    if (t[0] == L'_') {
        std::wstring g = t.substr(1);
        // A leading underscore asks for the global names; a list without them is searched by its
        // local names instead. With "Ja Nein _ Yes No", "_N" finds No.
        const auto& names = k.global.empty() ? k.local : k.global;
        for (const std::wstring& w : names)
            if (keywordMatches(w, g)) {
                out = w;
                return true;
            }
        return false;
    }
    for (size_t i = 0; i < k.local.size(); i++)
        if (keywordMatches(k.local[i], t)) {
            // A local word without a partner in the global list is returned as itself. In the list
            // above "J" gives Yes.
            out = i < k.global.size() ? k.global[i] : k.local[i];
            return true;
        }
    return false;
}

// The settings of one input, held by the function that asks, so they still apply when a refused
// answer makes it ask again.
struct Ask {
    int flags = 0;
    std::wstring keywords;
};

// zcedInitGet settings serve one input only, so they are cleared as they are taken. The input
// functions call this before reading their first answer; a transparent command run at the prompt
// therefore does not inherit the waiting input's settings. Calling it twice in one input would
// give empty settings the second time.
Ask takeInitGet() {
    ZwHost& h = zwHost();
    Ask a;
    if (h.initget.pending) {
        a.flags = h.initget.flags;
        a.keywords = h.initget.keywords;
    }
    h.initget = ZwInputState();
    return a;
}

// Prints the prompt and takes one answer. Answers RTNORM with the token, RTCAN, or RTERROR for
// "^E" (the host failed to take the input).
int readAnswer(const std::wstring& prompt, ZwToken& t) {
    // Goes round again only after a transparent command, so the prompt is shown anew. Each answer
    // taken is echoed and recorded before it is examined, so cancels and transparent commands
    // appear in the log too, with the text as it was before trimming.
    for (;;) {
        zwOut(prompt);
        if (!zwNextToken(t)) {
            zwOut(L"*Cancel*\n");
            return RTCAN;
        }
        std::wstring text = zwTokenText(t);
        zwEcho(t, text + L"\n");
        zwRecordAnswer(text);
        if (t.kind == ZwToken::kCancel || (t.kind == ZwToken::kText && trim(t.text) == L"^C")) {
            zwOut(L"*Cancel*\n");
            return RTCAN;
        }
        if (t.kind == ZwToken::kText && trim(t.text) == L"^E") {
            zwOut(L"*Error*\n"); // the host failed to take the answer
            return RTERROR;
        }
        // Callers get trimmed text, and blank text as kEnter, so they need to test only for
        // kEnter. An answer that zwTryTransparent accepts is used up here and never reaches them.
        if (t.kind == ZwToken::kText) {
            t.text = trim(t.text);
            if (t.text.empty())
                t.kind = ZwToken::kEnter;
            else if (zwTryTransparent(t))
                continue;
        }
        return RTNORM;
    }
}

// Keeps lastInputStatus equal to the code the caller receives, so an exit after a prompt should go
// through here.
int finish(int rc) {
    zwHost().lastInputStatus = rc;
    return rc;
}

// Keyword or arbitrary text: RTKWORD with the text kept for zcedGetInput, or 0 when neither.
int keywordOrText(const Ask& a, const ZwToken& t) {
    // The keyword list is tried before RSG_OTHER, so a known word comes back in the list's
    // spelling and only other text comes back as typed. The number and point functions call this
    // after their own parsing, so a keyword that reads as a number is taken as the number.
    if (t.kind != ZwToken::kText) return 0;
    std::wstring kw;
    if (matchKeyword(a.keywords, t.text, kw)) {
        zwHost().lastKeyword = kw;
        return RTKWORD;
    }
    if (a.flags & RSG_OTHER) {
        zwHost().lastKeyword = t.text;
        return RTKWORD;
    }
    return 0;
}

// Prints the refusal itself, so the caller only has to ask again. With both flags set, 0 gets the
// "positive and nonzero" message and -1 the "positive" one.
bool numberChecks(const Ask& a, double v) {
    if ((a.flags & RSG_NOZERO) && v == 0) {
        zwOut(a.flags & RSG_NONEG ? L"Value must be positive and nonzero.\n"
                                  : L"Value must be nonzero.\n");
        return false;
    }
    if ((a.flags & RSG_NONEG) && v < 0) {
        zwOut(L"Value must be positive.\n");
        return false;
    }
    return true;
}

// The result is in UCS coordinates. It may be partly changed when a relative point fails, so
// callers use it only on true.
bool tokenPoint(const ZwToken& t, double out[3]) {
    if (t.kind == ZwToken::kPoint) {
        if (!std::isfinite(t.v[0]) || !std::isfinite(t.v[1]) || !std::isfinite(t.v[2]))
            return false;
        out[0] = t.v[0], out[1] = t.v[1], out[2] = t.v[2];
        return true;
    }
    bool rel = false;
    if (t.kind != ZwToken::kText || !zwParsePoint(t.text, out, &rel)) return false;
    // lastPoint is kept in world coordinates and the typed offset is in the UCS, so the last point
    // is converted before adding: with it at UCS (5,5,0), "@1,2" gives (6,7,0). The sum is tested
    // again because two finite numbers can overflow.
    if (rel) {
        ZcGePoint3d last = zwHost().lastPoint;
        double l[3] = {last.x, last.y, last.z}, lu[3];
        zwWcsToUcs(l, lu, false);
        for (int i = 0; i < 3; i++) {
            out[i] += lu[i];
            if (!std::isfinite(out[i])) return false;
        }
    }
    return true;
}

bool tokenNumber(const ZwToken& t, double* v) {
    if (t.kind == ZwToken::kReal || t.kind == ZwToken::kInt) {
        if (!std::isfinite(t.v[0])) return false;
        *v = t.v[0];
        return true;
    }
    return t.kind == ZwToken::kText && zwParseNumber(t.text, v);
}

// Passes a point answer (UCS) through the registered point filter of the document.
void filterPoint(double p[3]) {
    // The filter works in world coordinates, the caller in the UCS. p is rewritten only when the
    // filter supplies a new point, but lastPoint is set in either case, after m_last has passed
    // the previous one to the filter.
    ZcApDocument::Impl* d = zwCurDoc();
    double w[3];
    zwUcsToWcs(p, w, false);
    if (d && d->ipm.m_filter) {
        ZcEdInputPoint in;
        in.m_computed = ZcGePoint3d(w[0], w[1], w[2]);
        in.m_hasComputed = true;
        in.m_last = zwHost().lastPoint;
        ZcEdInputPointFilterResult r;
        d->ipm.m_filter->processInputPoint(in, r);
        if (r.m_hasNew) {
            w[0] = r.m_newPoint.x, w[1] = r.m_newPoint.y, w[2] = r.m_newPoint.z;
            zwWcsToUcs(w, p, false);
        }
    }
    zwHost().lastPoint = ZcGePoint3d(w[0], w[1], w[2]);
}

void contextBegin(const double* base, const std::wstring& prompt, const Ask& a) {
    ZcApDocument::Impl* d = zwCurDoc();
    if (!d) return;
    ZcGePoint3d b;
    if (base) b = ZcGePoint3d(base[0], base[1], base[2]);
    // Loops over a copy, so a reactor that adds or removes one during its callback does not
    // invalidate the iteration.
    std::vector<ZcEdInputContextReactor*> rs = d->ipm.m_reactors;
    for (auto* r : rs)
        r->beginGetPoint(base ? &b : nullptr, prompt.c_str(), a.flags, a.keywords.c_str());
}

// Must follow contextBegin once on every way out of the input, cancels included, so that reactors
// see matched pairs. The keyword is copied first, so its pointer stays good even if a callback
// changes lastKeyword.
void contextEnd(int rc, const double* p) {
    ZcApDocument::Impl* d = zwCurDoc();
    if (!d) return;
    ZcGePoint3d pt = p ? ZcGePoint3d(p[0], p[1], p[2]) : ZcGePoint3d();
    std::vector<ZcEdInputContextReactor*> rs = d->ipm.m_reactors;
    std::wstring kw = rc == RTKWORD ? zwHost().lastKeyword : L"";
    for (auto* r : rs)
        r->endGetPoint(rc, pt, rc == RTKWORD ? kw.c_str() : nullptr);
}

// Shared body of zcedGetPoint and zcedGetCorner.
int getPointLike(const double* base, const wchar_t* prompt, double* result) {
    // base is only passed on to the reactors and does not affect the point. result is written on
    // RTNORM alone, after the filter has had its say.
    Ask a = takeInitGet();
    std::wstring pr = prompt ? prompt : L"";
    contextBegin(base, pr, a);
    int rc = RTCAN;
    for (;;) {
        ZwToken t;
        if ((rc = readAnswer(pr, t)) != RTNORM) break; // also after a refused answer
        if (t.kind == ZwToken::kEnter) {
            if (a.flags & RSG_NONULL) {
                zwOut(L"Point or option keyword required.\n");
                continue;
            }
            rc = RTNONE;
            break;
        }
        double p[3];
        if (tokenPoint(t, p)) {
            filterPoint(p);
            for (int i = 0; i < 3; i++)
                result[i] = p[i];
            rc = RTNORM;
            break;
        }
        // A 0 left in rc here means the answer was refused; the next readAnswer overwrites it, so
        // the loop never ends with 0.
        if ((rc = keywordOrText(a, t)) != 0) break;
        zwOut(L"Invalid point.\n");
    }
    contextEnd(rc, rc == RTNORM ? result : nullptr);
    return finish(rc);
}

// Distance or angle from a second point when no base was given: asks "Second point: ".
int secondPoint(const double first[3], double second[3]) {
    // Only a point, a cancel or an error ends this. Enter and keywords are refused like any other
    // text that is not a point.
    for (;;) {
        ZwToken t;
        if (int rc = readAnswer(L"Second point: ", t); rc != RTNORM) return rc;
        if (tokenPoint(t, second)) return RTNORM;
        zwOut(L"Invalid point.\n");
        (void)first;
    }
}

// Distance (angle = false) or angle input; angles are typed in degrees.
int getDistOrAngle(const double* base, const wchar_t* prompt, double* result, bool angle) {
    // An answer is tried as a number, then as a point, then as a keyword. A point is measured from
    // base, or, without a base, becomes the first of two points.
    Ask a = takeInitGet();
    std::wstring pr = prompt ? prompt : L"";
    for (;;) {
        ZwToken t;
        if (int rc = readAnswer(pr, t); rc != RTNORM) return finish(rc);
        if (t.kind == ZwToken::kEnter) {
            if (a.flags & RSG_NONULL) {
                zwOut(angle ? L"Requires an angle or two points.\n"
                            : L"Requires numeric distance or two points.\n");
                continue;
            }
            return finish(RTNONE);
        }
        double v = 0, p[3];
        if (tokenNumber(t, &v)) {
            if (angle) {
                // Brings the angle into 0 to 2 pi: 450 degrees becomes pi/2, and -90 leaves fmod
                // as -pi/2 and is shifted to 3 pi/2. The zero and negative flags are not applied
                // to angles.
                v = std::fmod(v * M_PI / 180.0, 2 * M_PI);
                if (v < 0) v += 2 * M_PI;
            } else if (!numberChecks(a, v)) {
                continue;
            }
            *result = v;
            return finish(RTNORM);
        }
        if (tokenPoint(t, p)) {
            double from[3], to[3];
            if (base) {
                for (int i = 0; i < 3; i++)
                    from[i] = base[i], to[i] = p[i];
            } else {
                for (int i = 0; i < 3; i++)
                    from[i] = p[i];
                if (int rc = secondPoint(from, to); rc != RTNORM) return finish(rc);
            }
            // The distance is taken in the XY plane: from (0,0,0) to (3,4,12) it is 5.
            v = angle ? zcutAngle(from, to) : std::hypot(to[0] - from[0], to[1] - from[1]);
            // Two equal points give 0, which RSG_NOZERO refuses. The loop then starts over at the
            // first prompt, so without a base both points are asked for again.
            if (!angle && !numberChecks(a, v)) continue;
            *result = v;
            return finish(RTNORM);
        }
        if (int rc = keywordOrText(a, t)) return finish(rc);
        zwOut(angle ? L"Requires an angle or two points.\n"
                    : L"Requires numeric distance or two points.\n");
    }
}
} // namespace

bool zwMatchKeyword(const std::wstring& list, const std::wstring& text, std::wstring& out) {
    return matchKeyword(list, text, out);
}

// Runs 'NAME typed at a waiting prompt. Answers false when the answer is not one.
bool zwTryTransparent(const ZwToken& t) {
    // True means the answer has been dealt with, also when the command was refused, so readAnswer
    // just prompts again. A lone apostrophe is ordinary text.
    if (t.kind != ZwToken::kText || t.text.size() < 2 || t.text[0] != L'\'') return false;
    std::wstring name = t.text.substr(1);
    ZcEdCommandStack* cs =
        ZcEdCommandStack::cast(zcrxSysRegistry()->at(L"ZCAD_REGISTERED_COMMANDS"));
    // Registered commands come first; a host command is looked up only when none has the name. A
    // name found in neither is not refused here but handed to zwRunCommand.
    ZcEdCommand* c = cs->lookupCmd(name.c_str());
    const ZwHostCommand* hc = c ? nullptr : zwFindHostCommand(zwUpper(name));
    bool transparent = c ? (c->m_flags & ZCRX_CMD_TRANSPARENT) != 0 : hc && hc->transparent;
    if ((c || hc) && !transparent) {
        zwOut(L"** That command may not be invoked transparently **\n");
        return true;
    }
    zwOut(L">>");
    zwRunCommand(name, L"transparent");
    zwOut(L"Resuming command.\n");
    return true;
}

// ---- The input functions ------------------------------------------------------------------------

int zcedInitGet(int flags, const wchar_t* keywords) {
    // Replaces earlier settings as a whole; flags from two calls are not combined. takeInitGet
    // uses them up at the next input.
    ZwHost& h = zwHost();
    h.initget.flags = flags;
    h.initget.keywords = keywords ? keywords : L"";
    h.initget.pending = true;
    return RTNORM;
}

// A missing result fails before takeInitGet runs, so the settings of zcedInitGet stay pending for
// the next input. The other functions that test result first behave the same way.
int zcedGetPoint(const zds_point base, const wchar_t* prompt, zds_point result) {
    return result ? getPointLike(base, prompt, result) : RTERROR;
}

int zcedGetCorner(const zds_point base, const wchar_t* prompt, zds_point result) {
    if (!base || !result) return RTERROR;
    return getPointLike(base, prompt, result);
}

int zcedGetDist(const zds_point base, const wchar_t* prompt, double* result) {
    return result ? getDistOrAngle(base, prompt, result, false) : RTERROR;
}

int zcedGetAngle(const zds_point base, const wchar_t* prompt, double* result) {
    return result ? getDistOrAngle(base, prompt, result, true) : RTERROR;
}

int zcedGetOrient(const zds_point base, const wchar_t* prompt, double* result) {
    return zcedGetAngle(base, prompt, result);
}

int zcedGetReal(const wchar_t* prompt, double* result) {
    if (!result) return RTERROR;
    Ask a = takeInitGet();
    std::wstring pr = prompt ? prompt : L"";
    for (;;) {
        ZwToken t;
        if (int rc = readAnswer(pr, t); rc != RTNORM) return finish(rc);
        if (t.kind == ZwToken::kEnter) {
            if (a.flags & RSG_NONULL) {
                zwOut(L"Requires numeric value.\n");
                continue;
            }
            return finish(RTNONE);
        }
        double v = 0;
        if (tokenNumber(t, &v)) {
            if (!numberChecks(a, v)) continue;
            *result = v;
            return finish(RTNORM);
        }
        if (int rc = keywordOrText(a, t)) return finish(rc);
        zwOut(L"Requires numeric value.\n");
    }
}

int zcedGetInt(const wchar_t* prompt, int* result) {
    if (!result) return RTERROR;
    Ask a = takeInitGet();
    std::wstring pr = prompt ? prompt : L"";
    for (;;) {
        ZwToken t;
        if (int rc = readAnswer(pr, t); rc != RTNORM) return finish(rc);
        if (t.kind == ZwToken::kEnter) {
            if (a.flags & RSG_NONULL) {
                zwOut(L"Requires an integer value.\n");
                continue;
            }
            return finish(RTNONE);
        }
        double v = 0;
        if (tokenNumber(t, &v)) {
            // The value is parsed as a double, so "3.0" passes and "3.5" does not. The range is
            // tested before the cast to int, and 40000 is refused.
            if (v != std::floor(v) || v < -32768 || v > 32767) {
                zwOut(L"Requires an integer between -32768 and 32767.\n");
                continue;
            }
            if (!numberChecks(a, v)) continue;
            *result = static_cast<int>(v);
            return finish(RTNORM);
        }
        if (int rc = keywordOrText(a, t)) return finish(rc);
        zwOut(L"Requires an integer value.\n");
    }
}

int zcedGetString(int cronly, const wchar_t* prompt, wchar_t* result, size_t size) {
    if (!result || size == 0) return RTERROR;
    // The flags and keywords have no effect on strings, but must still be taken or they would leak
    // into the next input.
    takeInitGet();
    ZwToken t;
    if (int rc = readAnswer(prompt ? prompt : L"", t); rc != RTNORM) return finish(rc);
    // Enter is a valid empty string here and returns RTNORM, not RTNONE as in the other functions.
    std::wstring s = t.kind == ZwToken::kEnter ? L"" : zwTokenText(t);
    // Without cronly a space ends the string, and the rest answers the next input as one token:
    // "abc def ghi" returns "abc" and leaves "def ghi" at the head of typed.
    if (!cronly) {
        size_t sp = s.find(L' ');
        if (sp != std::wstring::npos) {
            ZwToken rest;
            rest.text = trim(s.substr(sp + 1));
            zwPushFront(rest);
            s.resize(sp);
        }
    }
    // The extra 1 is for the terminator. With size 4, "abcdef" is stored as "abc" and reported as
    // truncated.
    if (s.size() + 1 > size) {
        wcsncpy(result, s.c_str(), size - 1);
        result[size - 1] = 0;
        return finish(RTINPUTTRUNCATED);
    }
    wcscpy(result, s.c_str());
    return finish(RTNORM);
}

int zcedGetKword(const wchar_t* prompt, wchar_t* result, size_t size) {
    if (!result || size == 0) return RTERROR;
    Ask a = takeInitGet();
    std::wstring pr = prompt ? prompt : L"";
    for (;;) {
        ZwToken t;
        if (int rc = readAnswer(pr, t); rc != RTNORM) return finish(rc);
        if (t.kind == ZwToken::kEnter) {
            if (a.flags & RSG_NONULL) {
                zwOut(L"Invalid option keyword.\n");
                continue;
            }
            result[0] = 0;
            return finish(RTNONE);
        }
        // A match is reported as RTNORM, not RTKWORD. If the keyword does not fit, result is
        // untouched and the text stays in lastKeyword, so zcedGetInput can fetch it with a larger
        // buffer.
        if (keywordOrText(a, t)) {
            const std::wstring& kw = zwHost().lastKeyword;
            if (kw.size() + 1 > size) return finish(RTINPUTTRUNCATED);
            wcscpy(result, kw.c_str());
            return finish(RTNORM);
        }
        zwOut(L"Invalid option keyword.\n");
    }
}

// Reads the text left by the last keyword answer without clearing it, so it can be called again.
// It asks for nothing and leaves lastInputStatus alone.
int zcedGetInput(wchar_t* result, size_t size) {
    if (!result || size == 0) return RTERROR;
    const std::wstring& kw = zwHost().lastKeyword;
    if (kw.size() + 1 > size) return RTINPUTTRUNCATED;
    wcscpy(result, kw.c_str());
    return RTNORM;
}

// ---- Input point manager ------------------------------------------------------------------------

Zcad::ErrorStatus ZcEdInputPointManager::registerPointFilter(ZcEdInputPointFilter* f) {
    // One filter at a time; registering while one is active fails, even with the same filter. Only
    // the pointer is kept and filterPoint calls through it, so the filter must live until it is
    // revoked.
    if (!f) return Zcad::eInvalidInput;
    if (m_filter) return Zcad::eAlreadyActive;
    m_filter = f;
    return Zcad::eOk;
}

Zcad::ErrorStatus ZcEdInputPointManager::revokePointFilter() {
    if (!m_filter) return Zcad::eNotRegistered;
    m_filter = nullptr;
    return Zcad::eOk;
}

Zcad::ErrorStatus ZcEdInputPointManager::addInputContextReactor(ZcEdInputContextReactor* r) {
    if (!r) return Zcad::eInvalidInput;
    // Duplicates are refused so that a reactor hears each begin and end once. It also lets the
    // removal stop at the first match.
    for (auto* x : m_reactors)
        if (x == r) return Zcad::eDuplicateKey;
    m_reactors.push_back(r);
    return Zcad::eOk;
}

Zcad::ErrorStatus ZcEdInputPointManager::removeInputContextReactor(ZcEdInputContextReactor* r) {
    for (size_t i = 0; i < m_reactors.size(); i++)
        if (m_reactors[i] == r) {
            m_reactors.erase(m_reactors.begin() + static_cast<long>(i));
            return Zcad::eOk;
        }
    return Zcad::eKeyNotFound;
}

// ---- Jigs
// -----------------------------------------------------------------------------------------

void ZcEdJig::setDispPrompt(const wchar_t* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    m_prompt = zwFormatV(fmt ? fmt : L"", ap);
    va_end(ap);
}

// Stays in force for later drags until it is set again, unlike the settings of zcedInitGet, which
// last for one input.
Zcad::ErrorStatus ZcEdJig::setKeywordList(const wchar_t* kw) {
    m_keywords = kw ? kw : L"";
    return Zcad::eOk;
}

// One drag: "drag X,Y" answers are samples, a point ends it (see zced.h).
ZcEdJig::DragStatus ZcEdJig::drag() {
    // Built from the jig's own keywords; takeInitGet is not called, so settings pending from
    // zcedInitGet are left for the next input function.
    Ask a;
    a.keywords = m_keywords;
    contextBegin(nullptr, m_prompt, a);
    DragStatus result = kCancel;
    for (;;) {
        ZwToken t;
        if (readAnswer(m_prompt, t) != RTNORM) break;
        if (t.kind == ZwToken::kEnter) {
            result = kNull;
            break;
        }
        // Tests whether the text starts with "drag ", so "drag 3,4" is a sample at 3,4 and "3,4"
        // alone is the final point.
        bool sample = t.kind == ZwToken::kText && t.text.rfind(L"drag ", 0) == 0;
        ZwToken pt = t;
        if (sample) pt.text = t.text.substr(5);
        double p[3], w[3];
        if (tokenPoint(pt, p)) {
            // The sample and the state must be set before sampler runs, because its acquire calls
            // read them instead of asking for input. State 1 is a passing sample, 2 the final
            // point, and 0 means no drag is running.
            zwUcsToWcs(p, w, false);
            m_sample = ZcGePoint3d(w[0], w[1], w[2]);
            m_state = sample ? 1 : 2;
            DragStatus s = sampler();
            // update is skipped when the sampler reports no change or a cancel. A cancel on a
            // passing sample does not end the drag; on the final point it becomes the result,
            // while any other status ends as kNormal.
            if (s != kNoChange && s != kCancel) update();
            if (!sample) {
                zwHost().lastPoint = m_sample;
                result = s == kCancel ? kCancel : kNormal;
                break;
            }
            continue;
        }
        std::wstring kw;
        Keywords k = parseKeywords(m_keywords);
        if (t.kind == ZwToken::kText && matchKeyword(m_keywords, t.text, kw)) {
            zwHost().lastKeyword = kw;
            // matchKeyword returns the global spelling when there is one, so the index is looked
            // up in that same list. With "Exit Flip", "F" is at index 1 and gives kKW1 + 1.
            const auto& names = k.global.empty() ? k.local : k.global;
            for (size_t i = 0; i < names.size(); i++)
                if (names[i] == kw) result = static_cast<DragStatus>(kKW1 + static_cast<int>(i));
            break;
        }
        zwOut(L"Invalid point.\n");
    }
    // Back to the idle state, so acquire calls made outside a drag answer kCancel.
    m_state = 0;
    double fp[3] = {m_sample.x, m_sample.y, m_sample.z};
    contextEnd(result == kNormal ? RTNORM
               : result == kNull ? RTNONE
                                 : RTCAN,
               result == kNormal ? fp : nullptr);
    zwHost().lastInputStatus = result == kCancel ? RTCAN : RTNORM;
    return result;
}

// Derives a value from the current sample and reads no answer. Kind 0 writes three doubles, so out
// must have room for them; kind 1 writes the distance in space and kind 2 the angle in the XY
// plane, both from the origin when base is null.
ZcEdJig::DragStatus ZcEdJig::acquire(int kind, double* out, const ZcGePoint3d* base) {
    if (m_state == 0) return kCancel;
    if (kind == 0) {
        out[0] = m_sample.x, out[1] = m_sample.y, out[2] = m_sample.z;
    } else if (kind == 1) {
        ZcGePoint3d b = base ? *base : ZcGePoint3d::kOrigin;
        *out = m_sample.distanceTo(b);
    } else {
        ZcGePoint3d b = base ? *base : ZcGePoint3d::kOrigin;
        // atan2 gives -pi to pi, and negative angles are moved up by a full turn: a sample
        // straight below the base gives 3 pi/2 instead of -pi/2.
        double a = std::atan2(m_sample.y - b.y, m_sample.x - b.x);
        *out = a < 0 ? a + 2 * M_PI : a;
    }
    return kNormal;
}

ZcEdJig::DragStatus ZcEdJig::acquirePoint(ZcGePoint3d& p) {
    double v[3];
    DragStatus s = acquire(0, v, nullptr);
    // On kCancel v was never filled, so p keeps its old value.
    if (s == kNormal) p = ZcGePoint3d(v[0], v[1], v[2]);
    return s;
}
ZcEdJig::DragStatus ZcEdJig::acquirePoint(ZcGePoint3d& p, const ZcGePoint3d&) {
    return acquirePoint(p);
}
ZcEdJig::DragStatus ZcEdJig::acquireDist(double& d) {
    return acquire(1, &d, nullptr);
}
ZcEdJig::DragStatus ZcEdJig::acquireDist(double& d, const ZcGePoint3d& base) {
    return acquire(1, &d, &base);
}
ZcEdJig::DragStatus ZcEdJig::acquireAngle(double& a) {
    return acquire(2, &a, nullptr);
}
ZcEdJig::DragStatus ZcEdJig::acquireAngle(double& a, const ZcGePoint3d& base) {
    return acquire(2, &a, &base);
}

// Returns a null id when there is no entity or database, or when model space cannot be opened for
// writing.
ZcDbObjectId ZcEdJig::append() {
    ZcDbEntity* e = entity();
    ZcDbDatabase* db = zwCurDb();
    ZcDbObjectId id;
    ZcDbBlockTableRecord* ms = nullptr;
    if (!e || !db || zcdbOpenObject(ms, db->zwImpl()->modelSpace, ZcDb::kForWrite) != Zcad::eOk)
        return id;
    // The entity is closed only once the database has taken it; if appending fails it stays open
    // for the jig's owner. Model space is closed either way.
    if (ms->appendZcDbEntity(id, e) == Zcad::eOk) e->close();
    ms->close();
    return id;
}

// ---- Dragging a selection set ------------------------------------------------------------------

// One sample of zcedDragGen: the sampler sees the UCS point and an identity matrix.
static void dragSample(int (*sampler)(zds_point, zds_matrix), const double p[3]) {
    // Hands the sampler a copy, so whatever it writes to its arguments does not change the point
    // that zcedDragGen returns. Its return value is not used.
    zds_point point = {p[0], p[1], p[2]};
    zds_matrix matrix = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    sampler(point, matrix);
}

int zcedDragGen(const zds_name ss, const wchar_t* prompt, int,
                int (*sampler)(zds_point, zds_matrix), zds_point result) {
    int32_t length = 0;
    // The length only proves that the selection set is valid. This failure comes before
    // takeInitGet and contextBegin, so pending settings survive and no reactor is called.
    if (!sampler || !result || zcedSSLength(ss, &length) != RTNORM) return finish(RTERROR);
    Ask a = takeInitGet();
    std::wstring pr = prompt ? prompt : L"";
    contextBegin(nullptr, pr, a);
    int rc = RTCAN;
    for (;;) {
        ZwToken t;
        if ((rc = readAnswer(pr, t)) != RTNORM) break;
        if (t.kind == ZwToken::kEnter) {
            rc = RTNONE;
            break;
        }
        bool sample = t.kind == ZwToken::kText && t.text.rfind(L"drag ", 0) == 0;
        ZwToken pt = t;
        if (sample) pt.text = t.text.substr(5);
        double p[3];
        if (!tokenPoint(pt, p)) {
            zwOut(L"Invalid point.\n");
            continue;
        }
        // The final point goes through the sampler as well, so it sees the end position before the
        // drag returns. Passing samples loop back without touching result.
        dragSample(sampler, p);
        if (sample) continue;
        for (int i = 0; i < 3; i++)
            result[i] = p[i];
        // rc is still RTNORM from readAnswer, so contextEnd gets the point and the caller sees
        // success.
        break;
    }
    contextEnd(rc, rc == RTNORM ? result : nullptr);
    return finish(rc);
}
