/*
 * input.cpp - the input functions over the host's command-line questions, the last input
 * status, and the small output and geometric helpers that go with them.
 *
 *   SetLastInputStatus, GetLastInputStatus, GetKeywordChoice, PromptPointOrKeyword,
 *   GetPointOrKeyword, PromptNextPoint, GetBasePoint, GetSecondPoint, GetDisplacement,
 *   GetOptionalPoint, GetPointWithDefault, GetPointWithDefaultStatus,
 *   GetRequiredPointWithDefault, GetDistance, GetDistanceOrKeyword, GetReal,
 *   GetRealOrKeyword, GetRealOrBox, GetInteger, GetString, PausePrompt, GetPointAndAngle,
 *   GetRotation, GetRotationNoReference, GetScaleFactors, GetRectangleSize, GetSkewAngle,
 *   GetPointDistanceAngle, PrintEntityError, PrintFormatted, DrawTempRectangle,
 *   GetArcStartMidEnd, PixelAngleTo
 *
 * Each question is: a new line, zcedInitGet with the row's flags and keywords, the host's
 * question, then a switch over the host's answer.  Only the answers a row names are taken;
 * anything else the host answers (an error among them) refuses the input with the status
 * kept.  A typed keyword is read back with zcedGetInput; when the host cannot give it back
 * (it does not fit the buffer) the status is 102.
 */
#include "frame/prompts.h"
#include "frame/report.h"
#include "frame/utils.h"
#include "interact/input.h"
#include "interact/interactstate.h"
#include "interact/promptids.h"
#include "zced.h"
#include "zwwin.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <cwctype>

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kPi = 3.14159265358979323846;

// The table of an input without one: only the end row, so an arbitrary text answers -1.
const KeywordEntry kNoKeywords[] = {{nullptr, -1}};

wchar_t* inputBuffer() {
    return interact().inputBuffer;
}

void newLine() {
    zcedPrompt(L"\n");
}

// The base point as the host takes it: z = 0; null stays null.
const double* hostBase(const GeoPoint* base, double (&store)[3]) {
    if (!base) return nullptr;
    store[0] = base->x, store[1] = base->y, store[2] = 0;
    return store;
}

// Reads a typed keyword back and looks it up: 1 with its table value, or 0 with status 102
// when the host cannot give the text back.
int readKeyword(const KeywordEntry* table, int32_t* value) {
    if (zcedGetInput(inputBuffer(), kInputBufferChars) != RTNORM) {
        SetLastInputStatus(kInputUnreadable);
        return 0;
    }
    *value = FindKeywordUpper(table ? table : kNoKeywords, inputBuffer());
    return 1;
}

// After a keyword answer: the status is the table's value of the typed text, or 102.
void keywordStatus(const KeywordEntry* table) {
    int32_t v = 0;
    if (readKeyword(table, &v)) SetLastInputStatus(v);
}

// A prompt with numbers filled in, in the shared buffer.
const wchar_t* formatPrompt(int prompt, double a, double b = 0) {
    swprintf(inputBuffer(), kInputBufferChars, GetPrompt(prompt), a, b);
    return inputBuffer();
}

GeoPoint pointOf(const double* p) {
    return GeoPoint{p[0], p[1]};
}

} // namespace

void SetLastInputStatus(int32_t status) {
    interact().lastInputStatus = status;
}

int32_t GetLastInputStatus(int32_t* out) {
    if (out) *out = interact().lastInputStatus;
    return interact().lastInputStatus;
}

/* A keyword of the caller's list; its table value goes to *value and the status, also on
 * success.  A keyword the table does not hold gives the end row's value. */
int GetKeywordChoice(const KeywordEntry* table, const wchar_t* keywords, const wchar_t* prompt,
                     int32_t* value) {
    newLine();
    zcedInitGet(0, keywords);
    int rc = zcedGetKword(prompt, inputBuffer(), kInputBufferChars);
    if (rc == RTCAN) {
        SetLastInputStatus(kInputCancelled);
        return 0;
    }
    if (rc == RTNONE) {
        SetLastInputStatus(kInputEnter);
        return 0;
    }
    if (rc != RTNORM) return 0; // no keyword was delivered
    int32_t v = FindKeywordUpper(table ? table : kNoKeywords, inputBuffer());
    if (value) *value = v;
    SetLastInputStatus(v);
    return 1;
}

int PromptPointOrKeyword(const KeywordEntry* table, const wchar_t* keywords, const wchar_t* prompt,
                         GeoPoint* out) {
    newLine();
    zcedInitGet(0, keywords);
    double p[3] = {0, 0, 0};
    int rc = zcedGetPoint(nullptr, prompt, p);
    if (rc == RTCAN) {
        SetLastInputStatus(kInputCancelled);
        return 0;
    }
    if (rc == RTNONE) {
        SetLastInputStatus(kInputEnter);
        return 0;
    }
    if (rc == RTKWORD && keywords) {
        keywordStatus(table);
        return 0;
    }
    if (rc != RTNORM) return 0; // an error delivers no point
    if (out) *out = pointOf(p);
    return 1;
}

int GetPointOrKeyword(const KeywordEntry* table, const wchar_t* keywords, const wchar_t* prompt,
                      GeoPoint* out) {
    return PromptPointOrKeyword(table, keywords, prompt, out);
}

/* A follow-on point from base, with the undo keyword when offered: *undo = 1 and 1 with
 * *out unchanged.  A cancel here leaves 102, so that a loop of points tells it from a
 * cancel at its first point. */
int PromptNextPoint(int32_t flags, const wchar_t* prompt, HostPointFunc ask, int32_t offerUndo,
                    int32_t* undo, const GeoPoint* base, GeoPoint* out) {
    if (undo) *undo = 0;
    if (!ask) return 0;
    newLine();
    zcedInitGet(flags, offerUndo ? GetPrompt(kPromptUndoKeywords) : nullptr);
    double b[3], p[3] = {0, 0, 0};
    int rc = ask(hostBase(base, b), prompt, p);
    if (rc == RTCAN) {
        SetLastInputStatus(kInputUnreadable);
        return 0;
    }
    if (rc == RTNONE) {
        SetLastInputStatus(kInputEnter);
        return 0;
    }
    if (rc == RTKWORD) {
        if (zcedGetInput(inputBuffer(), kInputBufferChars) != RTNORM) {
            SetLastInputStatus(kInputUnreadable);
            return 0;
        }
        if (undo) *undo = 1;
        return 1;
    }
    if (rc != RTNORM) return 0; // an error delivers no point
    if (out) *out = pointOf(p);
    return 1;
}

/* Enter at a base point ends the question instead of asking again until a point comes: in a
 * script the lines after it would be taken as points, and at the terminal the user meant to
 * stop. */
int GetBasePoint(GeoPoint* out) {
    newLine();
    zcedInitGet(0, nullptr);
    double p[3] = {0, 0, 0};
    int rc = zcedGetPoint(nullptr, GetPrompt(kPromptBasePoint), p);
    newLine();
    if (rc != RTNORM) return 0;
    if (out) *out = pointOf(p);
    return 1;
}

int GetSecondPoint(const GeoPoint* base, GeoPoint* out) {
    newLine();
    zcedInitGet(0, nullptr);
    double b[3], p[3] = {0, 0, 0};
    if (zcedGetPoint(hostBase(base, b), GetPrompt(kPromptSecondPoint), p) != RTNORM) return 0;
    if (out) *out = pointOf(p);
    return 1;
}

/* Two points; Enter at the second makes the first point the displacement from (0, 0). */
int GetDisplacement(GeoPoint* base, GeoPoint* second) {
    newLine();
    zcedInitGet(0, nullptr); // Enter at the base point ends, as at GetBasePoint
    double first[3] = {0, 0, 0}, p[3] = {0, 0, 0};
    if (zcedGetPoint(nullptr, GetPrompt(kPromptBasePoint), first) != RTNORM) return 0;
    newLine();
    zcedInitGet(0, nullptr);
    double b[3] = {first[0], first[1], 0};
    int rc = zcedGetPoint(b, GetPrompt(kPromptSecondPoint), p);
    if (rc == RTNONE) {
        if (second) *second = pointOf(first);
        if (base) *base = GeoPoint{0, 0};
        return 1;
    }
    if (rc != RTNORM) return 0;
    if (base) *base = pointOf(first);
    if (second) *second = pointOf(p);
    return 1;
}

int GetOptionalPoint(const wchar_t* prompt, double out[3]) {
    newLine();
    zcedInitGet(0, nullptr);
    double p[3] = {0, 0, 0};
    int rc = zcedGetPoint(nullptr, prompt, p);
    if (rc == RTNONE) return 1;
    if (rc != RTNORM) return 0;
    for (int i = 0; i < 3; i++)
        out[i] = p[i];
    return 1;
}

namespace {

// The three point-with-default questions: the host's answer, with point updated on 5100.
int askPointWithDefault(const wchar_t* format, double point[2]) {
    newLine();
    zcedInitGet(0, nullptr);
    swprintf(inputBuffer(), kInputBufferChars, format, point[0], point[1]);
    double p[3] = {0, 0, 0};
    int rc = zcedGetPoint(nullptr, inputBuffer(), p);
    if (rc == RTNORM) point[0] = p[0], point[1] = p[1];
    return rc;
}

} // namespace

int GetPointWithDefault(const wchar_t* format, double point[2]) {
    int rc = askPointWithDefault(format, point);
    return rc == RTNORM || rc == RTNONE ? 1 : 0;
}

int GetPointWithDefaultStatus(const wchar_t* format, double point[2]) {
    int rc = askPointWithDefault(format, point);
    if (rc == RTNORM) return 1;
    return rc == RTNONE ? RTNONE : 0;
}

int GetRequiredPointWithDefault(const wchar_t* format, double point[2]) {
    return askPointWithDefault(format, point) == RTNORM ? 1 : 0;
}

int GetDistance(const wchar_t* prompt, const GeoPoint* base, double* value) {
    newLine();
    zcedInitGet(6, nullptr);
    double b[3], d = 0;
    int rc = zcedGetDist(hostBase(base, b), prompt, &d);
    if (rc == RTNONE) return 1;
    if (rc != RTNORM) return 0;
    *value = d;
    return 1;
}

int GetDistanceOrKeyword(const wchar_t* prompt, const GeoPoint* base, double* value,
                         const wchar_t* keywords) {
    newLine();
    zcedInitGet(6, keywords);
    double b[3], d = 0;
    int rc = zcedGetDist(hostBase(base, b), prompt, &d);
    if (rc == RTNORM) {
        *value = d;
        return 1;
    }
    if (rc == RTKWORD) {
        *value = -1;
        return RTKWORD;
    }
    if (rc == RTNONE) return *value == -1 ? RTKWORD : 1;
    return 0;
}

int GetReal(int32_t flags, const wchar_t* prompt, double* value) {
    return GetRealOrKeyword(flags, nullptr, nullptr, prompt, value);
}

int GetRealOrKeyword(int32_t flags, const KeywordEntry* table, const wchar_t* keywords,
                     const wchar_t* prompt, double* value) {
    newLine();
    zcedInitGet(flags, keywords);
    double r = 0;
    int rc = zcedGetReal(prompt, &r);
    if (rc == RTNORM) {
        *value = r;
        return 1;
    }
    if (rc == RTCAN) SetLastInputStatus(kInputCancelled);
    if (rc == RTNONE) SetLastInputStatus(kInputEnter);
    if (rc == RTKWORD) keywordStatus(table);
    return 0;
}

namespace {

// The side of a box measured with two corners; 0 when a corner is not given.
int measureBoxSide(int32_t largerSide, double* side) {
    newLine();
    zcedInitGet(7, nullptr);
    double a[3] = {0, 0, 0}, b[3] = {0, 0, 0};
    if (zcedGetPoint(nullptr, GetPrompt(kPromptBoxFirstCorner), a) != RTNORM) return 0;
    newLine();
    zcedInitGet(7, nullptr);
    double base[3] = {a[0], a[1], 0};
    if (zcedGetCorner(base, GetPrompt(kPromptBoxOtherCorner), b) != RTNORM) return 0;
    double dx = std::fabs(b[0] - a[0]), dy = std::fabs(b[1] - a[1]);
    if (largerSide)
        *side = dy > dx ? dy : dx;
    else
        *side = dx > dy ? dy : dx;
    return 1;
}

} // namespace

int GetRealOrBox(const KeywordEntry* table, const wchar_t* keywords, const wchar_t* prompt,
                 int32_t largerSide, double maximum, double* value) {
    for (;;) {
        newLine();
        zcedInitGet(6, keywords);
        double candidate = *value;
        int rc = zcedGetReal(prompt, &candidate);
        if (rc == RTCAN) {
            SetLastInputStatus(kInputCancelled);
            return 0;
        }
        if (rc == RTNONE) {
            SetLastInputStatus(kInputEnter);
            return 0;
        }
        if (rc == RTKWORD) {
            int32_t v = 0;
            if (!readKeyword(table, &v)) return 0;
            if (v != 0) {
                SetLastInputStatus(v);
                return 0;
            }
            if (!measureBoxSide(largerSide, &candidate)) return 0;
            SetLastInputStatus(kInputBoxMeasured);
        } else if (rc == RTNORM) {
            SetLastInputStatus(kInputNumberTyped);
        } else {
            return 0;
        }
        if (maximum >= candidate) {
            *value = candidate;
            return 1;
        }
        wchar_t text[256];
        zwSnwprintf(text, 256, GetPrompt(kPromptValueAboveMaximum), maximum);
        ReportMessage(text);
    }
}

int GetInteger(int32_t flags, const wchar_t* prompt, int32_t* value) {
    newLine();
    zcedInitGet(flags, nullptr);
    int i = 0;
    int rc = zcedGetInt(prompt, &i);
    if (rc == RTNORM) *value = i;
    return rc == RTNORM || rc == RTNONE ? 1 : 0;
}

int GetString(int32_t flags, const wchar_t* prompt, wchar_t* buffer, size_t size) {
    newLine();
    zcedInitGet(flags, nullptr);
    int rc = zcedGetString(0, prompt, buffer, size);
    return rc == RTNORM || rc == RTNONE ? 1 : 0;
}

int GetFileName(const wchar_t* prompt, wchar_t* buffer, size_t size) {
    newLine();
    zcedInitGet(0, nullptr);
    int rc = zcedGetString(1, prompt, buffer, size);
    if (rc != RTNORM && rc != RTNONE) return 0;
    if (rc == RTNONE) buffer[0] = 0;
    size_t start = 0, end = wcslen(buffer);
    while (start < end && iswspace(buffer[start]))
        ++start;
    while (end > start && iswspace(buffer[end - 1]))
        --end;
    if (end - start >= 2 && buffer[start] == L'"' && buffer[end - 1] == L'"') {
        ++start;
        --end;
    }
    wmemmove(buffer, buffer + start, end - start);
    buffer[end - start] = 0;
    return 1;
}

int PausePrompt(const wchar_t* prompt) {
    wchar_t scratch[kInputBufferChars];
    int rc = zcedGetString(0, prompt, scratch, kInputBufferChars);
    return rc == RTNORM || rc == RTNONE ? 1 : 0;
}

int GetPointAndAngle(double* angle, GeoPoint* out) {
    newLine();
    zcedInitGet(7, nullptr);
    double p[3] = {0, 0, 0};
    if (zcedGetPoint(nullptr, GetPrompt(kPromptPointForAngle), p) != RTNORM) return 0;
    newLine();
    zcedInitGet(4, nullptr);
    double a = *angle;
    int rc = zcedGetAngle(p, GetPrompt(kPromptAngleFromPoint), &a);
    if (rc != RTNORM && rc != RTNONE) return 0;
    if (out) *out = pointOf(p);
    if (rc == RTNORM) *angle = a;
    return 1;
}

/* A base point and an angle, or with the reference keyword a reference angle and a new
 * angle, whose difference (taken counter-clockwise) is the answer. */
int GetRotation(double* angle, GeoPoint* base, int32_t allowReference) {
    newLine();
    zcedInitGet(7, nullptr);
    double p[3] = {0, 0, 0};
    if (zcedGetPoint(nullptr, GetPrompt(kPromptRotationBase), p) != RTNORM) return 0;
    newLine();
    zcedInitGet(4, allowReference ? GetPrompt(kPromptReferenceKeywords) : nullptr);
    double answer = *angle;
    int rc =
        zcedGetAngle(p, formatPrompt(kPromptRotationAngle, *angle * kDegreesPerRadian), &answer);
    if (rc == RTKWORD) {
        newLine();
        zcedInitGet(4, nullptr);
        double reference = *angle;
        int rr = zcedGetAngle(
            nullptr, formatPrompt(kPromptReferenceAngle, *angle * kDegreesPerRadian), &reference);
        if (rr != RTNORM && rr != RTNONE) return 0;
        if (rr == RTNONE) reference = *angle;
        newLine();
        zcedInitGet(5, nullptr);
        double target = 0;
        rc = zcedGetAngle(p, GetPrompt(kPromptNewAngle), &target);
        if (rc != RTNORM) return 0;
        if (reference > target) target += 2 * kPi;
        answer = target - reference;
    }
    if (rc != RTNORM && rc != RTNONE) return 0;
    if (base) *base = pointOf(p);
    if (rc == RTNORM) *angle = answer;
    return 1;
}

int GetRotationNoReference(double* angle, GeoPoint* base) {
    newLine();
    zcedInitGet(3, nullptr);
    double p[3] = {0, 0, 0};
    if (zcedGetPoint(nullptr, GetPrompt(kPromptRotationBase), p) != RTNORM) return 0;
    newLine();
    zcedInitGet(0, nullptr);
    double answer = *angle;
    int rc = zcedGetAngle(p, formatPrompt(kPromptDirection, *angle * kDegreesPerRadian), &answer);
    if (rc != RTNORM && rc != RTNONE) return 0;
    if (base) *base = pointOf(p);
    if (rc == RTNORM) *angle = answer;
    return 1;
}

namespace {

// Scale factors by reference: a reference corner and a new corner from the base point, the
// reference rectangle shown between the two questions.  1 with the factors; 0 to ask again.
int scaleByReference(const double base[3], double* scaleX, double* scaleY) {
    newLine();
    zcedInitGet(7, nullptr);
    double ref[3] = {0, 0, 0}, target[3] = {0, 0, 0};
    if (zcedGetCorner(base, GetPrompt(kPromptReferenceCorner), ref) != RTNORM) return 0;
    if (ref[0] == base[0] || ref[1] == base[1]) {
        ShowPromptOrMessage(GetPrompt(kPromptInvalidValue));
        return 0;
    }
    GeoPoint b = pointOf(base), r = pointOf(ref);
    DrawTempRectangle(&b, &r, -1, 0);
    newLine();
    zcedInitGet(7, nullptr);
    int rc = zcedGetCorner(base, GetPrompt(kPromptNewCorner), target);
    DrawTempRectangle(&b, &r, -1, 0);
    if (rc != RTNORM) return 0;
    if (target[0] == base[0] || target[1] == base[1]) {
        ShowPromptOrMessage(GetPrompt(kPromptInvalidValue));
        return 0;
    }
    *scaleX = std::fabs(target[0] - base[0]) / std::fabs(ref[0] - base[0]);
    *scaleY = std::fabs(target[1] - base[1]) / std::fabs(ref[1] - base[1]);
    return 1;
}

} // namespace

/* A base point, then the two factors typed as a point (both above 0), taken as they stand
 * with Enter, or measured by reference. */
int GetScaleFactors(GeoPoint* base, double* scaleX, double* scaleY) {
    double p[3] = {0, 0, 0};
    for (;;) {
        newLine();
        zcedInitGet(7, nullptr);
        int rc = zcedGetPoint(nullptr, GetPrompt(kPromptRotationBase), p);
        if (rc == RTNORM) break;
        if (rc == RTCAN) return 0;
    }
    double basePoint[3] = {p[0], p[1], 0};
    for (;;) {
        const wchar_t* prompt = formatPrompt(kPromptScaleFactors, *scaleX, *scaleY);
        newLine();
        zcedInitGet(6, GetPrompt(kPromptScaleReferenceKeywords));
        double f[3] = {0, 0, 0};
        int rc = zcedGetPoint(nullptr, prompt, f);
        if (rc == RTCAN) return 0;
        if (rc == RTNONE) break;
        if (rc == RTNORM) {
            if (f[0] > 0 && f[1] > 0) {
                *scaleX = f[0];
                *scaleY = f[1];
                break;
            }
            ShowPromptOrMessage(GetPrompt(kPromptInvalidValue));
            continue;
        }
        if (rc == RTKWORD && scaleByReference(basePoint, scaleX, scaleY)) break;
    }
    if (base) *base = pointOf(p);
    return 1;
}

/* Two corners give the signed sides; a typed width (arbitrary text) is followed by the
 * height, and a width that converts to 0 ends the question. */
int GetRectangleSize(const wchar_t* cornerPrompt, const wchar_t* otherCornerPrompt,
                     const wchar_t* heightPrompt, double* width, double* height, int* byCorners) {
    zcedInitGet(128, nullptr);
    double p[3] = {0, 0, 0};
    int rc = zcedGetPoint(nullptr, cornerPrompt, p);
    if (rc == RTCAN) {
        SetLastInputStatus(kInputCancelled);
        return 0;
    }
    if (rc == RTNONE) {
        SetLastInputStatus(kInputEnter);
        return 0;
    }
    if (rc == RTKWORD) {
        if (zcedGetInput(inputBuffer(), kInputBufferChars) != RTNORM) {
            SetLastInputStatus(kInputUnreadable);
            return 0;
        }
        *width = wcstod(inputBuffer(), nullptr);
        if (*width == 0) return 0;
        if (byCorners) *byCorners = 0;
        return GetReal(2, heightPrompt, height);
    }
    if (rc != RTNORM) return 0;
    GeoPoint corner = pointOf(p), other = {0, 0};
    if (!PromptNextPoint(1, otherCornerPrompt, zcedGetCorner, 0, nullptr, &corner, &other))
        return 0;
    *width = other.x - corner.x;
    *height = other.y - corner.y;
    if (byCorners) *byCorners = 1;
    return 1;
}

/* The smaller of the line's two opposite directions, folded into (-pi/4, pi/4]. */
int GetSkewAngle(double* angle) {
    newLine();
    zcedInitGet(1, nullptr);
    double p[3] = {0, 0, 0}, q[3] = {0, 0, 0};
    if (zcedGetPoint(nullptr, GetPrompt(kPromptSkewFirstPoint), p) != RTNORM) return 0;
    newLine();
    zcedInitGet(1, nullptr);
    if (zcedGetPoint(p, GetPrompt(kPromptSkewSecondPoint), q) != RTNORM) return 0;
    double a1 = zcutAngle(p, q), a2 = zcutAngle(q, p);
    double m = a2 > a1 ? a1 : a2;
    if (m >= kPi / 2) m -= kPi / 2;
    if (m > kPi / 4) m -= kPi / 2;
    *angle = m;
    return 1;
}

int GetPointDistanceAngle(double* angle, double* distance, GeoPoint* out) {
    newLine();
    zcedInitGet(3, nullptr);
    double p[3] = {0, 0, 0};
    if (zcedGetPoint(nullptr, GetPrompt(kPromptPointForDistance), p) != RTNORM) return 0;
    newLine();
    zcedInitGet(6, nullptr);
    double d = *distance;
    int rc = zcedGetDist(p, formatPrompt(kPromptDistanceFromPoint, *distance), &d);
    if (rc != RTNORM && rc != RTNONE) return 0;
    if (rc == RTNONE) d = *distance;
    newLine();
    zcedInitGet(0, nullptr);
    double a = *angle;
    rc = zcedGetAngle(p, formatPrompt(kPromptAngleAtPoint, *angle * kDegreesPerRadian), &a);
    if (rc != RTNORM && rc != RTNONE) return 0;
    if (rc == RTNONE) a = *angle;
    if (out) *out = pointOf(p);
    *distance = d;
    *angle = a;
    return 1;
}

void PrintEntityError(const wchar_t* typeName, const wchar_t* reason) {
    zcutPrintf(GetPrompt(kPromptEntityNotCreated), typeName ? typeName : L"");
    fputc(7, stdout);
    newLine();
    PromptText(reason ? reason : L"");
}

/* Formats by the C library's wide rules (%ls for wide strings), at most 1023 characters. */
int PrintFormatted(const wchar_t* format, ...) {
    wchar_t text[kInputBufferChars];
    va_list args;
    va_start(args, format);
    int n = vswprintf(text, kInputBufferChars, format, args);
    va_end(args);
    if (n < 0) text[kInputBufferChars - 1] = 0;
    return zcutPrintf(L"%s", text);
}

int32_t DrawTempRectangle(const GeoPoint* a, const GeoPoint* b, int32_t colour, int32_t highlight) {
    const double corners[5][3] = {
        {a->x, a->y, 0}, {b->x, a->y, 0}, {b->x, b->y, 0}, {a->x, b->y, 0}, {a->x, a->y, 0}};
    int32_t rc = RTNORM;
    for (int i = 0; i < 4; i++) {
        rc = zcedGrDraw(corners[i], corners[i + 1], colour, highlight);
        if (rc != RTNORM) return rc;
    }
    return rc;
}

/* Equal angles give the middle point opposite the start: the arc is then a full turn. */
int GetArcStartMidEnd(const GeoArc* arc, GeoPoint* start, GeoPoint* middle, GeoPoint* end) {
    double s = arc->stangle, e = arc->endangle, r = arc->radius;
    double d = s < e ? e - s : e - s + 2 * kPi;
    double m = s + d / 2;
    if (m >= 2 * kPi) m -= 2 * kPi;
    *start = GeoPoint{arc->xcenter + r * std::cos(s), arc->ycenter + r * std::sin(s)};
    *middle = GeoPoint{arc->xcenter + r * std::cos(m), arc->ycenter + r * std::sin(m)};
    *end = GeoPoint{arc->xcenter + r * std::cos(e), arc->ycenter + r * std::sin(e)};
    return 1;
}

double PixelAngleTo(const GeoPoint* from, const GeoPoint* to) {
    double dx = to->x - from->x, dy = from->y - to->y;
    if (dx != 0) {
        double a = std::atan2(dy, dx);
        return a < 0 ? a + 2 * kPi : a;
    }
    return dy >= 0 ? kPi / 2 : 3 * kPi / 2;
}
