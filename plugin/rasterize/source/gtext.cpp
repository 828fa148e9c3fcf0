/*
 * gtext.cpp - CGtext, the MText editor run on a text entity, and the box and angle helpers of
 * the raster text commands.
 *
 * Public: CGtext::{Reset, SetPlacement, OpenText, CreateAndEditMText, EditMText,
 * EditTextThroughMText, Rasterize, EraseEntity}, RunMteditCommand, MTextFromText,
 * AttachmentOfTextJustification, TextBoxCorners, MTextBoxCorners, FoldTextAngle,
 * SnapAngleTo5Degrees, BoxToPolygon, PickTextEntity.
 *
 * The editor is the host's "_.MTEDIT": the MText is closed while it runs and opened again
 * afterwards, and an MText the editor removed is never read.  A TEXT is edited through a
 * temporary MText placed over it, the TEXT hidden for exactly that time.  A box is the text's
 * extents rectangle when the text runs (nearly) along an axis; otherwise it is rebuilt along
 * the text's direction from the extents' centre.
 */
#include "rasterize/gtext.h"

#include "bridge/promptids.h"
#include "frame/prompts.h"
#include "frame/report.h"
#include "frame/utils.h"
#include "interact/cadservices.h"
#include "rasterize/promptids.h"
#include "rasterize/walker.h"
#include "zced.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kFiveDegrees = 0.08726646259971647;

// The host's own wordings of these failures.
constexpr const wchar_t* kCannotOpenTexts = L"Error: Can't open Text objects\n";
constexpr const wchar_t* kCannotOpenMText = L"Error: Can't open MText object\n";
constexpr const wchar_t* kCannotOpenText = L"Error: Can't open Text object\n";
constexpr const wchar_t* kTextLeftInvisible =
    L"Error: Can't open Text object and it is currently invisible\n";
constexpr const wchar_t* kCannotConvertId = L" Could not convert ObjId: %s \n";
constexpr const wchar_t* kOpenEntityFailed = L" Open entity pointer failed";

// A box of width w across h about c, along direction r, into the four corners.
void boxAlong(CGtext* gtext, ZelPoint c, double r, double w, double h) {
    const double ux = std::cos(r), uy = std::sin(r); // along the text
    const double vx = -uy, vy = ux;                  // across it
    const ZelPoint a = {c.x + ux * w / 2, c.y + uy * w / 2};
    const ZelPoint b = {c.x - ux * w / 2, c.y - uy * w / 2};
    gtext->m_box[0] = {b.x - vx * h / 2, b.y - vy * h / 2};
    gtext->m_box[1] = {a.x - vx * h / 2, a.y - vy * h / 2};
    gtext->m_box[2] = {a.x + vx * h / 2, a.y + vy * h / 2};
    gtext->m_box[3] = {b.x + vx * h / 2, b.y + vy * h / 2};
}

ZelPoint centreOf(const ZcDbExtents& e) {
    return {(e.minPoint().x + e.maxPoint().x) / 2, (e.minPoint().y + e.maxPoint().y) / 2};
}

} // namespace

void CGtext::Reset() {
    m_insPnt = {0, 0};
    m_angle = 0;
    m_height = 0;
    m_bracket = 1;
}

void CGtext::SetPlacement(ZelPoint point, double angle, double height) {
    Reset();
    m_insPnt = point;
    m_angle = angle;
    m_height = height;
}

bool CGtext::OpenText(ZcDbObjectId id) {
    Reset();
    m_kind = GTEXT_KIND_NONE;
    ZcDbObject* object = nullptr;
    if (zcdbOpenObject(object, id, ZcDb::kForRead) != Zcad::eOk) {
        zcutPrintf(kCannotOpenTexts);
        return false;
    }
    if (const ZcDbText* text = ZcDbText::cast(object)) {
        m_height = text->height();
        m_insPnt = {text->position().x, text->position().y};
        m_angle = text->rotation();
        TextBoxCorners(this, text);
        m_kind = GTEXT_KIND_TEXT;
    } else if (const ZcDbMText* mtext = ZcDbMText::cast(object)) {
        m_height = mtext->actualHeight();
        m_insPnt = {mtext->location().x, mtext->location().y};
        m_angle = mtext->rotation();
        MTextBoxCorners(this, mtext);
        m_kind = GTEXT_KIND_MTEXT;
    }
    m_mtextId = id;
    object->close();
    return true;
}

bool CGtext::CreateAndEditMText() {
    ZcDbMText* mtext = new (std::nothrow) ZcDbMText;
    if (!mtext) {
        ReportRasterEditError(1);
        return false;
    }
    ZcDbDatabase* db = WorkingDatabase();
    mtext->setDatabaseDefaults(db);
    mtext->setTextHeight(m_height);
    if (db) mtext->setTextStyle(db->textstyle());
    mtext->setContents(L"");
    mtext->setAttachment(7);
    mtext->setLocation(ZcGePoint3d(m_insPnt.x, m_insPnt.y, 0));
    mtext->setRotation(m_angle);
    ZcDbObjectId id;
    const Zcad::ErrorStatus es = AppendToModelSpace(&id, mtext);
    if (es != Zcad::eOk) {
        PrintErrorStatus(es, nullptr);
        delete mtext;
        return false;
    }
    PromptText(GetPrompt(kPromptTextEditorHint));
    mtext->close();
    const bool finished = RunMteditCommand(id);
    // An MText the editor removed is gone: nothing of it is read.
    m_editorEmptied = false;
    if (zcdbOpenObject(mtext, id, ZcDb::kForWrite) != Zcad::eOk) {
        m_editorEmptied = true;
        return false;
    }
    if (!finished) {
        mtext->erase();
        mtext->close();
        return false;
    }
    mtext->close();
    return OpenText(id);
}

bool CGtext::EditMText() {
    ZcDbMText* mtext = nullptr;
    if (zcdbOpenObject(mtext, m_mtextId, ZcDb::kForWrite) != Zcad::eOk) {
        zcutPrintf(kCannotOpenMText);
        return false;
    }
    PromptText(GetPrompt(kPromptTextEditorHint));
    mtext->close();
    const bool finished = RunMteditCommand(m_mtextId);
    m_editorEmptied = false;
    if (zcdbOpenObject(mtext, m_mtextId, ZcDb::kForWrite) != Zcad::eOk) {
        m_editorEmptied = true;
        return false;
    }
    mtext->close();
    return finished;
}

bool CGtext::EditTextThroughMText() {
    ZcDbMText* mtext = new (std::nothrow) ZcDbMText;
    if (!mtext) {
        ReportRasterEditError(1);
        return false;
    }
    ZcDbText* text = nullptr;
    if (zcdbOpenObject(text, m_mtextId, ZcDb::kForWrite) != Zcad::eOk) {
        zcutPrintf(kCannotOpenText);
        delete mtext;
        return false;
    }
    MTextFromText(text, mtext);
    text->setVisibility(ZcDb::kInvisible);
    text->close();

    ZcDbObjectId mtextId;
    bool finished = false;
    const Zcad::ErrorStatus es = AppendToModelSpace(&mtextId, mtext);
    if (es != Zcad::eOk) {
        PrintErrorStatus(es, nullptr);
        delete mtext;
    } else {
        PromptText(GetPrompt(kPromptTextEditorHint));
        mtext->close();
        finished = RunMteditCommand(mtextId);
    }

    // The MText is read only when it is still there; the TEXT is shown again on every way.
    mtext = nullptr;
    if (!mtextId.isNull() && zcdbOpenObject(mtext, mtextId, ZcDb::kForWrite) != Zcad::eOk) {
        mtext = nullptr;
        finished = false;
    }
    if (zcdbOpenObject(text, m_mtextId, ZcDb::kForWrite) != Zcad::eOk) {
        zcutPrintf(kTextLeftInvisible);
        if (mtext) {
            mtext->erase();
            mtext->close();
        }
        // Once more, in case whatever held it has let go.
        if (zcdbOpenObject(text, m_mtextId, ZcDb::kForWrite) == Zcad::eOk) {
            text->setVisibility(ZcDb::kVisible);
            text->close();
        }
        return false;
    }
    if (mtext) {
        if (finished) text->setTextString(mtext->contents());
        mtext->erase();
        mtext->close();
    }
    text->setVisibility(ZcDb::kVisible);
    text->close();
    return finished;
}

bool CGtext::Rasterize() {
    return RasterizeEntityById(m_mtextId, m_bracket != 0);
}

void CGtext::EraseEntity() {
    ZcDbEntity* entity = nullptr;
    const Zcad::ErrorStatus es = zcdbOpenObject(entity, m_mtextId, ZcDb::kForWrite);
    if (es != Zcad::eOk) {
        PrintErrorStatus(es, kOpenEntityFailed);
        return;
    }
    entity->erase();
    entity->close();
}

bool RunMteditCommand(ZcDbObjectId id) {
    zds_name name;
    const Zcad::ErrorStatus es = zcdbGetZdsName(name, id);
    if (es != Zcad::eOk) {
        zcutPrintf(kCannotConvertId, zcadErrorStatusText(es));
        return false;
    }
    const int32_t echo = SetCommandEcho(0);
    const int rc = zcedCommand(RTSTR, L"_.MTEDIT", RTENAME, name, RTNONE);
    SetCommandEcho(echo);
    return rc == RTNORM;
}

void MTextFromText(const ZcDbText* text, ZcDbMText* mtext) {
    mtext->setDatabaseDefaults(WorkingDatabase());
    mtext->setTextHeight(text->height());
    mtext->setNormal(text->normal());
    mtext->setRotation(text->rotation());
    mtext->setContents(text->textStringConst());
    mtext->setTextStyle(text->textStyleName());
    mtext->setLayer(text->layer());
    mtext->setAttachment(AttachmentOfTextJustification(text));

    // The upper right corners of the two extents meet.
    mtext->setLocation(ZcGePoint3d(0, 0, 0));
    ZcDbExtents own, target;
    text->getGeomExtents(target);
    mtext->getGeomExtents(own);
    const ZcGePoint3d to = target.maxPoint(), from = own.maxPoint();
    mtext->setLocation(ZcGePoint3d(to.x - from.x, to.y - from.y, to.z - from.z));
    if (mtext->width() == 0) mtext->setWidth(std::fabs(target.maxPoint().x - target.minPoint().x));
}

int AttachmentOfTextJustification(const ZcDbText* text) {
    const int h = text->horizontalMode();
    int v = text->verticalMode();
    if (v == 1) v = 0; // bottom counts as baseline
    // Columns: baseline, middle, top.
    static constexpr int kByMode[6][3] = {
        {7, 4, 1}, // left
        {8, 5, 2}, // center
        {9, 6, 3}, // right
        {7, 7, 7}, // aligned
        {5, 5, 5}, // middle
        {7, 7, 7}, // fit
    };
    const int column = v == 0 ? 0 : v == 2 ? 1 : v == 3 ? 2 : -1;
    if (h < 0 || h > 5 || column < 0) return 1;
    return kByMode[h][column];
}

void TextBoxCorners(CGtext* gtext, const ZcDbText* text) {
    ZcDbExtents e;
    text->getGeomExtents(e);
    const ZcGePoint3d lo = e.minPoint(), hi = e.maxPoint();
    const double snapped = SnapAngleTo5Degrees(FoldTextAngle(gtext->m_angle));
    if (snapped == 0 || snapped == kPi / 2) {
        gtext->m_box[0] = {lo.x, lo.y};
        gtext->m_box[1] = {hi.x, lo.y};
        gtext->m_box[2] = {hi.x, hi.y};
        gtext->m_box[3] = {lo.x, hi.y};
        return;
    }
    const double w = std::hypot(hi.x - lo.x, hi.y - lo.y);
    boxAlong(gtext, centreOf(e), text->rotation(), w, 1.15 * text->height());
}

void MTextBoxCorners(CGtext* gtext, const ZcDbMText* mtext) {
    ZcDbExtents e;
    mtext->getGeomExtents(e);
    ZelPoint c = centreOf(e);
    const double r = mtext->rotation(), h = mtext->actualHeight();
    double w = mtext->width();
    if (w <= 0) w = std::fabs(e.minPoint().x - e.maxPoint().x);
    double widest = std::max(w, mtext->actualWidth());
    if (mtext->columnType() == 2) widest = std::max(widest, mtext->columnWidth());
    if (widest != w) {
        const int a = mtext->attachment();
        const double shift = a == 1 || a == 4 || a == 7   ? (widest - w) / 2
                             : a == 3 || a == 6 || a == 9 ? -(widest - w) / 2
                                                          : 0;
        c.x += shift * std::cos(r);
        c.y += shift * std::sin(r);
    }
    boxAlong(gtext, c, r, widest, h);
}

double FoldTextAngle(double angle) {
    // Not finite: no direction at all.  fmod is exact, so ordinary angles fold as by steps.
    if (angle == 0 || !std::isfinite(angle)) return 0;
    double x = std::fmod(angle, 2 * kPi);
    while (x < 0)
        x += 2 * kPi;
    while (x > kPi)
        x -= kPi;
    return x > kPi / 2 ? kPi - x : x;
}

double SnapAngleTo5Degrees(double angle) {
    if (std::fabs(angle) < 1e-8) return 0;
    const double a = angle / kFiveDegrees;
    // Not a number, or too large for its steps to be counted: the angle stays.
    if (!std::isfinite(a) || std::fabs(a) > 1e9) return angle;
    double whole = 0;
    const int f = static_cast<int>(std::fabs(std::modf(a, &whole) * 100));
    const double n = std::trunc(std::fabs(a));
    // The callers' angles are never negative; one that is keeps its side of 0.
    if (f < 29) return std::copysign(n * kFiveDegrees, angle);
    if (f <= 71) return angle;
    return std::copysign((n + 1) * kFiveDegrees, angle);
}

void BoxToPolygon(const CGtext* gtext, GeoPolyline* polygon) {
    GeoExtents e = {gtext->m_box[0].x, gtext->m_box[0].y, gtext->m_box[0].x, gtext->m_box[0].y};
    for (int i = 0; i < 5; i++) {
        const ZelPoint p = gtext->m_box[i % 4];
        polygon->vertlst[i] = p;
        e.xmin = std::min(e.xmin, p.x), e.xmax = std::max(e.xmax, p.x);
        e.ymin = std::min(e.ymin, p.y), e.ymax = std::max(e.ymax, p.y);
    }
    polygon->vertcnt = 5;
    polygon->closed = 1;
    polygon->extents = e;
}

bool PickTextEntity(const wchar_t* prompt, ZcDbObjectId* picked) {
    for (;;) {
        zds_name name;
        zds_point at;
        const int rc = zcedEntSel(prompt, name, at);
        if (rc == RTCAN) return false;
        ZcDbObjectId id;
        ZcDbEntity* entity = nullptr;
        if (rc != RTNORM || zcdbGetObjectId(id, name) != Zcad::eOk ||
            zcdbOpenObject(entity, id, ZcDb::kForRead) != Zcad::eOk)
            continue;
        const bool isText = ZcDbText::cast(entity) || ZcDbMText::cast(entity);
        entity->close();
        if (isText) {
            *picked = id;
            return true;
        }
        zcutPrintf(L"\n");
        zcutPrintf(L"%s", GetPrompt(kPromptObjectNotUsable));
        zcutPrintf(L"\n");
    }
}
