/*
 * attributes.cpp - attribute texts of the entity walker, burnt through temporary copies.
 *
 * Public: RasterizeAttdefText, RasterizeBlockAttributes, RasterizeTempMTextCopy,
 * RasterizeTempTextCopy, RasterizeTextObject, RasterizeMTextObject, OpenEntityOfClass.
 *
 * An attribute's text is not burnt where it stands: a TEXT or MText copy of it is appended to
 * model space, moved into the drawing's coordinates by one matrix made from the block's chain
 * (uniform scale by the chain's x factor, rotation, then the chain's image of the origin),
 * read into a CGtext and handed back to the walker, which burns it as an ordinary text; the
 * copy is erased again.  A copy burnt is erased even when the burning failed.
 */
#include "rasterize/attributes.h"

#include "frame/prompts.h"
#include "frame/report.h"
#include "frame/utils.h"
#include "interact/cadservices.h"
#include "rasterize/entities.h"
#include "rasterize/gtext.h"
#include "rasterize/promptids.h"
#include "zcdb.h"
#include "zcdbents.h"
#include "zced.h"

#include <new>
#include <string>
#include <vector>

namespace {

// The identity placement handed down for the attributes of a reference at the top level.
constexpr XformChain kIdentityLink = {1, 1, 0, 0, 0, 0, 0, nullptr};

// Statuses an upgrade to writing may answer and still leave the object writable.
bool upgradedToWrite(Zcad::ErrorStatus es) {
    return es == Zcad::eOk || es == Zcad::eWasOpenedForWrite;
}

// The chain as one matrix: translation x rotation x uniform scaling.
ZcGeMatrix3d chainMatrix(const XformChain* chain) {
    double sx = 1, sy = 1, angle = 0;
    XformScales(&sx, &sy, chain);
    XformAngle(&angle, chain);
    GeoPoint origin = {0, 0};
    XformPoint(&origin, chain);
    ZcGeMatrix3d m = ZcGeMatrix3d::translation(ZcGeVector3d(origin.x, origin.y, 0));
    if (angle != 0) m = m * ZcGeMatrix3d::rotation(angle, ZcGeVector3d::kZAxis);
    if (sx != 1) m = m * ZcGeMatrix3d::scaling(sx);
    return m;
}

// Moves the open copy by the chain (when there is one), closes it and burns it through the
// walker; the bracket is already open around the walk that met the attribute.
int moveAndBurn(ZcDbEntity* object, const XformChain* chain) {
    const ZcDbObjectId id = object->objectId();
    if (chain) {
        if (!upgradedToWrite(object->upgradeOpen()) ||
            object->transformBy(chainMatrix(chain)) != Zcad::eOk) {
            object->close();
            return 2;
        }
    }
    object->close();
    CGtext text;
    if (!text.OpenText(id)) return 2;
    text.m_bracket = 0;
    if (text.Rasterize()) return 0;
    zcutPrintf(L"\n");
    return 2;
}

// Erases a copy appended to model space when it goes out of scope, so that no copy outlives
// its call, not even past an exception.
class AppendedCopy final {
  public:
    explicit AppendedCopy(ZcDbObjectId id) : m_id(id) {}
    ~AppendedCopy() {
        const Zcad::ErrorStatus es = EraseObjectById(m_id);
        if (es != Zcad::eOk) PrintErrorStatus(es, nullptr);
    }
    AppendedCopy(const AppendedCopy&) = delete;
    AppendedCopy& operator=(const AppendedCopy&) = delete;

  private:
    ZcDbObjectId m_id;
};

// Shows the reference and its attributes again, closes it and drops the iterator, on every
// way out of RasterizeBlockAttributes.
class HiddenReference final {
  public:
    explicit HiddenReference(ZcDbBlockReference* reference) : m_reference(reference) {
        const Zcad::ErrorStatus es = reference->upgradeOpen();
        if (!upgradedToWrite(es)) {
            PrintErrorStatus(es, nullptr);
            return; // not writable: its visibility cannot change
        }
        m_writable = true;
        if (const Zcad::ErrorStatus hidden = reference->setVisibility(ZcDb::kInvisible);
            hidden != Zcad::eOk)
            PrintErrorStatus(hidden, nullptr);
    }
    ~HiddenReference() {
        if (m_writable) {
            if (const Zcad::ErrorStatus shown = m_reference->setVisibility(ZcDb::kVisible);
                shown != Zcad::eOk)
                PrintErrorStatus(shown, nullptr);
        }
        m_reference->close();
    }
    HiddenReference(const HiddenReference&) = delete;
    HiddenReference& operator=(const HiddenReference&) = delete;

  private:
    ZcDbBlockReference* m_reference;
    bool m_writable = false;
};

// One attribute of a reference: 0 when burnt or skipped, 2 when its copy failed.
int burnAttribute(ZcDbObjectId id, const XformChain* chain, int32_t width) {
    ZcDbAttribute* attribute = nullptr;
    if (id.isNull() || zcdbOpenObject(attribute, id, ZcDb::kForRead) != Zcad::eOk) return 0;
    const wchar_t* text = attribute->textStringConst();
    if (attribute->isInvisible() || !text || !*text) {
        attribute->close();
        return 0;
    }
    if (attribute->isMTextAttribute()) {
        ZcDbMText* copy = attribute->getMTextAttribute();
        attribute->close();
        return copy ? RasterizeTempMTextCopy(copy, nullptr, chain) : 2;
    }
    return RasterizeTempTextCopy(attribute, nullptr, chain ? chain : &kIdentityLink, width);
}

} // namespace

ZcDbEntity* OpenEntityOfClass(const zds_name entity, ZcRxClass* wanted) {
    ZcDbEntity* opened = OpenEntityForRead(entity); // prompts 745 and 746
    if (!opened) return nullptr;
    if (!opened->isKindOf(wanted)) {
        const ZcRxClass* cls = opened->isA();
        zcutPrintf(GetPrompt(kPromptEntityOfOtherClass), cls ? cls->name() : L"");
        opened->close();
        return nullptr;
    }
    return opened;
}

int RasterizeAttdefText(const zds_name entity, const XformChain* chain, int32_t width) {
    auto* definition = static_cast<ZcDbAttributeDefinition*>(
        OpenEntityOfClass(entity, ZcDbAttributeDefinition::desc()));
    if (!definition) return 2;
    if (definition->isInvisible() || (chain && !definition->isConstant())) {
        definition->close();
        return 0;
    }
    std::wstring text = definition->textStringConst();
    const bool tagStands = text.empty();
    if (tagStands) text = definition->tagConst();
    if (text.empty()) {
        definition->close();
        return 0;
    }
    if (definition->isMTextAttributeDefinition()) {
        ZcDbMText* copy = definition->getMTextAttributeDefinition();
        definition->close();
        if (!copy) return 2;
        return RasterizeTempMTextCopy(copy, tagStands ? text.c_str() : nullptr, chain);
    }
    return RasterizeTempTextCopy(definition, text.c_str(), chain, width);
}

int RasterizeBlockAttributes(const zds_name entity, const XformChain* chain, int32_t width) {
    auto* reference =
        static_cast<ZcDbBlockReference*>(OpenEntityOfClass(entity, ZcDbBlockReference::desc()));
    if (!reference) return 2;
    if (reference->visibility() == ZcDb::kInvisible) {
        reference->close();
        return 0;
    }
    std::vector<ZcDbObjectId> ids;
    {
        ZcDbObjectIterator* it = reference->attributeIterator();
        for (it->start(); !it->done(); it->step())
            ids.push_back(it->objectId());
        delete it;
    }
    HiddenReference hidden(reference);
    int result = 0;
    for (ZcDbObjectId id : ids)
        if (burnAttribute(id, chain, width) == 2) result = 2;
    return result;
}

int RasterizeTempMTextCopy(ZcDbMText* source, const wchar_t* overrideText,
                           const XformChain* chain) {
    ZcDbMText* copy = new (std::nothrow) ZcDbMText;
    if (!copy) {
        delete source;
        ReportRasterEditError(1);
        return 2;
    }
    copy->setDatabaseDefaults(WorkingDatabase());
    copy->setContents(overrideText ? overrideText : source->contents());
    copy->setAttachment(source->attachment());
    copy->setTextStyle(source->textStyleName());
    copy->setTextHeight(source->textHeight());
    copy->setWidth(source->width());
    copy->setRotation(source->rotation());
    copy->setLineSpacingStyle(source->lineSpacingStyle());
    copy->setLineSpacingFactor(source->lineSpacingFactor());
    copy->setNormal(source->normal());
    copy->setDirection(source->direction());
    copy->setFlowDirection(source->flowDirection());
    copy->setLocation(source->location());
    if (source->columnType() != 0) {
        copy->setColumnType(source->columnType());
        copy->setColumnCount(source->columnCount());
        for (int i = 0; i < source->columnCount(); i++) {
            double h = 0;
            if (source->getColumnHeight(i, h) == Zcad::eOk) copy->setColumnHeight(i, h);
        }
        copy->setColumnGutterWidth(source->columnGutterWidth());
        copy->setColumnWidth(source->columnWidth());
        copy->setColumnAutoHeight(source->columnAutoHeight());
        copy->setColumnFlowReversed(source->columnFlowReversed());
    }
    delete source;
    ZcDbObjectId id;
    const Zcad::ErrorStatus es = AppendToModelSpace(&id, copy);
    if (es != Zcad::eOk) {
        PrintErrorStatus(es, nullptr);
        delete copy;
        return 2;
    }
    const AppendedCopy erased(id);
    return RasterizeMTextObject(copy, chain);
}

int RasterizeTempTextCopy(ZcDbText* source, const wchar_t* overrideText, const XformChain* chain,
                          int32_t width) {
    ZcDbText* copy = new (std::nothrow) ZcDbText;
    if (copy) {
        copy->setPosition(source->position());
        copy->setTextString(overrideText ? overrideText : source->textStringConst());
        copy->setTextStyle(source->textStyleName());
        copy->setHeight(source->height());
        copy->setRotation(source->rotation());
        copy->setThickness(source->thickness());
        copy->setOblique(source->oblique());
        copy->mirrorInX(source->isMirroredInX());
        copy->mirrorInY(source->isMirroredInY());
        copy->setHorizontalMode(source->horizontalMode());
        copy->setVerticalMode(source->verticalMode());
        copy->setWidthFactor(source->widthFactor());
        copy->setAlignmentPoint(source->alignmentPoint());
    } else {
        ReportRasterEditError(1);
    }
    source->close();
    if (!copy) return 2;
    ZcDbObjectId id;
    const Zcad::ErrorStatus es = AppendToModelSpace(&id, copy);
    if (es != Zcad::eOk) {
        PrintErrorStatus(es, nullptr);
        delete copy;
        return 2;
    }
    const AppendedCopy erased(id);
    return RasterizeTextObject(copy, chain, width);
}

int RasterizeTextObject(ZcDbText* object, const XformChain* chain, int32_t /*width*/) {
    return moveAndBurn(object, chain);
}

int RasterizeMTextObject(ZcDbMText* object, const XformChain* chain) {
    return moveAndBurn(object, chain);
}
