// texts.cpp - TEXT, MTEXT, attribute definitions (ATTDEF) and attributes (ATTRIB): their DXF
// groups, the text measure rule of zcdb.h with the extents it gives, transforms, and the
// column settings a multi-line text keeps in its extended data.
#include "dxfnames.h"
#include "zwgroups.h"

#include <algorithm>
#include <cwctype>

ZCRX_DEFINE_MEMBERS(ZcDbText, ZcDbEntity)
ZCRX_DEFINE_MEMBERS(ZcDbMText, ZcDbEntity)
ZCRX_DEFINE_MEMBERS(ZcDbAttributeDefinition, ZcDbText)
ZCRX_DEFINE_MEMBERS(ZcDbAttribute, ZcDbText)

namespace {

const double kCharWidth = 0.8;         // of the height
const double kLineSpacing = 5.0 / 3.0; // of the height, between baselines

// The groups before an embedded object (DXF 101), which belong to the entity itself.
ZwGroupList ownGroups(const ZwGroupList& in) {
    ZwGroupList out;
    for (const ZwGroup& g : in) {
        // Codes are reused inside an embedded object with other meanings, so the copy stops here;
        // otherwise its groups could be taken for those of the entity.
        if (g.code == 101) break;
        out.push_back(g);
    }
    return out;
}

// A style's name looked up in the database of the entity (or the working one).
ZcDbObjectId styleByName(const ZcDbEntity* e, const std::wstring& name) {
    ZcDbDatabase* db =
        e->database() ? e->database() : zcdbHostApplicationServices()->workingDatabase();
    ZcDbObjectId id;
    ZcDbTextStyleTable* t = nullptr;
    // The id stays null when there is no database or the table cannot be opened. The table is
    // closed only on the path where it was opened.
    if (db && zcdbOpenObject(t, db->textStyleTableId(), ZcDb::kForRead) == Zcad::eOk) {
        t->getAt(name.c_str(), id);
        t->close();
    }
    return id;
}
bool styleName(ZcDbObjectId id, std::wstring& name) {
    ZcDbTextStyleTableRecord* r = nullptr;
    // On failure the name is left untouched. The ZcDbText constructor relies on this to keep its
    // default style name.
    if (zcdbOpenObject(r, id, ZcDb::kForRead) != Zcad::eOk) return false;
    name = r->zwName();
    r->close();
    return true;
}

// The box of a text frame (x along the text, y up) placed at a point of a plane and turned.
void addFrameBox(ZcDbExtents& ext, const ZcGeVector3d& normal, const ZcGePoint3d& at,
                 double rotation, const double (*corners)[2], int n) {
    double c = std::cos(rotation), s = std::sin(rotation);
    for (int i = 0; i < n; i++) {
        double x = corners[i][0], y = corners[i][1];
        // The corner is turned first and moved to the insertion point after that, both in the
        // plane's own coordinates; only the result goes to world coordinates. Turned by 90
        // degrees, corner (4, 0) ends up at (at.x, at.y + 4).
        ZcGePoint3d p(at.x + x * c - y * s, at.y + x * s + y * c, at.z);
        ext.addPoint(ocsToWcs(normal, p));
    }
}

} // namespace

// ---- The measure rule --------------------------------------------------------------------------

double zwTextCharacters(const std::wstring& t) {
    // Counts what a reader sees, not what is stored: 45%%d has three characters, since the code
    // stands for one sign.
    double n = 0;
    for (size_t i = 0; i < t.size(); i++) {
        // A code needs at least one character after the two percent signs. Two signs at the very
        // end of the text are counted as two ordinary characters.
        if (t.compare(i, 2, L"%%") == 0 && i + 2 < t.size()) {
            wchar_t c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(t[i + 2])));
            // These codes switch a line over or under the text on and off and take no room, so
            // they are skipped without being counted.
            if (c == L'o' || c == L'u') {
                i += 2;
                continue;
            }
            if (c == L'd' || c == L'p' || c == L'c' || c == L'%') {
                n += 1, i += 2;
                continue;
            }
            if (std::iswdigit(static_cast<wint_t>(c))) {
                // A character given by number has up to three digits: k starts at the first one
                // and stops before i + 5. %%065 is one character, and in %%0651 the final 1 is
                // counted separately.
                size_t k = i + 2;
                while (k < t.size() && k < i + 5 && std::iswdigit(static_cast<wint_t>(t[k])))
                    k++;
                // i is put on the last digit, because the loop's own increment then moves past it.
                n += 1, i = k - 1;
                continue;
            }
        }
        n += 1;
    }
    return n;
}

// The paragraphs of MTEXT contents after the formatting codes (see zcdb.h): each as a run of
// characters (blanks kept as ' ', every other character as 'x') and, beside it, what each
// character shows (a code of no width shows nothing; "\\Sa^b;" shows "a/b" on its first
// character).
struct MTextParagraph {
    // One entry per measured character. Both members must keep the same length, because the line
    // ranges found in mask are used as indexes into shown.
    std::wstring mask;
    std::vector<std::wstring> shown;
};

static std::vector<MTextParagraph> paragraphText(const std::wstring& s) {
    // There is one paragraph from the start, so even contents made up of formatting codes alone
    // give one empty paragraph, and out.back() is valid.
    std::vector<MTextParagraph> out(1);
    // Adds count characters to the current paragraph. The whole shown text goes on the first and
    // the rest show nothing, so joining the entries of a line gives the text once.
    auto put = [&](size_t count, wchar_t c, const std::wstring& shown) {
        MTextParagraph& p = out.back();
        for (size_t k = 0; k < count; k++) {
            p.mask += c;
            p.shown.push_back(k == 0 ? shown : L"");
        }
    };
    for (size_t i = 0; i < s.size(); i++) {
        wchar_t c = s[i];
        if (c == L'\n') {
            out.emplace_back();
        } else if (c == L'{' || c == L'}' || c == L'\r') {
        } else if (c == L'\\' && i + 1 < s.size()) {
            // From here i stands on the letter after the backslash. A backslash that ends the
            // contents has no letter and is handled as an ordinary character in the last branch.
            wchar_t k = s[++i];
            if (k == L'P') {
                out.emplace_back();
            } else if (wcschr(L"LlOoKk", k)) {
            } else if (wcschr(L"ACcFfHQTWp", k)) {
                // These codes carry a value up to a semicolon, as in \H2.5; and show nothing. If
                // the semicolon is missing, the rest of the contents is taken as the value and the
                // loop ends.
                size_t e = s.find(L';', i);
                i = e == std::wstring::npos ? s.size() : e;
            } else if (k == L'S') {
                size_t e = s.find(L';', i);
                std::wstring stack = s.substr(i + 1, e == std::wstring::npos ? e : e - i - 1);
                size_t sep = stack.find_first_of(L"^/#");
                // The two parts of a stack stand one above the other, so the longer one gives the
                // width. \S1/16; has parts of 1 and 2 characters: it measures 2 and shows 1/16.
                // Without a separator the whole text counts as the upper part.
                size_t a = sep == std::wstring::npos ? stack.size() : sep;
                size_t b = sep == std::wstring::npos ? 0 : stack.size() - sep - 1;
                std::wstring shown = stack;
                if (sep != std::wstring::npos) shown[sep] = L'/';
                // The characters are marked x even where the stack contains a blank, so a line is
                // not broken inside a stack.
                put(std::max(a, b), L'x', shown);
                i = e == std::wstring::npos ? s.size() : e;
            } else if (k == L'U' && i + 5 < s.size() && s[i + 1] == L'+') {
                put(1, L'x',
                    std::wstring(1, static_cast<wchar_t>(
                                        std::wcstol(s.substr(i + 2, 4).c_str(), nullptr, 16))));
                // i stands on the U; the plus sign and four hexadecimal digits follow. Adding 5
                // puts i on the last digit, and the loop's increment moves on to the next
                // character.
                i += 5;
            } else if (k == L'~') {
                // It is marked x, not blank, because paragraphLines breaks lines at the blanks of
                // the mask. It still shows as a blank.
                put(1, L'x', L" "); // a blank that does not break
            } else {
                put(1, k == L' ' ? L' ' : L'x', std::wstring(1, k)); // \\, \{, \} and the others
            }
        } else {
            // Five characters are enough for the longest code here, two percent signs and three
            // digits, so a short piece is cut out and examined.
            std::wstring rest = s.substr(i, 6);
            size_t used = 1, n = 1;
            if (rest.compare(0, 2, L"%%") == 0 && rest.size() > 2) {
                wchar_t k = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(rest[2])));
                if (wcschr(L"oudpc%", k)) {
                    used = 3;
                    // Zero characters means that put adds nothing at all, so the code disappears
                    // from the measure and from the shown text.
                    n = k == L'o' || k == L'u' ? 0 : 1;
                } else if (std::iswdigit(static_cast<wint_t>(k))) {
                    used = 3;
                    while (used < 5 && used < rest.size() &&
                           std::iswdigit(static_cast<wint_t>(rest[used])))
                        used++;
                }
            }
            put(n, c == L' ' ? L' ' : L'x', s.substr(i, used));
            // Steps over the code as a whole; the loop adds the last step. An ordinary character
            // has used = 1, so nothing is added here.
            i += used - 1;
        }
    }
    return out;
}

// The lines of a paragraph: with a defined width each takes the next words while their width,
// one character between words, stays within it (a longer word stands alone). Each line is
// [first, end) of the paragraph's characters and its width in characters.
struct MTextLine {
    // The width is kept apart from the range, because the two can differ: between two words the
    // range contains all the blanks, while the width counts one.
    size_t first, end, chars;
};

static std::vector<MTextLine> paragraphLines(const std::wstring& mask, double cw,
                                             double definedWidth) {
    // Without a defined width nothing is wrapped. The paragraph is one line, and each of its
    // blanks counts towards the width.
    if (definedWidth <= 0) return {{0, mask.size(), mask.size()}};
    std::vector<MTextLine> lines;
    MTextLine line = {0, 0, 0}; // the line being filled; chars 0 while it has no word
    for (size_t i = 0; i < mask.size();) {
        size_t e = mask.find(L' ', i);
        if (e == std::wstring::npos) e = mask.size();
        if (e > i) {
            size_t w = e - i;
            // For example, with cw 2 and a defined width of 14, the mask "xxx xx xxxx" gives two
            // lines. The first two words need (3 + 1 + 2) * 2 = 12 and fit; the third would make
            // 11 * 2 = 22 and starts a new line.
            if (line.chars > 0 && static_cast<double>(line.chars + 1 + w) * cw <= definedWidth) {
                line.end = e, line.chars += 1 + w;
            } else {
                // The line being filled is stored only if it has a word. A first word wider than
                // the defined width therefore does not leave an empty line in front of it.
                if (line.chars > 0) lines.push_back(line);
                line = {i, e, w};
            }
        }
        // Moves past the blank that ended the word. At another blank e equals i, no word is found
        // and the loop goes on by one, so runs of blanks are skipped.
        i = e + 1;
    }
    // The last line is stored even when it has no word. An empty paragraph thus gives one line and
    // takes up its height in zwMTextMeasure.
    lines.push_back(line);
    return lines;
}

std::vector<std::wstring> zwMTextLines(const std::wstring& contents, double height,
                                       double definedWidth) {
    std::vector<std::wstring> out;
    // Empty contents give no lines at all, whereas paragraphText would report one empty paragraph.
    // zwMTextMeasure makes the same exception and returns 0 for both sizes.
    if (contents.empty()) return out;
    for (const MTextParagraph& p : paragraphText(contents))
        for (const MTextLine& l : paragraphLines(p.mask, kCharWidth * height, definedWidth)) {
            std::wstring line;
            // The range includes the blanks between the words as they were written, so the line
            // shows them all even where the measure counted one.
            for (size_t i = l.first; i < l.end; i++)
                line += p.shown[i];
            out.push_back(line);
        }
    return out;
}

void zwMTextMeasure(const std::wstring& contents, double height, double definedWidth,
                    double spacingFactor, double& actualWidth, double& actualHeight) {
    actualWidth = actualHeight = 0;
    if (contents.empty()) return;
    // The same character width as in zwMTextLines has to be used here; otherwise the text would
    // wrap differently in the measured box and in the lines shown.
    double cw = kCharWidth * height;
    size_t lines = 0;
    for (const MTextParagraph& p : paragraphText(contents))
        for (const MTextLine& l : paragraphLines(p.mask, cw, definedWidth)) {
            lines++;
            actualWidth = std::max(actualWidth, static_cast<double>(l.chars) * cw);
        }
    // The first line takes one text height and each further one a baseline distance: height 3 with
    // three lines and factor 1 gives 3 * (1 + 2 * 5/3) = 13. lines is at least 1, since contents
    // that are not empty have a paragraph and each paragraph a line, so the subtraction cannot
    // wrap round.
    actualHeight = height * (1 + static_cast<double>(lines - 1) * kLineSpacing * spacingFactor);
}

// ---- TEXT --------------------------------------------------------------------------------------

ZcDbText::ZcDbText(const ZcGePoint3d& pos, const wchar_t* text, ZcDbObjectId style, double height,
                   double rotation)
    : m_pos(pos), m_text(text ? text : L""), m_height(height), m_rotation(rotation) {
    // Only the name of the style is kept, and textStyle() looks the id up again. A null id, or one
    // that cannot be opened, leaves the default name.
    if (!style.isNull()) styleName(style, m_style);
}
const wchar_t* ZcDbText::zwDxfName() const {
    return L"TEXT";
}
Zcad::ErrorStatus ZcDbText::setPosition(const ZcGePoint3d& p) {
    ZW_CHECKED_SET(m_pos, p, zwFinite(p));
}
Zcad::ErrorStatus ZcDbText::setAlignmentPoint(const ZcGePoint3d& p) {
    if (!zwFinite(p)) return Zcad::eInvalidInput;
    assertWriteEnabled();
    // The flag records that the point was set on purpose, so that zwTextGroupsOut writes it even
    // when both alignment modes are 0.
    m_align = p, m_alignGiven = true;
    return Zcad::eOk;
}
Zcad::ErrorStatus ZcDbText::setTextString(const wchar_t* s) {
    assertWriteEnabled();
    m_text = s ? s : L"";
    return Zcad::eOk;
}
Zcad::ErrorStatus ZcDbText::setHeight(double h) {
    ZW_CHECKED_SET(m_height, h, zwFinite(h) && h > 0);
}
Zcad::ErrorStatus ZcDbText::setRotation(double r) {
    ZW_CHECKED_SET(m_rotation, r, zwFinite(r));
}
Zcad::ErrorStatus ZcDbText::setWidthFactor(double w) {
    ZW_CHECKED_SET(m_width, w, zwFinite(w) && w > 0);
}
Zcad::ErrorStatus ZcDbText::setOblique(double o) {
    ZW_CHECKED_SET(m_oblique, o, zwFinite(o));
}
Zcad::ErrorStatus ZcDbText::setThickness(double t) {
    ZW_CHECKED_SET(m_thickness, t, zwFinite(t));
}
Zcad::ErrorStatus ZcDbText::setNormal(const ZcGeVector3d& n) {
    // The normal is stored with unit length, as the plane conversions expect. A zero vector has no
    // direction and does not qualify.
    ZW_CHECKED_SET(m_normal, n.normal(), zwFinite(n) && !n.isZeroLength());
}
Zcad::ErrorStatus ZcDbText::mirrorInX(bool mirror) {
    // Bit 2 of the generation flags reads backwards and bit 4, in mirrorInY, upside down. Both go
    // out together in group 71, and other bits are left as they are.
    ZW_CHECKED_SET(m_generation, mirror ? m_generation | 2 : m_generation & ~2, true);
}
Zcad::ErrorStatus ZcDbText::mirrorInY(bool mirror) {
    ZW_CHECKED_SET(m_generation, mirror ? m_generation | 4 : m_generation & ~4, true);
}
Zcad::ErrorStatus ZcDbText::setHorizontalMode(int m) {
    ZW_CHECKED_SET(m_hmode, m, m >= 0 && m <= 5);
}
Zcad::ErrorStatus ZcDbText::setVerticalMode(int m) {
    ZW_CHECKED_SET(m_vmode, m, m >= 0 && m <= 3);
}
Zcad::ErrorStatus ZcDbText::setTextStyle(const wchar_t* name) {
    if (!name || !*name) return Zcad::eInvalidInput;
    assertWriteEnabled();
    m_style = name;
    return Zcad::eOk;
}
ZcDbObjectId ZcDbText::textStyle() const {
    // The style is found by name on each call, so the result depends on the database the entity is
    // in at that moment and is null if the name is not there.
    return styleByName(this, m_style);
}
Zcad::ErrorStatus ZcDbText::setTextStyle(ZcDbObjectId style) {
    std::wstring name;
    if (!styleName(style, name)) return Zcad::eInvalidInput;
    return setTextStyle(name.c_str());
}

// The part that TEXT shares with ATTDEF and ATTRIB. The vertical mode is missing on purpose: TEXT
// gives it as 73 after a second marker, while the attribute classes give it as 74 and use 73 for
// the field length.
void ZcDbText::zwTextGroupsOut(ZwGroupList& out) const {
    out.push_back(gText(100, kDxfSubclassText));
    if (m_thickness != 0) out.push_back(gReal(39, m_thickness));
    out.push_back(gPoint(10, m_pos));
    out.push_back(gReal(40, m_height));
    out.push_back(gText(1, m_text));
    if (m_rotation != 0) out.push_back(gReal(50, m_rotation));
    if (m_width != 1) out.push_back(gReal(41, m_width));
    if (m_oblique != 0) out.push_back(gReal(51, m_oblique));
    out.push_back(gText(7, m_style));
    if (m_generation != 0) out.push_back(gInt(71, m_generation));
    if (m_hmode != 0) out.push_back(gInt(72, m_hmode));
    // Either mode makes the alignment point meaningful, and a point that was set explicitly is
    // kept as well. Otherwise it is left out, and textIn records its absence in alignGiven.
    if (m_hmode != 0 || m_vmode != 0 || m_alignGiven) out.push_back(gPoint(11, m_align));
    normalOut(out, m_normal);
}
void ZcDbText::zwGroupsOut(ZwGroupList& out) const {
    zwTextGroupsOut(out);
    out.push_back(gText(100, kDxfSubclassText));
    if (m_vmode != 0) out.push_back(gInt(73, m_vmode));
}
// The groups of the text itself (an attribute's vertical mode is its own group).
static void textIn(const ZwGroupList& in, ZcGePoint3d& pos, ZcGePoint3d& align, bool& alignGiven,
                   double& height, std::wstring& text, double& rotation, double& width,
                   double& oblique, std::wstring& style, int& hmode, int& generation,
                   double& thickness, ZcGeVector3d& normal) {
    takePoint(in, 10, pos);
    takeReal(in, 40, height);
    takeText(in, 1, text);
    takeReal(in, 50, rotation);
    takeReal(in, 41, width);
    takeReal(in, 51, oblique);
    takeText(in, 7, style);
    takeInt(in, 72, hmode);
    takeInt(in, 71, generation);
    takeReal(in, 39, thickness);
    alignGiven = firstGroup(in, 11) != nullptr;
    takePoint(in, 11, align);
    takeVector(in, 210, normal);
    // A file may give a normal of another length, so it is brought to unit length before the
    // geometry uses it.
    normal = unitNormal(normal);
}
Zcad::ErrorStatus ZcDbText::zwGroupsIn(const ZwGroupList& in) {
    textIn(in, m_pos, m_align, m_alignGiven, m_height, m_text, m_rotation, m_width, m_oblique,
           m_style, m_hmode, m_generation, m_thickness, m_normal);
    // For attributes this may pick up the field length, which has the same code. Their zwGroupsIn
    // sets the proper vertical mode afterwards.
    takeInt(in, 73, m_vmode);
    return Zcad::eOk;
}
// The box of the measure rule (zcdb.h).
Zcad::ErrorStatus ZcDbText::getGeomExtents(ZcDbExtents& ext) const {
    ext = ZcDbExtents();
    double n = zwTextCharacters(m_text);
    // Without visible characters there is no box, but the extents still contain the insertion
    // point and are not left empty.
    if (n == 0) {
        ext.addPoint(ocsToWcs(m_normal, m_pos));
        return Zcad::eOk;
    }
    // Four characters of height 2.5 and width factor 1 measure 4 * 0.8 * 2.5 = 8.
    double w = n * kCharWidth * m_height * m_width, h = m_height;
    // Aligned (3) and fitted (5) text is stretched between its two points, so their distance is
    // the width, whatever the number of characters.
    if ((m_hmode == 3 || m_hmode == 5) && m_vmode == 0) w = m_pos.distanceTo(m_align);
    // The slant moves the upper edge sideways: at 45 degrees by a full text height. The box
    // becomes a parallelogram, which is why four corners are passed on and not just two.
    double shift = h * std::tan(m_oblique);
    double box[4][2] = {{0, 0}, {w, 0}, {w + shift, h}, {shift, h}};
    for (auto& c : box) {
        // Mirroring is done around the insertion point and before the rotation in addFrameBox, so
        // a backwards text extends to the other side along its own direction.
        if (isMirroredInX()) c[0] = -c[0];
        if (isMirroredInY()) c[1] = -c[1];
    }
    addFrameBox(ext, m_normal, m_pos, m_rotation, box, 4);
    return Zcad::eOk;
}
// Moves in its plane; a mirror mirrors it in x (it reads backwards then, as the geometry does).
Zcad::ErrorStatus ZcDbText::transformBy(const ZcGeMatrix3d& m) {
    // Whether the extended data can follow is asked first, because xDataTransformBy runs last,
    // when the geometry has already changed.
    if (!zwXdataMovable(m)) return Zcad::eInvalidInput;
    ZwPlanarMove mv = zwPlanarMove(m, m_normal);
    // All new values go into local variables and are computed with the old normal. A refused
    // transform leaves the entity untouched, and no value mixes the old plane with the new one.
    ZcGePoint3d pos = zwMoveOcsPoint(m, m_normal, mv.normal, m_pos);
    ZcGePoint3d align = zwMoveOcsPoint(m, m_normal, mv.normal, m_align);
    double rotation = zwMoveOcsAngle(m, m_normal, mv.normal, m_rotation);
    double height = m_height * mv.scale, thickness = m_thickness * mv.scale;
    if (!zwFinite(pos) || !zwFinite(align) || !zwFinite(rotation) || !zwFinite(height) ||
        !(height > 0) || !zwFinite(thickness))
        return Zcad::eInvalidInput;
    assertWriteEnabled();
    m_pos = pos, m_align = align, m_rotation = rotation, m_height = height;
    m_thickness = thickness, m_normal = mv.normal;
    // The bit is toggled, not set, so mirroring the text twice makes it read normally again.
    if (mv.mirrors) m_generation ^= 2;
    return xDataTransformBy(m);
}

// ---- MTEXT -------------------------------------------------------------------------------------

const wchar_t* ZcDbMText::zwDxfName() const {
    return L"MTEXT";
}
Zcad::ErrorStatus ZcDbMText::setLocation(const ZcGePoint3d& p) {
    ZW_CHECKED_SET(m_pos, p, zwFinite(p));
}
Zcad::ErrorStatus ZcDbMText::setContents(const wchar_t* s) {
    assertWriteEnabled();
    m_text = s ? s : L"";
    return Zcad::eOk;
}
Zcad::ErrorStatus ZcDbMText::setTextHeight(double h) {
    ZW_CHECKED_SET(m_height, h, zwFinite(h) && h > 0);
}
Zcad::ErrorStatus ZcDbMText::setWidth(double w) {
    ZW_CHECKED_SET(m_width, w, zwFinite(w) && w >= 0);
}
Zcad::ErrorStatus ZcDbMText::setHeight(double h) {
    ZW_CHECKED_SET(m_definedHeight, h, zwFinite(h) && h >= 0);
}
Zcad::ErrorStatus ZcDbMText::setRotation(double r) {
    ZW_CHECKED_SET(m_rotation, r, zwFinite(r));
}
ZcGeVector3d ZcDbMText::direction() const {
    return ocsVectorToWcs(m_normal, ZcGeVector3d(std::cos(m_rotation), std::sin(m_rotation), 0));
}
Zcad::ErrorStatus ZcDbMText::setDirection(const ZcGeVector3d& d) {
    // The direction is brought into the text's plane and its part along the normal is ignored. A
    // vector parallel to the normal leaves nothing to measure an angle from and is refused.
    ZcGeVector3d o = wcsVectorToOcs(m_normal, d);
    if (!zwFinite(d) || (o.x == 0 && o.y == 0)) return Zcad::eInvalidInput;
    assertWriteEnabled();
    m_rotation = std::atan2(o.y, o.x);
    return Zcad::eOk;
}
Zcad::ErrorStatus ZcDbMText::setNormal(const ZcGeVector3d& n) {
    ZW_CHECKED_SET(m_normal, n.normal(), zwFinite(n) && !n.isZeroLength());
}
Zcad::ErrorStatus ZcDbMText::setAttachment(int a) {
    ZW_CHECKED_SET(m_attach, a, a >= 1 && a <= 9);
}
Zcad::ErrorStatus ZcDbMText::setFlowDirection(int f) {
    ZW_CHECKED_SET(m_flow, f, f >= 1 && f <= 5);
}
Zcad::ErrorStatus ZcDbMText::setLineSpacingStyle(int s) {
    ZW_CHECKED_SET(m_spacingStyle, s, s == 1 || s == 2);
}
Zcad::ErrorStatus ZcDbMText::setLineSpacingFactor(double f) {
    ZW_CHECKED_SET(m_spacing, f, zwFinite(f) && f >= 0.25 && f <= 4.0);
}
ZcDbObjectId ZcDbMText::textStyle() const {
    return styleByName(this, m_style);
}
Zcad::ErrorStatus ZcDbMText::setTextStyle(const wchar_t* name) {
    if (!name || !*name) return Zcad::eInvalidInput;
    assertWriteEnabled();
    m_style = name;
    return Zcad::eOk;
}
Zcad::ErrorStatus ZcDbMText::setTextStyle(ZcDbObjectId style) {
    std::wstring name;
    if (!styleName(style, name)) return Zcad::eInvalidInput;
    return setTextStyle(name.c_str());
}
double ZcDbMText::actualWidth() const {
    double w = 0, h = 0;
    // The size is measured anew from the contents on each call. Nothing is cached, so no setter
    // has to invalidate anything.
    zwMTextMeasure(m_text, m_height, m_width, m_spacing, w, h);
    return w;
}
double ZcDbMText::actualHeight() const {
    double w = 0, h = 0;
    zwMTextMeasure(m_text, m_height, m_width, m_spacing, w, h);
    return h;
}

void ZcDbMText::zwGroupsOut(ZwGroupList& out) const {
    out.push_back(gText(100, kDxfSubclassMText));
    out.push_back(gPoint(10, m_pos));
    out.push_back(gReal(40, m_height));
    out.push_back(gReal(41, m_width));
    if (m_definedHeight != 0) out.push_back(gReal(46, m_definedHeight));
    out.push_back(gInt(71, m_attach));
    if (m_flow != 1) out.push_back(gInt(72, m_flow));
    out.push_back(gText(1, m_text));
    out.push_back(gText(7, m_style));
    normalOut(out, m_normal);
    // A direction that came as a vector goes out as a vector, even for rotation 0. Otherwise the
    // angle is written, and left out when it is 0.
    if (m_directionGiven)
        out.push_back(gVector(11, direction()));
    else if (m_rotation != 0)
        out.push_back(gReal(50, m_rotation));
    // Groups 42 and 43 are results, not settings. They are written from the measure, and
    // zwGroupsIn does not read them back.
    double w = 0, h = 0;
    zwMTextMeasure(m_text, m_height, m_width, m_spacing, w, h);
    out.push_back(gReal(42, w));
    out.push_back(gReal(43, h));
    if (m_spacingStyle != 1) out.push_back(gInt(73, m_spacingStyle));
    if (m_spacing != 1) out.push_back(gReal(44, m_spacing));
}
Zcad::ErrorStatus ZcDbMText::zwGroupsIn(const ZwGroupList& all) {
    // An embedded object repeats codes such as 10, 40 and 71, so it has to be cut off before any
    // group is looked up.
    ZwGroupList in = ownGroups(all);
    takePoint(in, 10, m_pos);
    takeReal(in, 40, m_height);
    takeReal(in, 41, m_width);
    takeReal(in, 46, m_definedHeight);
    takeInt(in, 71, m_attach);
    takeInt(in, 72, m_flow);
    takeText(in, 7, m_style);
    // The normal must be known before the direction in 11 is converted, since that vector is given
    // in world coordinates and the rotation is measured in the plane of the text.
    takeVector(in, 210, m_normal);
    m_normal = unitNormal(m_normal);
    takeReal(in, 50, m_rotation);
    takeInt(in, 73, m_spacingStyle);
    takeReal(in, 44, m_spacing);
    m_directionGiven = false;
    if (const ZwGroup* dir = firstGroup(in, 11)) { // the x axis direction wins
        ZcGeVector3d o = wcsVectorToOcs(m_normal, dir->point.asVector());
        // A vector without a part in the plane is ignored, and the angle from group 50 stands.
        if (o.x != 0 || o.y != 0) m_rotation = std::atan2(o.y, o.x), m_directionGiven = true;
    }
    // Long contents come as 3 groups followed by the last piece in 1.
    std::wstring text;
    // The pieces are joined in list order with nothing in between, because a piece may end in the
    // middle of a word or a formatting code.
    for (const ZwGroup& g : in)
        if (g.code == 3) text += g.text;
    if (const ZwGroup* g = firstGroup(in, 1)) text += g->text;
    m_text = text;
    return Zcad::eOk;
}
// The box of the measure rule (zcdb.h), and below the last baseline the descent of its line.
Zcad::ErrorStatus ZcDbMText::getGeomExtents(ZcDbExtents& ext) const {
    double w = 0, h = 0;
    zwMTextMeasure(m_text, m_height, m_width, m_spacing, w, h);
    // A defined width sets the box even if the text is narrower. A single word that is longer than
    // the defined width makes the box wider.
    double b = std::max(m_width, w);
    if (h > 0) h += m_height * kZwMTextDescent;
    // The attachment numbers 1 to 9 run in rows from the top left. 5 gives column 1 and row 1, the
    // middle: x0 = -b / 2 and y0 = -h / 2. 9 gives column 2 and row 2: the box lies to the left of
    // the point and above it.
    int col = (m_attach - 1) % 3, row = (m_attach - 1) / 3;
    double x0 = -col * b / 2, y0 = row == 0 ? -h : row == 1 ? -h / 2 : 0;
    double box[4][2] = {{x0, y0}, {x0 + b, y0}, {x0 + b, y0 + h}, {x0, y0 + h}};
    ext = ZcDbExtents();
    addFrameBox(ext, m_normal, m_pos, m_rotation, box, 4);
    return Zcad::eOk;
}
Zcad::ErrorStatus ZcDbMText::transformBy(const ZcGeMatrix3d& m) {
    if (!zwXdataMovable(m)) return Zcad::eInvalidInput;
    ZwPlanarMove mv = zwPlanarMove(m, m_normal);
    ZcGePoint3d pos = zwMoveOcsPoint(m, m_normal, mv.normal, m_pos);
    // As for TEXT, everything is computed and checked before the first member changes. The defined
    // width and height scale with the text height, which keeps the line breaks the same.
    double rotation = zwMoveOcsAngle(m, m_normal, mv.normal, m_rotation);
    double height = m_height * mv.scale, width = m_width * mv.scale;
    double definedHeight = m_definedHeight * mv.scale;
    if (!zwFinite(pos) || !zwFinite(rotation) || !zwFinite(height) || !(height > 0) ||
        !zwFinite(width) || !zwFinite(definedHeight))
        return Zcad::eInvalidInput;
    assertWriteEnabled();
    m_pos = pos, m_rotation = rotation, m_height = height, m_width = width;
    m_definedHeight = definedHeight, m_normal = mv.normal;
    return xDataTransformBy(m);
}

// ---- MTEXT columns (extended data of "ACAD") --------------------------------------------------

namespace {

// The column settings as the drawing keeps them: pairs of (1070 code, value) between the two
// markers; heights after (1070 50, 1070 count).
struct Columns {
    // Type 0 means no columns. These defaults are also what the getters report when the extended
    // data has no column block.
    int type = 0, count = 0;
    bool autoHeight = false, reversed = false;
    double width = 0, gutter = 0;
    std::vector<double> heights;
};

// Where the column block lies in the extended data: [begin, end] of its groups (end the end
// marker), or none.
bool columnBlock(const ZwGroupList& x, size_t& begin, size_t& end) {
    // The markers are ordinary strings that another application might use too, so they count only
    // inside the host application's part. Each 1001 group decides this anew.
    bool acad = false;
    for (size_t i = 0; i < x.size(); i++) {
        if (x[i].code == 1001) acad = zwIEquals(x[i].text, kDxfHostApplication);
        if (acad && x[i].code == 1000 && x[i].text == kDxfMTextColumnsBegin) begin = i;
        if (acad && x[i].code == 1000 && x[i].text == kDxfMTextColumnsEnd && begin < i) {
            end = i;
            return true;
        }
    }
    return false;
}

Columns readColumns(const ZwGroupList& x) {
    Columns c;
    size_t b = 0, e = 0;
    if (!columnBlock(x, b, e)) return c;
    // Stops one group before the end marker, so that the value v at i + 1 is still inside the
    // block.
    for (size_t i = b + 1; i + 1 < e; i++) {
        if (x[i].code != 1070) continue;
        const ZwGroup& v = x[i + 1];
        switch (x[i].integer) {
        case 75:
            c.type = static_cast<int>(groupInt(v));
            break;
        case 76:
            c.count = static_cast<int>(groupInt(v));
            break;
        case 78:
            c.reversed = groupInt(v) != 0;
            break;
        case 79:
            c.autoHeight = groupInt(v) != 0;
            break;
        case 48:
            c.width = groupReal(v);
            break;
        case 49:
            c.gutter = groupReal(v);
            break;
        case 50:
            // The stated count is limited by the end of the block, so a count that is too large
            // cannot read the end marker or what follows it.
            for (int64_t k = 0; k < groupInt(v) && i + 2 + static_cast<size_t>(k) < e; k++)
                c.heights.push_back(groupReal(x[i + 2 + static_cast<size_t>(k)]));
            // With a count of 2 the heights stand at i + 2 and i + 3. This adds 2, the i++ below
            // one and the loop one more, so the scan goes on at i + 4, just behind them.
            i += c.heights.size();
            break;
        default:
            continue;
        }
        // Steps over the value of a known setting, so that a value such as 76 is not mistaken for
        // a code.
        i++;
    }
    return c;
}

// The extended data of "ACAD" with the column block replaced (or added).
ZwGroupList withColumns(const ZwGroupList& x, const Columns& c) {
    // The block is written whole each time, every setting included, so that a setter called on a
    // text without columns creates a complete block.
    ZwGroupList block = {gText(1000, kDxfMTextColumnsBegin),
                         gInt(1070, 75),
                         gInt(1070, c.type),
                         gInt(1070, 79),
                         gInt(1070, c.autoHeight),
                         gInt(1070, 76),
                         gInt(1070, c.count),
                         gInt(1070, 78),
                         gInt(1070, c.reversed),
                         gInt(1070, 48),
                         gReal(1040, c.width),
                         gInt(1070, 49),
                         gReal(1040, c.gutter)};
    if (!c.heights.empty()) {
        // The heights need their count in front, because the reader has no other way to tell how
        // many of the following groups belong to them.
        block.push_back(gInt(1070, 50));
        block.push_back(gInt(1070, static_cast<int64_t>(c.heights.size())));
        for (double h : c.heights)
            block.push_back(gReal(1040, h));
    }
    block.push_back(gText(1000, kDxfMTextColumnsEnd));
    ZwGroupList acad = {gText(1001, kDxfHostApplication)};
    bool in = false;
    size_t b = 0, e = 0;
    bool has = columnBlock(x, b, e);
    for (size_t i = 0; i < x.size(); i++) {
        if (x[i].code == 1001) in = zwIEquals(x[i].text, kDxfHostApplication);
        // The result holds the host application's groups alone, under the one marker added above.
        // Groups of other applications are not copied.
        if (!in || x[i].code == 1001) continue;
        // The insertion has to come before the skip in the next line, because position b is itself
        // part of the old block. The new block thus takes the old one's place among the other
        // groups.
        if (has && i == b) acad.insert(acad.end(), block.begin(), block.end());
        if (has && i >= b && i <= e) continue;
        acad.push_back(x[i]);
    }
    // Without an old block the new one goes directly after the application's marker, in front of
    // the groups that were there before.
    if (!has) acad.insert(acad.begin() + 1, block.begin(), block.end());
    return acad;
}

} // namespace

int ZcDbMText::columnType() const {
    // The column settings are not members of the class: each getter reads the extended data again,
    // so they follow whatever zwSetXdata stores.
    return readColumns(zwXdata()).type;
}
int ZcDbMText::columnCount() const {
    return readColumns(zwXdata()).count;
}
double ZcDbMText::columnWidth() const {
    return readColumns(zwXdata()).width;
}
double ZcDbMText::columnGutterWidth() const {
    return readColumns(zwXdata()).gutter;
}
bool ZcDbMText::columnAutoHeight() const {
    return readColumns(zwXdata()).autoHeight;
}
bool ZcDbMText::columnFlowReversed() const {
    return readColumns(zwXdata()).reversed;
}
Zcad::ErrorStatus ZcDbMText::getColumnHeight(int i, double& h) const {
    Columns c = readColumns(zwXdata());
    if (i < 0 || i >= static_cast<int>(c.heights.size())) return Zcad::eInvalidIndex;
    h = c.heights[static_cast<size_t>(i)];
    return Zcad::eOk;
}

// Each setter changes one setting of the block and writes it back.
static Zcad::ErrorStatus changeColumns(ZcDbMText* t, const std::function<bool(Columns&)>& f) {
    // The function works on a copy. If it refuses the value, the copy is dropped and the extended
    // data stays as it was, which is why the setters below may assign first and test afterwards.
    Columns c = readColumns(t->zwXdata());
    if (!f(c)) return Zcad::eInvalidInput;
    return t->zwSetXdata(withColumns(t->zwXdata(), c));
}
Zcad::ErrorStatus ZcDbMText::setColumnType(int type) {
    return changeColumns(this, [&](Columns& c) { return (c.type = type) >= 0 && type <= 2; });
}
Zcad::ErrorStatus ZcDbMText::setColumnCount(int n) {
    return changeColumns(this, [&](Columns& c) { return (c.count = n) >= 0; });
}
Zcad::ErrorStatus ZcDbMText::setColumnWidth(double w) {
    return changeColumns(this, [&](Columns& c) { return zwFinite(c.width = w) && w >= 0; });
}
Zcad::ErrorStatus ZcDbMText::setColumnGutterWidth(double w) {
    return changeColumns(this, [&](Columns& c) { return zwFinite(c.gutter = w) && w >= 0; });
}
Zcad::ErrorStatus ZcDbMText::setColumnAutoHeight(bool on) {
    // The comma yields true after the assignment, since both values of a flag are valid.
    return changeColumns(this, [&](Columns& c) { return (c.autoHeight = on), true; });
}
Zcad::ErrorStatus ZcDbMText::setColumnFlowReversed(bool on) {
    return changeColumns(this, [&](Columns& c) { return (c.reversed = on), true; });
}
Zcad::ErrorStatus ZcDbMText::setColumnHeight(int i, double h) {
    return changeColumns(this, [&](Columns& c) {
        // The upper limit keeps one call with a huge index from growing the list without bound.
        if (i < 0 || i > 1000 || !zwFinite(h) || h < 0) return false;
        // Setting index 2 in an empty list gives the heights 0, 0, h; the entries in between are
        // filled with zeros. An index that exists is overwritten.
        if (c.heights.size() <= static_cast<size_t>(i))
            c.heights.resize(static_cast<size_t>(i) + 1);
        c.heights[static_cast<size_t>(i)] = h;
        return true;
    });
}

// ---- Attributes --------------------------------------------------------------------------------

namespace {

bool validTag(const wchar_t* tag) {
    if (!tag || !*tag) return false;
    for (const wchar_t* p = tag; *p; p++)
        if (std::iswspace(static_cast<wint_t>(*p))) return false;
    return true;
}

// Splits an attribute's groups at its subclass marker: the text's groups and the attribute's
// (everything when the list has no markers, as an entity list may give it).
bool splitAttribute(const ZwGroupList& in, const wchar_t* marker, ZwGroupList& text,
                    ZwGroupList& attr) {
    bool found = false;
    for (const ZwGroup& g : in) {
        if (g.code == 100 && g.text == marker) {
            // The marker itself goes into neither list; attrOut writes it again.
            found = true;
            continue;
        }
        (found ? attr : text).push_back(g);
    }
    // With no marker both lists hold everything. attrIn must then sort out the text's groups by
    // code, which is why the callers pass the returned value on to it.
    if (!found) attr = text;
    return found;
}

// The attribute's own groups: tag, flags, field length, vertical mode, prompt (definitions);
// the rest kept as given, the embedded multi-line text apart.
struct AttrFields {
    // attrOut's callers fill this structure by position in braces, so the order of the members
    // must match theirs.
    std::wstring tag, prompt;
    int flags = 0, fieldLength = 0, vmode = 0;
    // extra keeps groups that the classes do not interpret, so they are written back unchanged;
    // embedded holds the groups after 101 without the 101 itself.
    ZwGroupList extra, embedded;
};

// Groups that belong to the text or the entity, met in a list without markers.
bool textOrCommon(int c) {
    return c <= 1 || c == 5 || c == 6 || c == 7 || c == 8 || c == 10 || c == 11 || c == 39 ||
           c == 40 || c == 41 || c == 48 || c == 50 || c == 51 || c == 60 || c == 62 || c == 71 ||
           c == 72 || c == 100 || c == 210 || c == 330 || c == 420 || c == 430;
}

AttrFields attrIn(const ZwGroupList& attr, bool marked, bool definition) {
    AttrFields f;
    bool embedded = false;
    for (const ZwGroup& g : attr) {
        // Once the embedded object begins, it takes all that follows. Codes such as 73 mean
        // something else there and must not reach the fields of the attribute.
        if (g.code == 101) embedded = true;
        if (embedded) {
            if (g.code != 101) f.embedded.push_back(g);
        } else if (g.code == 2) {
            f.tag = g.text;
        } else if (g.code == 3 && definition) {
            f.prompt = g.text;
        } else if (g.code == 70) {
            f.flags = static_cast<int>(groupInt(g));
        } else if (g.code == 73) {
            f.fieldLength = static_cast<int>(groupInt(g));
        } else if (g.code == 74) {
            f.vmode = static_cast<int>(groupInt(g));
        } else if (marked || !textOrCommon(g.code)) {
            f.extra.push_back(g);
        }
    }
    return f;
}

void attrOut(ZwGroupList& out, const wchar_t* marker, const AttrFields& f, bool definition) {
    out.push_back(gText(100, marker));
    if (definition) out.push_back(gText(3, f.prompt));
    out.push_back(gText(2, f.tag));
    out.push_back(gInt(70, f.flags));
    if (f.fieldLength != 0) out.push_back(gInt(73, f.fieldLength));
    if (f.vmode != 0) out.push_back(gInt(74, f.vmode));
    // The unknown groups go before the embedded object. Behind 101 they would be read back as part
    // of it.
    out.insert(out.end(), f.extra.begin(), f.extra.end());
    if (!f.embedded.empty()) {
        out.push_back(gText(101, kDxfEmbeddedObject));
        out.insert(out.end(), f.embedded.begin(), f.embedded.end());
    }
}

// The embedded object keeps an MText's columns in groups of its own at its end, from the
// column type (75) on: count 76, flow reversed 78, auto height 79, width 48, gutter 49 and one
// 50 per column height.
constexpr int kEmbeddedColumnType = 75;

// Builds a new object from the stored groups, or returns null if there are none. The caller owns
// it, and changes to it reach the attribute only through the setter that stores the groups again.
ZcDbMText* mtextOf(const ZwGroupList& embedded, const ZcDbEntity* owner) {
    if (embedded.empty()) return nullptr;
    auto* m = new ZcDbMText;
    m->zwCommonIn({gText(8, owner->layer())});
    // The list has to be split at the column type, because the same code means different things on
    // the two sides: 50 is the text's rotation before it and a column height after it. Without a
    // 75 all groups go to the text.
    auto columns = std::find_if(embedded.begin(), embedded.end(),
                                [](const ZwGroup& g) { return g.code == kEmbeddedColumnType; });
    m->zwGroupsIn(ZwGroupList(embedded.begin(), columns));
    int height = 0;
    for (auto g = columns; g != embedded.end(); ++g) {
        const int64_t i = groupInt(*g);
        const double r = groupReal(*g);
        switch (g->code) {
        case 75:
            m->setColumnType(static_cast<int>(i));
            break;
        case 76:
            m->setColumnCount(static_cast<int>(i));
            break;
        case 78:
            m->setColumnFlowReversed(i != 0);
            break;
        case 79:
            m->setColumnAutoHeight(i != 0);
            break;
        case 48:
            m->setColumnWidth(r);
            break;
        case 49:
            m->setColumnGutterWidth(r);
            break;
        case 50:
            // The heights carry no index, so their order in the list gives it: the first 50 is
            // column 0.
            m->setColumnHeight(height++, r);
            break;
        default:
            break;
        }
    }
    return m;
}

ZwGroupList embeddedOf(const ZcDbMText* m) {
    ZwGroupList g;
    // A null text gives an empty list, so passing null to the setters removes the multi-line text.
    if (!m) return g;
    m->zwGroupsOut(g);
    // This relies on zwGroupsOut writing the marker as its very first group.
    g.erase(g.begin()); // its subclass marker
    if (m->columnType() == 0) return g;
    g.push_back(gInt(kEmbeddedColumnType, m->columnType()));
    g.push_back(gInt(76, m->columnCount()));
    g.push_back(gInt(78, m->columnFlowReversed()));
    g.push_back(gInt(79, m->columnAutoHeight()));
    g.push_back(gReal(48, m->columnWidth()));
    g.push_back(gReal(49, m->columnGutterWidth()));
    // Stops at the first column without a stored height. With three columns and one height, a
    // single 50 is written.
    for (int i = 0; i < m->columnCount(); i++) {
        double h = 0;
        if (m->getColumnHeight(i, h) != Zcad::eOk) break;
        g.push_back(gReal(50, h));
    }
    return g;
}

} // namespace

ZcDbAttributeDefinition::ZcDbAttributeDefinition(const ZcGePoint3d& position, const wchar_t* text,
                                                 const wchar_t* tag, const wchar_t* prompt,
                                                 ZcDbObjectId style)
    : ZcDbText(position, text, style), m_tag(tag ? tag : L""), m_prompt(prompt ? prompt : L"") {}
const wchar_t* ZcDbAttributeDefinition::zwDxfName() const {
    return L"ATTDEF";
}
Zcad::ErrorStatus ZcDbAttributeDefinition::setTag(const wchar_t* tag) {
    ZW_CHECKED_SET(m_tag, tag, validTag(tag));
}
Zcad::ErrorStatus ZcDbAttributeDefinition::setPrompt(const wchar_t* prompt) {
    ZW_CHECKED_SET(m_prompt, prompt ? prompt : L"", true);
}
Zcad::ErrorStatus ZcDbAttributeDefinition::setInvisible(bool b) {
    ZW_CHECKED_SET(m_flags, b ? m_flags | 1 : m_flags & ~1, true);
}
Zcad::ErrorStatus ZcDbAttributeDefinition::setConstant(bool b) {
    ZW_CHECKED_SET(m_flags, b ? m_flags | 2 : m_flags & ~2, true);
}
ZcDbMText* ZcDbAttributeDefinition::getMTextAttributeDefinition() const {
    return mtextOf(m_embedded, this);
}
Zcad::ErrorStatus ZcDbAttributeDefinition::setMTextAttributeDefinition(const ZcDbMText* mtext) {
    // The text is stored as a list of groups and the pointer is not kept, so the caller remains
    // the owner of mtext.
    ZW_CHECKED_SET(m_embedded, embeddedOf(mtext), true);
}
void ZcDbAttributeDefinition::zwGroupsOut(ZwGroupList& out) const {
    // The shared part is called and not ZcDbText::zwGroupsOut, which would add the second TEXT
    // marker and give the vertical mode as 73, the field length of an attribute.
    zwTextGroupsOut(out);
    attrOut(out, kDxfSubclassAttributeDefinition,
            {m_tag, m_prompt, m_flags, m_fieldLength, verticalMode(), m_extra, m_embedded}, true);
}
Zcad::ErrorStatus ZcDbAttributeDefinition::zwGroupsIn(const ZwGroupList& in) {
    ZwGroupList text, attr;
    bool marked = splitAttribute(in, kDxfSubclassAttributeDefinition, text, attr);
    ZcDbText::zwGroupsIn(ownGroups(text));
    AttrFields f = attrIn(attr, marked, true);
    // All fields are replaced. A group missing from the list resets its field to the default, for
    // example the flags to 0.
    m_tag = f.tag, m_prompt = f.prompt, m_flags = f.flags, m_fieldLength = f.fieldLength;
    m_extra.swap(f.extra), m_embedded.swap(f.embedded);
    // Must follow ZcDbText::zwGroupsIn: in a list without markers that call may have taken the
    // field length in 73 for the vertical mode, and this puts the value of 74 in its place.
    setVerticalModeDirect(f.vmode);
    return Zcad::eOk;
}

ZcDbAttribute::ZcDbAttribute(const ZcGePoint3d& position, const wchar_t* text, const wchar_t* tag,
                             ZcDbObjectId style)
    : ZcDbText(position, text, style), m_tag(tag ? tag : L"") {}
const wchar_t* ZcDbAttribute::zwDxfName() const {
    return L"ATTRIB";
}
Zcad::ErrorStatus ZcDbAttribute::setTag(const wchar_t* tag) {
    ZW_CHECKED_SET(m_tag, tag, validTag(tag));
}
Zcad::ErrorStatus ZcDbAttribute::setInvisible(bool b) {
    ZW_CHECKED_SET(m_flags, b ? m_flags | 1 : m_flags & ~1, true);
}
ZcDbMText* ZcDbAttribute::getMTextAttribute() const {
    return mtextOf(m_embedded, this);
}
Zcad::ErrorStatus ZcDbAttribute::setMTextAttribute(const ZcDbMText* mtext) {
    ZW_CHECKED_SET(m_embedded, embeddedOf(mtext), true);
}
Zcad::ErrorStatus ZcDbAttribute::setAttributeFromBlock(const ZcDbAttributeDefinition* def,
                                                       const ZcGeMatrix3d& blockTransform) {
    if (!def) return Zcad::eNullObjectPointer;
    ZwGroupList text;
    def->zwCommonOut(text);
    def->zwGroupsOut(text);
    // The attribute's own state has to be gathered before the first change, since the failure
    // branch at the end reads it back.
    ZwGroupList before;
    zwCommonOut(before);
    zwGroupsOut(before);
    assertWriteEnabled();
    zwCommonIn(text);
    ZcDbText::zwGroupsIn(ownGroups(text)); // the definition's text and placement
    // The group list above contains the definition's 73, its field length, and not a vertical
    // mode, so the mode is copied directly afterwards.
    setVerticalModeDirect(def->verticalMode());
    m_tag = def->tagConst();
    // The flags are put together anew from the four queries: an invisible, preset definition gives
    // 1 | 8 = 9.
    m_flags = (def->isInvisible() ? 1 : 0) | (def->isConstant() ? 2 : 0) |
              (def->isVerifiable() ? 4 : 0) | (def->isPreset() ? 8 : 0);
    m_fieldLength = def->fieldLength();
    ZcDbMText* m = def->getMTextAttributeDefinition();
    // The multi-line text is a separate object with a placement of its own, so it has to be moved
    // as well, before it is turned into groups again.
    if (m) m->transformBy(blockTransform);
    m_embedded = embeddedOf(m);
    // The text came from mtextOf and belongs to this method. It is released before the transform,
    // so both ways out are covered.
    delete m;
    // The attribute received the definition's placement in block coordinates, and this step brings
    // it to where the block is inserted.
    if (transformBy(blockTransform) != Zcad::eOk) { // not finite: nothing changes
        zwCommonIn(before);
        zwGroupsIn(before);
        return Zcad::eInvalidInput;
    }
    return Zcad::eOk;
}
void ZcDbAttribute::zwGroupsOut(ZwGroupList& out) const {
    zwTextGroupsOut(out);
    attrOut(out, kDxfSubclassAttribute,
            {m_tag, L"", m_flags, m_fieldLength, verticalMode(), m_extra, m_embedded}, false);
}
Zcad::ErrorStatus ZcDbAttribute::zwGroupsIn(const ZwGroupList& in) {
    ZwGroupList text, attr;
    bool marked = splitAttribute(in, kDxfSubclassAttribute, text, attr);
    ZcDbText::zwGroupsIn(ownGroups(text));
    // With definition false, a group 3 is not read as a prompt. It falls through to the unknown
    // groups and is kept there.
    AttrFields f = attrIn(attr, marked, false);
    m_tag = f.tag, m_flags = f.flags, m_fieldLength = f.fieldLength;
    m_extra.swap(f.extra), m_embedded.swap(f.embedded);
    setVerticalModeDirect(f.vmode);
    return Zcad::eOk;
}
