// Layout of the shared records: other subsystems embed them and read one record as another.
#include "georecords.h"

#include <gtest/gtest.h>

#include <cstddef>

// Pins byte offsets of members in the shared records, then checks on filled records that the
// accessors return the members meant. Inserting, resizing or reordering a member ahead of a pinned
// one shifts its offset and fails the first test.
TEST(GeoRecords, LayoutIsTheBindingOne) {
    EXPECT_EQ(offsetof(GeoExtents, ymax), 24u);
    // Compared with each other because an arc can be read as a circle only while both radii share
    // an offset.
    EXPECT_EQ(offsetof(GeoArc, radius), offsetof(GeoCircle, radius));
    EXPECT_EQ(offsetof(GeoArc, endangle), 32u);
    EXPECT_EQ(offsetof(GeoEllipse, rotation), 32u);
    EXPECT_EQ(offsetof(GeoEllipse, aux), 40u);
    EXPECT_EQ(offsetof(GeoEllipse, endangle), 80u);
    EXPECT_EQ(offsetof(GeoEllipse, stpoint), 88u);
    EXPECT_EQ(offsetof(GeoEllipse, endpoint), 104u);
    EXPECT_EQ(offsetof(GeoPolyline, vertcnt), 32u);
    EXPECT_EQ(offsetof(GeoPolyline, closed), 36u);
    EXPECT_EQ(offsetof(GeoPolyline, vertlst), 40u);
    EXPECT_EQ(offsetof(GeoEntityNode, data), 8u);
    EXPECT_EQ(offsetof(GeoEntityList, first), 8u);
}

TEST(GeoRecords, AccessorsReachTheFields) {
    GeoArc a{1, 2, 3, 4, 5};
    GeoCircle c{6, 7, 8};
    GeoPoint pts[2]{{7, 8}, {9, 10}};
    GeoPolyline pl{{0, 0, 0, 0}, 2, 0, pts};
    EXPECT_EQ(G_ARC_ENDANGLE(&a), 5);
    EXPECT_EQ(G_CIRC_RADIUS(&c), 8);
    EXPECT_EQ(G_ARC_RADIUS(&a), 3);
    // Index 1 selects {9, 10}; reading x instead would give 9.
    EXPECT_EQ(G_YPOINT(&G_PLINE_VERTLST(&pl)[1]), 10);
    EXPECT_EQ(G_PGON_VERTCNT(&pl), 2);
}
