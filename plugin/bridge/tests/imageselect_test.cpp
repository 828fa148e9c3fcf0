// Finding the images of the drawing: the colour library's chooser over the listed entities,
// the counts of usable image entities, picking on the screen (pick-first set first), the
// choice of CIsmSelectObject, and the report that GINFO prints.
#include "attachfixture.h"
#include "imageattach.h"
#include "imageattr.h"
#include "imagechooser.h"
#include "imageselect.h"

#include <cstdarg>

namespace {

// The text of a main prompt formatted as the host formats it (its %s takes wide text).
std::string formatted(int prompt, ...) {
    std::wstring format = GetPrompt(prompt);
    for (size_t at = format.find(L"%s"); at != std::wstring::npos; at = format.find(L"%s", at + 3))
        format.replace(at, 2, L"%ls");
    wchar_t out[2048];
    va_list args;
    va_start(args, prompt);
    vswprintf(out, 2048, format.c_str(), args);
    va_end(args);
    return narrow(out);
}

class Finding : public Attach {
  protected:
    // plan.tif (bitonal) with three entities, grey.tif (colour) with one.
    void makeImages() {
        writeBitonalTiff(file("plan.tif"), 200, 100, 200);
        writeGreyTiff(file("grey.tif"), 40, 20);
        plan[0] = attach(file("plan.tif"));
        planDef = definitionOf(plan[0]);
        plan[1] = addEntity(planDef);
        plan[2] = addEntity(planDef);
        grey = attach(file("grey.tif"));
        host->clearTranscript();
    }
    const ZelChooserRecord& lastChooser() { return ZelColorChooserRecords().back(); }
    ZcDbObjectId plan[3], planDef, grey;
};

TEST_F(Finding, ChooserRowsByFilterAndEntities) {
    makeImages();
    struct Case {
        int filter, all;
        std::vector<ZcDbObjectId> rows;
    } cases[] = {
        {1, 1, {plan[0], plan[1], plan[2]}},       {1, 0, {plan[0]}},       {2, 1, {grey}},
        {3, 1, {plan[0], plan[1], plan[2], grey}}, {7, 0, {plan[0], grey}}, // any other filter
                                                                            // lists all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.filter << " " << c.all);
        host->feed(L"chooser row 1\n");
        ZcDbObjectId chosen;
        EXPECT_EQ(ChooseImageEntity(&chosen, c.filter, c.all), 1);
        EXPECT_EQ(chosen, c.rows[0]);
        const ZelChooserRecord& r = lastChooser();
        ASSERT_EQ(r.values.size(), c.rows.size());
        for (size_t i = 0; i < c.rows.size(); i++)
            EXPECT_EQ(ZelColorItemEntity(r.values[i]), c.rows[i]) << i;
        EXPECT_EQ(r.fillResult, 1);
    }
    // The columns: name, file name, bitonal word, path.
    const ZelChooserRecord& r = lastChooser();
    EXPECT_EQ(r.rows[0], (std::vector<std::wstring>{L"plan", L"plan.tif", GetPrompt(kPromptYesWord),
                                                    widen(file("plan.tif"))}));
    EXPECT_EQ(r.rows[1], (std::vector<std::wstring>{L"grey", L"grey.tif", GetPrompt(kPromptNoWord),
                                                    widen(file("grey.tif"))}));
}

TEST_F(Finding, ChooserAnswers) {
    makeImages();
    struct Case {
        const wchar_t* answer;
        int result;
        bool takesRow2;
    } cases[] = {
        {L"chooser row 2\n", 1, true},
        {L"chooser none\n", 1, false},
        {L"chooser cancel\n", 0, false},
        {L"", 0, false}, // no answer: cancelled
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.answer));
        host->feed(c.answer);
        ZcDbObjectId chosen = grey; // left alone unless an entity is taken
        EXPECT_EQ(ChooseImageEntity(&chosen, 1, 1), c.result);
        EXPECT_EQ(chosen, c.takesRow2 ? plan[1] : grey);
    }
}

// An entity on a locked layer is neither listed nor counted; a definition whose only entity
// lies there gives no row.
TEST_F(Finding, LockedLayersHideEntities) {
    makeImages();
    writeBitonalTiff(file("locked.tif"), 20, 10, 200);
    ZcDbObjectId lockedOnly = attach(file("locked.tif"));
    ZcDbObjectId lockedDef = definitionOf(lockedOnly);
    ZcDbRasterImage* image = nullptr;
    CreateLayer(L"FROZEN", 1);
    for (ZcDbObjectId id : {plan[2], lockedOnly}) {
        ASSERT_EQ(zcdbOpenObject(image, id, ZcDb::kForWrite), Zcad::eOk);
        image->setLayer(L"FROZEN");
        image->close();
    }
    lockLayer(L"FROZEN");
    host->feed(L"chooser cancel\n");
    ZcDbObjectId unused;
    ChooseImageEntity(&unused, 1, 1);
    EXPECT_EQ(lastChooser().values.size(), 2u);
    ZcDbObjectIdArray editable;
    EXPECT_TRUE(CollectEditableImageEntities(planDef, &editable));
    EXPECT_EQ(editable.length(), 2);
    EXPECT_TRUE(CollectEditableImageEntities(lockedDef, &editable));
    EXPECT_EQ(editable.length(), 2);

    ZcDbObjectId bitonal, colour;
    int bitonalCount = 0, colourCount = 0;
    EXPECT_EQ(CountDrawingImages(&bitonal, &colour, &bitonalCount, &colourCount), 1);
    EXPECT_EQ(bitonalCount, 2);
    EXPECT_EQ(colourCount, 1);
    EXPECT_EQ(colour, grey);
    int total = 0;
    EXPECT_EQ(CountAllUsableImageEntities(&total), 1);
    EXPECT_EQ(total, 3);
}

TEST_F(Finding, AnImageInPaperSpaceDoesNotCount) {
    writeBitonalTiff(file("plan.tif"), 20, 10, 200);
    ZcDbObjectId first = attach(file("plan.tif"));
    ZcDbObjectId def = definitionOf(first);
    ZcDbObject* object = nullptr;
    ASSERT_EQ(zcdbOpenObject(object, first, ZcDb::kForWrite), Zcad::eOk);
    object->erase();
    object->close();
    addEntity(def, 1);
    host->clearTranscript();
    ZcDbObjectId bitonal, colour;
    int bitonalCount = -1, colourCount = -1;
    EXPECT_EQ(CountDrawingImages(&bitonal, &colour, &bitonalCount, &colourCount), 0);
    EXPECT_EQ(bitonalCount, 0);
    EXPECT_TRUE(bitonal.isNull());
    EXPECT_NE(transcript().find(promptText(kPromptPaperSpaceImage).substr(1)), std::string::npos);
    CIsmSelectObject select;
    EXPECT_EQ(select.Select(), 0);
    EXPECT_NE(transcript().find(promptText(kPromptNoUsableImage)), std::string::npos);
}

TEST_F(Finding, CountsWithoutImages) {
    ZcDbObjectId id;
    int b = -1, c = -1, total = -1;
    EXPECT_EQ(CountDrawingImages(&id, &id, &b, &c), 0);
    EXPECT_EQ(FindUniqueImage(&id, 1, &b, &c), 0);
    EXPECT_EQ(CountAllUsableImageEntities(&total), 1); // no dictionary: none
    EXPECT_EQ(total, 0);
    CIsmSelectObject select;
    EXPECT_EQ(select.Select(), 0);
}

TEST_F(Finding, FindUniqueImageByKind) {
    makeImages();
    ZcDbObjectId id;
    int b = 0, c = 0;
    EXPECT_EQ(FindUniqueImage(&id, 1, &b, &c), 1);
    EXPECT_TRUE(id.isNull()); // three bitonal entities: none is unique
    EXPECT_EQ(b, 3);
    EXPECT_EQ(FindUniqueImage(&id, 0, &b, &c), 1);
    EXPECT_EQ(id, grey);
}

// A single image of the kind is chosen without asking, also when an earlier definition has no
// usable entity (it adds no candidate).
TEST_F(Finding, SelectTakesTheOnlyCandidate) {
    writeBitonalTiff(file("a.tif"), 20, 10, 200);
    writeBitonalTiff(file("b.tif"), 20, 10, 200);
    writeGreyTiff(file("grey.tif"), 20, 10);
    ZcDbObjectId hidden = attach(file("a.tif"));
    ZcDbObjectId shown = attach(file("b.tif"));
    ZcDbObjectId colour = attach(file("grey.tif"));
    ZcDbObject* object = nullptr;
    ASSERT_EQ(zcdbOpenObject(object, hidden, ZcDb::kForWrite), Zcad::eOk);
    object->erase();
    object->close();
    struct Case {
        int kind;
        ZcDbObjectId chosen;
    } cases[] = {{CIsmSelectObject::kBitonal, shown}, {CIsmSelectObject::kColour, colour}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        CIsmSelectObject select;
        select.kind = c.kind;
        EXPECT_EQ(select.Select(), 1);
        EXPECT_EQ(select.Chosen(), c.chosen);
        EXPECT_EQ(select.ChosenDefinitionId(), definitionOf(c.chosen));
    }
    EXPECT_TRUE(ZelColorChooserRecords().empty());
}

// Several candidates: the chooser first; without it (or when it gives nothing) picking, where
// only a bitonal image ends the loop, whatever the kind.
TEST_F(Finding, SelectPicksOnlyBitonalImages) {
    makeImages();
    CIsmSelectObject select;
    select.kind = CIsmSelectObject::kAny;
    host->feed(L"chooser row 4\n");
    EXPECT_EQ(select.Select(), 1);
    EXPECT_EQ(select.Chosen(), grey); // the chooser may give any image of the kind

    host->feed(L"chooser none\nhandle " + widen(handleOf(grey)) + L"\nhandle " +
               widen(handleOf(plan[1])) + L"\n");
    host->clearTranscript();
    EXPECT_EQ(select.Select(), 1);
    EXPECT_EQ(select.Chosen(), plan[1]);
    EXPECT_NE(transcript().find(promptText(kPromptPickAnyImage)), std::string::npos);

    select.useChooser = 0;
    host->feed(L"handle " + widen(handleOf(grey)) + L"\n^C\n");
    EXPECT_EQ(select.Select(), 0);
    EXPECT_TRUE(select.Chosen().isNull());
}

TEST_F(Finding, PickingAnImageEntity) {
    makeImages();
    ZcDbObjectId line;
    {
        auto* l = new ZcDbLine(ZcGePoint3d(0, 0, 0), ZcGePoint3d(1, 1, 0));
        ASSERT_EQ(AppendEntityToSpace(l, 0, &line), 0);
        l->close();
    }
    // A colour image is wanted: the line and the bitonal image are refused.
    host->feed(L"handle " + widen(handleOf(line)) + L"\nhandle " + widen(handleOf(plan[0])) +
               L"\nhandle " + widen(handleOf(grey)) + L"\n");
    ZcDbObjectId id;
    EXPECT_EQ(PickImageEntity(&id, L"Image: ", 0), 1);
    EXPECT_EQ(id, grey);
    std::string refused = promptText(kPromptObjectNotUsable).substr(1);
    size_t first = transcript().find(refused);
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(transcript().find(refused, first + 1), std::string::npos);

    host->feed(L"^C\n");
    EXPECT_EQ(PickEntityOfClass(&id, L"Image: ", ZcDbRasterImage::desc(), 0), 0);

    // A pick-first set of one image is taken without asking.
    EXPECT_EQ(host->run(L"pickfirst handles " + widen(handleOf(plan[2])) + L"\n"), 0);
    EXPECT_EQ(PickEntityOfClass(&id, L"Image: ", ZcDbRasterImage::desc(), 1), 1);
    EXPECT_EQ(id, plan[2]);
}

// Two reactors in a row owned by the same entity give one row and one counted entity.
TEST_F(Finding, OneEntityWithTwoReactorsCountsOnce) {
    writeBitonalTiff(file("plan.tif"), 20, 10, 200);
    ZcDbObjectId entity = attach(file("plan.tif"));
    ZcDbObjectId def = definitionOf(entity), reactor;
    ASSERT_EQ(IsmAttachDefReactor(&reactor, def, entity), 0);
    host->feed(L"chooser cancel\n");
    ZcDbObjectId unused;
    EXPECT_EQ(ChooseImageEntity(&unused, 3, 1), 0);
    EXPECT_EQ(lastChooser().values.size(), 1u);
    ZcDbRasterImageDef* d = nullptr;
    ASSERT_EQ(zcdbOpenObject(d, def, ZcDb::kForRead), Zcad::eOk);
    EXPECT_EQ(d->reactors()->length(), 2);
    ZcDbObjectId last;
    EXPECT_EQ(CountUsableImageEntities(d, &last), 1);
    d->close();
    EXPECT_EQ(last, entity);
}

TEST_F(Finding, GinfoReport) {
    writeBitonalTiff(file("plan.tif"), 200, 100, 200);
    ZcDbObjectId entity = attach(file("plan.tif"));
    GetIsmState()->SetImageEntity(entity);
    GetIsmState()->SetImageDef(definitionOf(entity));
    host->clearTranscript();
    EXPECT_EQ(host->run(L"GINFO\n\n"), 0);
    std::string path = file("plan.tif");
    std::vector<std::string> lines = {
        formatted(kPromptImageFile, widen(path).c_str()),
        formatted(kPromptSourceFile, widen(path).c_str()),
        formatted(kPromptImageName, L"plan") + promptText(kPromptActiveMark),
        formatted(kPromptFileType, L"TIF") + formatted(kPromptUndoStore, 0) +
            formatted(kPromptModified, GetPrompt(kPromptWordNoText)) +
            formatted(kPromptColourDepth, 1) +
            formatted(kPromptOrganisation, GetPrompt(kPromptOrgBitonal)),
        formatted(kPromptResolutionDpi, L"200"),
        // An inch drawing: the image, 200 pixels at 200 dpi, is one unit wide.
        formatted(kPromptUnitsAndScale, L"Inch", 1.0),
        formatted(kPromptImageDirection, 0.0),
        formatted(kPromptPixelSize, 200, 100),
        formatted(kPromptEntityExtents, 0.0, 0.0, 1.0, 0.5),
        formatted(kPromptProductLine, GetPrompt(kPromptWarningCaption),
                  L"2021 (24.8) - Build 8, 64-bit, Dec 28 2020"),
    };
    std::string said = transcript();
    size_t at = 0;
    for (const std::string& line : lines) {
        size_t found = said.find(line + "\n", at);
        EXPECT_NE(found, std::string::npos) << line << "\n" << said;
        if (found != std::string::npos) at = found;
    }
    EXPECT_NE(said.find(promptText(kPromptPressEnter)), std::string::npos);
    EXPECT_NE(said.find(std::string(54, '-')), std::string::npos);
}

TEST_F(Finding, ReportWithoutImages) {
    EXPECT_EQ(IsmReportImages(), 0); // no dictionary: only the line ends
    EXPECT_EQ(transcript(), "\n\n");
    writeBitonalTiff(file("plan.tif"), 20, 10, 200);
    ZcDbObjectId entity = attach(file("plan.tif"));
    IsmRemoveImageDef(definitionOf(entity));
    host->clearTranscript();
    EXPECT_EQ(IsmReportImages(), 0);
    EXPECT_NE(transcript().find(promptText(kPromptNoImages)), std::string::npos);
}

} // namespace
