/*
 * gtext.h - raster text written and replaced through the host's MText editor: the placement
 * and box of one text (CGtext), the editor run on a temporary or existing text entity, and
 * the geometry helpers the text commands and the attribute copies share.
 *
 * A text is typed in a temporary MText (or, for a TEXT, in an MText standing in for it while
 * the editor runs), then handed to the entity walker, which burns it like any TEXT or MTEXT
 * of a selection.  Angles are radians; points and lengths are drawing units.
 */
#ifndef ZELRAST_RASTERIZE_GTEXT_H
#define ZELRAST_RASTERIZE_GTEXT_H

#include "georecords.h"
#include "zcdb.h"

#include <cstdint>

class ZcDbText;
class ZcDbMText;

typedef GeoPoint ZelPoint;

// Kinds of CGtext::m_kind: the walker's entity-type rows of TEXT and MTEXT.
enum GtextKind : int32_t { GTEXT_KIND_NONE = -1, GTEXT_KIND_TEXT = 7, GTEXT_KIND_MTEXT = 15 };

// One text's placement and the entity edited and burnt for it.  It owns nothing: the
// entities it names belong to the drawing.
class CGtext {
  public:
    CGtext() { Reset(); }
    virtual ~CGtext() = default;

    // Placement (0, 0), angle 0, height 0, bracket set; kind and id are kept.
    void Reset();
    void SetPlacement(ZelPoint point, double angle, double height);
    // Reads a TEXT or MTEXT (or a kind derived from one) into the placement, kind and box and
    // names it; any other class leaves the kind at none.  False, after a message, when the id
    // cannot be opened.
    bool OpenText(ZcDbObjectId id);
    // A new MText at the placement, opened in the editor.  True with the edited MText read in
    // (OpenText); false when it could not be appended, or the editor was cancelled or removed
    // it (the MText is erased).
    bool CreateAndEditMText();
    // The editor on the MTEXT m_mtextId; true when the user finished it and the MText is there.
    bool EditMText();
    // The editor on the TEXT m_mtextId through a temporary MText: the TEXT takes the edited
    // contents and is visible again afterwards; the MText is erased.  True when finished.
    bool EditTextThroughMText();
    // Burns the entity m_mtextId (the walker, bracketed when m_bracket is set); false only
    // when the id names no entity.
    bool Rasterize();
    void EraseEntity();
    // The last editor run ended with the text removed: the MText it edited is gone.
    bool EditorEmptied() const { return m_editorEmptied; }

    ZelPoint m_insPnt{};
    double m_angle = 0;
    double m_height = 0;
    int32_t m_kind = GTEXT_KIND_NONE;
    ZelPoint m_box[4]{}; // start-bottom, end-bottom, end-top, start-top
    uint8_t m_bracket = 1;
    ZcDbObjectId m_mtextId;
    bool m_editorEmptied = false;
};

// Runs "_.MTEDIT" on the entity with command echo off; true when the host answers RTNORM.
bool RunMteditCommand(ZcDbObjectId id);
// Fills the new MText (not yet in a database) from the TEXT: height, normal, rotation,
// contents, style, layer and the attachment of its justification, placed so that the upper
// right corners of the two extents meet.
void MTextFromText(const ZcDbText* text, ZcDbMText* mtext);
// The MText attachment (1 top left .. 9 bottom right) that matches the TEXT's justification.
int AttachmentOfTextJustification(const ZcDbText* text);
// The box of a TEXT or MTEXT into m_box, from its extents and the object's angle.
void TextBoxCorners(CGtext* gtext, const ZcDbText* text);
void MTextBoxCorners(CGtext* gtext, const ZcDbMText* mtext);
// The angle folded into [0, pi/2]: the direction of a text's line whichever way it reads.
double FoldTextAngle(double angle);
// A non-negative angle rounded to a 5-degree step when it lies within 1.45 degrees above or
// 1.4 degrees below one; kept otherwise.
double SnapAngleTo5Degrees(double angle);
// The box as a closed polygon of five vertices (the first repeated).  The caller supplies
// at least five vertices in polygon->vertlst.
void BoxToPolygon(const CGtext* gtext, GeoPolyline* polygon);
// Asks for a TEXT or MTEXT (or a derived kind) until one is picked; other entities print
// prompt 886 and ask again.  False when the user cancels.
bool PickTextEntity(const wchar_t* prompt, ZcDbObjectId* picked);

#endif
