/*
 * vrr2v_test.cpp - the conversion drivers: databases, progress, pending slots and failures.
 */
#include <memory>

#include "cadtest.h"
#include "refmodel.h"
#include "tpicture.h"
#include "vrdbtest.h"
#include "vrr2v.h"

namespace {

using Picture = refmodel::PicturePtr;

// The drivers take a plain function for progress, so its reports land in this file-wide list. It
// outlives a test, which is why SetUp empties it.
std::vector<std::pair<double, double>> progressSeen;
void recordProgress(double converted, double total) {
    progressSeen.push_back({converted, total});
}

class VrR2vTest : public VrSkelTest {
  protected:
    void SetUp() override {
        VrSkelTest::SetUp();
        progressSeen.clear();
        param = cad::cadParam();
        param.noiseMax = 4;
    }
    // Walks only the objects list, so records kept under setAside are not counted. The handle must
    // not be null.
    static int objectsIn(const VrDatabaseHandle* h) {
        int n = 0;
        for (const VrRecord* o = h->objects; o; o = o->next)
            n++;
        return n;
    }
    vrRecogParam param{};
};

TEST_F(VrR2vTest, OneObjectReportsItsWholeAreaOnce) {
    refmodel::Bitmap b = cad::draw(40, 120, 3, cad::polyline({{10, 20}, {110, 20}}));
    Picture p(refmodel::toPicture(b));
    VrDatabasePair* pair = vrCadR2vPicture(p.get(), &param, recordProgress);
    ASSERT_NE(pair, nullptr);
    // The area is counted in black pixels. With one object, the first report is also the last, so
    // both of its numbers equal this count.
    double area = b.count();
    ASSERT_EQ(progressSeen.size(), 1u);
    EXPECT_EQ(progressSeen[0], std::make_pair(area, area));
    EXPECT_EQ(objectsIn(pair->first), 1);
    EXPECT_EQ(pair->first->kind, VR_DATABASE_CAD);
    EXPECT_EQ(pair->first->cadDatabase, 1u);
    ASSERT_NE(pair->second, nullptr) << "the small database exists with the pair";
    EXPECT_EQ(objectsIn(pair->second), 0);
    EXPECT_EQ(vrState.driver.vrPendingResult, pair) << "named until the caller takes it";
    EXPECT_EQ(vrState.driver.vrPendingDatabase, nullptr);
    EXPECT_EQ(vrState.driver.vrPendingObjects, nullptr);
    // Emptying the slot takes the pair over from the driver, so the slot no longer names it when
    // the test frees it on the next line.
    vrState.driver.vrPendingResult = nullptr;
    vrFreeVrDatabasePair(pair);
}

TEST_F(VrR2vTest, ProgressSumsBothSetsAndIsLeftAloneWithoutAFunction) {
    refmodel::Bitmap b(60, 200);
    // The three bars are 40, 45 and 50 pixels long and 3 high, with at least 15 white columns
    // between them, so they count as three objects of 120, 135 and 150 pixels.
    for (int k = 0; k < 3; k++)
        for (int y = 10; y < 13; y++)
            for (int x = 10 + 60 * k; x < 50 + 60 * k + 5 * k; x++)
                b.set(x, y, 1);
    for (int y = 40; y < 45; y++) /* a small object, set aside as small */
        for (int x = 20; x < 25; x++)
            b.set(x, y, 1);
    Picture p(refmodel::toPicture(b));
    // The 5 x 5 block is larger than noiseMax 4 but within 8, so it counts as small. Destination 2
    // puts it in the second database's objects list.
    param.smallMax = 8;
    param.smallDestination = 2;
    VrDatabasePair* pair = vrCadR2vPicture(p.get(), &param, recordProgress);
    ASSERT_NE(pair, nullptr);
    // Three bars and one block give four reports. The last one reads 430 of 430: 405 pixels from
    // the bars and 25 from the block.
    ASSERT_EQ(progressSeen.size(), 4u);
    EXPECT_EQ(progressSeen.back(), std::make_pair(double(b.count()), double(b.count())));
    for (size_t i = 1; i < progressSeen.size(); i++)
        EXPECT_GT(progressSeen[i].first, progressSeen[i - 1].first);
    EXPECT_EQ(objectsIn(pair->first), 3);
    EXPECT_EQ(objectsIn(pair->second), 1);
    vrFreeVrDatabasePair(pair);

    // Neither value can be a real area, so they survive only if a run without a progress function
    // writes neither field. They differ so that a mix-up would show too.
    vrState.driver.totalArea = -1;
    vrState.driver.convertedArea = -2;
    pair = vrCadR2vPicture(p.get(), &param, nullptr);
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(vrState.driver.totalArea, -1);
    EXPECT_EQ(vrState.driver.convertedArea, -2);
    vrFreeVrDatabasePair(pair);
}

TEST_F(VrR2vTest, NothingToConvertGivesNull) {
    Picture empty(refmodel::toPicture(refmodel::Bitmap(50, 50)));
    EXPECT_EQ(vrCadR2vPicture(empty.get(), &param, recordProgress), nullptr);
    EXPECT_EQ(vrMapR2v(empty.get(), &param, recordProgress), nullptr);
    // This entry takes a grabbed set rather than a picture, and a null set also counts as nothing
    // to convert.
    EXPECT_EQ(vrCadR2v(nullptr, &param, recordProgress), nullptr);
    EXPECT_TRUE(progressSeen.empty());
}

TEST_F(VrR2vTest, MapDriverMarksItsDatabases) {
    refmodel::Bitmap b = cad::draw(40, 120, 3, cad::polyline({{10, 20}, {110, 20}}));
    Picture p(refmodel::toPicture(b));
    // Works on a copy, so the fixture's CAD parameters keep their own kind.
    vrRecogParam map = param;
    map.kind = VR_KIND_MAP;
    VrDatabasePair* pair = vrMapR2v(p.get(), &map, nullptr);
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair->first->kind, VR_DATABASE_MAP);
    EXPECT_EQ(pair->first->mapDatabase, 1u);
    EXPECT_EQ(pair->first->cadDatabase, 0u);
    EXPECT_EQ(objectsIn(pair->first), 1);
    vrFreeMapDatabasePair(pair);
}

TEST_F(VrR2vTest, SetAsideObjectsGoWithTheDatabase) {
    refmodel::Bitmap b = cad::draw(40, 120, 3, cad::polyline({{10, 20}, {110, 20}}));
    for (int y = 30; y < 36; y++) /* 6 x 6: past the noise window, inside the small one */
        for (int x = 5; x < 11; x++)
            b.set(x, y, 1);
    Picture p(refmodel::toPicture(b));
    param.smallMax = 8;
    param.smallDestination = 1;
    VrDatabasePair* pair = vrCadR2vPicture(p.get(), &param, nullptr);
    ASSERT_NE(pair, nullptr);
    // Destination 1 keeps the small object on the setAside list instead of among the objects,
    // hence the count of 0 on the next line.
    EXPECT_NE(pair->second->setAside, nullptr);
    EXPECT_EQ(objectsIn(pair->second), 0);
    vrFreeVrDatabasePair(pair);
}

TEST_F(VrR2vTest, EveryFailureLeavesOnlyWhatThePendingSlotsFree) {
    refmodel::Bitmap b = cad::draw(80, 160, 3, cad::polyline({{10, 20}, {150, 20}}));
    auto more = cad::ringShape({60, 55}, 18);
    // Adds a ring around (60, 55), well below the line at row 20, so the picture holds two
    // separate shapes, one of them with a hole.
    for (int y = 0; y < 80; y++)
        for (int x = 0; x < 160; x++)
            if (more(x, y) <= 1.5) b.set(x, y, 1);
    Picture p(refmodel::toPicture(b));
    failEveryAllocation(
        [&] {
            try {
                VrDatabasePair* pair = vrCadR2vPicture(p.get(), &param, recordProgress);
                vrState.driver.vrPendingResult = nullptr;
                vrFreeVrDatabasePair(pair);
            } catch (const VrFailure&) {
                // No pair was returned, so the pending slots are the only way to reach what was
                // built before the failure. Rethrowing lets failEveryAllocation see which failure
                // it was.
                vrFreePending(0);
                throw;
            }
        },
        {"VrObjectGrabber - Insufficient memory", "vrobjsch - Insufficient memory",
         "vrCadR2v - Insuffient memory",          "vrCreateVrDatabaseHandle() - out of memory",
         "VrRaster - Insufficient memory",        "VrFrameCreator - Insufficient memory",
         "VrDistTransform - Insufficient memory", "VrCenterLocate - Insufficient memory",
         "vrConnect - Insufficient memory",       "VrThinning - Insufficient memory",
         "VrTracer - Insufficient memory",        "VrAnalyzer - Insufficient memory",
         "vrCadVectorizer - Insufficient memory", "PRTITION - Insufficient memory",
         "PRTITION2 - Insufficient memory",       "FILLRCG - Insufficient memory",
         "vrCenterLocate - Insufficient memory",  "V_Create_record() - out of memory",
         "V_Create_regres() - out of memory",     "V_Expand_blob_record() - out of memory"});
    // Makes sure the driver's own allocation was among those that failed. The key has to match the
    // message character for character.
    EXPECT_TRUE(failedWith.count("vrCadR2v - Insuffient memory"));
}

TEST_F(VrR2vTest, ReadyFrameBesideAListIsAnInternalError) {
    refmodel::Bitmap b = cad::draw(40, 120, 3, cad::polyline({{10, 20}, {110, 20}}));
    VrGrabSet* set = skel::grabBitmap(b);
    // The set now carries both an object list and a finished frame, a combination the driver
    // refuses with an internal error instead of choosing one.
    set->readyFrame = VrFrameCreator(set->objects);
    EXPECT_VR_FAILURE(vrCadR2vObjectSet(set, &param, nullptr), VR_ERR_INTERNAL);
    vrFreePending(0);
}

} // namespace
