/*
 * input.h - interactive input on the host's command line and the last input status.
 *
 * Every question the plug-in asks goes through these functions.  They return 1 when they got
 * an answer their row accepts and 0 otherwise; the reason for a 0 is left in LastInputStatus,
 * which callers read with GetLastInputStatus: a keyword-table value (0 or more, or the
 * table's end-row value), 0 or 3 from GetRealOrBox, 100 cancelled, 101 empty answer (Enter),
 * 102 a keyword whose text the host cannot give back, or a cancel at a follow-on point.
 * A function that returns 1 with a plain value leaves the status alone, except
 * GetKeywordChoice and GetRealOrBox, which set it on success too.  A host result that a
 * function's row does not accept (an error answer among them) is refused: 0, status kept.
 * Points are in drawing units of the current UCS.
 */
#ifndef ZELRAST_INTERACT_INPUT_H
#define ZELRAST_INTERACT_INPUT_H

#include "frame/keywords.h"
#include "georecords.h"

#include <cstddef>
#include <cstdint>

enum InputStatus : int32_t {
    kInputCancelled = 100,
    kInputEnter = 101,
    kInputUnreadable = 102,
    kInputBoxMeasured = 0,
    kInputNumberTyped = 3,
};

void SetLastInputStatus(int32_t status);
int32_t GetLastInputStatus(int32_t* out = nullptr);

// The host's point questions that PromptNextPoint can drive (zcedGetPoint, zcedGetCorner).
typedef int (*HostPointFunc)(const double* base, const wchar_t* prompt, double* result);

int GetKeywordChoice(const KeywordEntry* table, const wchar_t* keywords, const wchar_t* prompt,
                     int32_t* value);
int PromptPointOrKeyword(const KeywordEntry* table, const wchar_t* keywords, const wchar_t* prompt,
                         GeoPoint* out);
int GetPointOrKeyword(const KeywordEntry* table, const wchar_t* keywords, const wchar_t* prompt,
                      GeoPoint* out);
int PromptNextPoint(int32_t flags, const wchar_t* prompt, HostPointFunc ask, int32_t offerUndo,
                    int32_t* undo, const GeoPoint* base, GeoPoint* out);
int GetBasePoint(GeoPoint* out);
int GetSecondPoint(const GeoPoint* base, GeoPoint* out);
int GetDisplacement(GeoPoint* base, GeoPoint* second);
int GetOptionalPoint(const wchar_t* prompt, double out[3]);
int GetPointWithDefault(const wchar_t* format, double point[2]);
int GetPointWithDefaultStatus(const wchar_t* format, double point[2]);
int GetRequiredPointWithDefault(const wchar_t* format, double point[2]);
int GetDistance(const wchar_t* prompt, const GeoPoint* base, double* value);
// A typed keyword answers -5005 with *value = -1; so does Enter while *value is exactly -1.
int GetDistanceOrKeyword(const wchar_t* prompt, const GeoPoint* base, double* value,
                         const wchar_t* keywords);
int GetReal(int32_t flags, const wchar_t* prompt, double* value);
int GetRealOrKeyword(int32_t flags, const KeywordEntry* table, const wchar_t* keywords,
                     const wchar_t* prompt, double* value);
// A number up to maximum, or a side of a box measured with two corners (the keyword whose
// table value is 0); a number above the maximum prints prompt 9 and asks again.
int GetRealOrBox(const KeywordEntry* table, const wchar_t* keywords, const wchar_t* prompt,
                 int32_t largerSide, double maximum, double* value);
int GetInteger(int32_t flags, const wchar_t* prompt, int32_t* value);
int GetString(int32_t flags, const wchar_t* prompt, wchar_t* buffer, size_t size);
// A file name typed at the command line: blanks belong to the answer, outer blanks and one
// pair of enclosing double quotes are dropped ("My Scans/plan 1.tif").  1 with the name
// (empty for Enter), 0 when cancelled or too long.
int GetFileName(const wchar_t* prompt, wchar_t* buffer, size_t size);
int PausePrompt(const wchar_t* prompt);
int GetPointAndAngle(double* angle, GeoPoint* out);
int GetRotation(double* angle, GeoPoint* base, int32_t allowReference);
int GetRotationNoReference(double* angle, GeoPoint* base);
int GetScaleFactors(GeoPoint* base, double* scaleX, double* scaleY);
// Two corners, or a typed width and then a height; width and height keep their signs.  With
// byCorners, 1 is stored there for two corners (width = dx, height = dy) and 0 for typed
// values (in prompt order).
int GetRectangleSize(const wchar_t* cornerPrompt, const wchar_t* otherCornerPrompt,
                     const wchar_t* heightPrompt, double* width, double* height,
                     int* byCorners = nullptr);
// The direction of a line through two points folded into (-pi/4, pi/4].
int GetSkewAngle(double* angle);
int GetPointDistanceAngle(double* angle, double* distance, GeoPoint* out);

// Output.
void ReportMessage(const wchar_t* text);
void PrintEntityError(const wchar_t* typeName, const wchar_t* reason);
int PrintFormatted(const wchar_t* format, ...);
// Four temporary vectors a -> (b.x, a.y) -> b -> (a.x, b.y) -> a; colour -1 draws by
// inversion, so the same call again erases them.  The first answer other than 5100, else
// the last.
int32_t DrawTempRectangle(const GeoPoint* a, const GeoPoint* b, int32_t colour, int32_t highlight);

// Geometry.
int GetArcStartMidEnd(const GeoArc* arc, GeoPoint* start, GeoPoint* middle, GeoPoint* end);
// Direction from one pixel position to another with y downwards, in [0, 2 pi).
double PixelAngleTo(const GeoPoint* from, const GeoPoint* to);

#endif
