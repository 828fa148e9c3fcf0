/*
 * vrdebug_test.cpp - the consistency checker: a database holding every kind of record passes;
 * each family of message is brought out by one seeded corruption; a broken list stops the
 * check at once; the switch and its test-only keeping; the debug output.
 */
#include <cstring>
#include <functional>

#include "vrdbtest.h"

namespace {

/* One object with a blob of twelve references (one continuation record) whose pieces run to
 * nodes, a long record owning a piece, an arc, a closed piece at a node and one at a blob, a
 * curve with its end vectors, a crossover with its blob, vector and nodes, a polyline of an
 * intvec and a joinvec, and a linestyle of one member. */
struct VrSample {
    // Shared start of the twelve pieces: p[i] runs from hub to e[i], and its reference is slot i
    // of the hub. Several corruptions rely on that numbering.
    VrRecord* hub;
    VrRecord* e[12];
    VrRecord* p[12];
    // Runs from hub to e[0] and owns p[0]. Neither junction refers to it, so the second slot of
    // e[0] stays empty.
    VrRecord* longRecord;
    // Links that start and end at the same junction, once at a node and once at a blob. The
    // junction has to refer to such a link exactly twice.
    VrRecord *loopNode, *loop, *loopBlob, *blobLoop;
    VrRecord *curve, *cs, *ce;
    // The crossover x joins a chain n0 -a- n1 -m- n2 -b- n3: a is its link1, m its intvec, b its
    // link2 and g its blob. n1 and n2 are the start and end of m, which the checker's messages
    // call node1 and node2.
    VrRecord *g, *x, *a, *m, *b, *n1, *n2;
    VrRecord *poly, *member, *joinvec;
    // The two links of the polyline's ring: l1 carries member and l2 carries joinvec.
    VrListlink *l1, *l2;
    VrRecord *style, *styleMember;
    VrListlink* sl;
};

class VrChecker : public VrDbTest {
  protected:
    // Fills the current object with one consistent sample and returns pointers to the parts that
    // tests damage. It relies on an object having been made current beforehand, and a test that
    // wants a fresh sample has to make a fresh object first.
    VrSample build() {
        VrSample s{};
        s.hub = blob(50, 50);
        for (int i = 0; i < 12; i++) {
            s.e[i] = node(60 + i, 40);
            s.p[i] = link(VR_INTVEC, s.hub, s.e[i]);
        }
        s.longRecord = owner(VR_DESEGVEC, s.hub, s.e[0], {s.p[0]});
        // Gives the hub its thirteenth reference, in slot 12, after those of the twelve pieces.
        // Used slots are therefore 0 to 12, which still need only one continuation record.
        link(VR_ARC, s.hub, node(70, 70));
        s.loopNode = node(5, 5);
        s.loop = link(VR_INTVEC, s.loopNode, s.loopNode);
        s.loopBlob = blob(6, 6);
        s.blobLoop = link(VR_CIRCLE, s.loopBlob, s.loopBlob);

        s.cs = node(100, 100);
        s.ce = node(120, 100);
        s.curve = link(VR_CURVE, s.cs, s.ce);
        // The end vectors are linked into no list and referenced by no junction; the checker
        // reaches them through the curve. bare() gives them the right end junction, and their
        // start is then turned to the curve.
        s.curve->line.curve.line1 = bare(VR_INTVEC, s.cs, s.cs);
        s.curve->line.curve.line2 = bare(VR_INTVEC, s.ce, s.ce);
        s.curve->line.curve.line1->line.start = s.curve;
        s.curve->line.curve.line2->line.start = s.curve;

        VrRecord* n0 = node(200, 200);
        s.n1 = node(210, 200);
        s.n2 = node(212, 202);
        VrRecord* n3 = node(220, 200);
        // The order of these three calls settles the slots: n1 holds a then m, and n2 holds m then
        // b. The crossover corruptions overwrite refs[0] or refs[1] by that order.
        s.a = link(VR_INTVEC, n0, s.n1);
        s.m = link(VR_INTVEC, s.n1, s.n2);
        s.b = link(VR_INTVEC, s.n2, n3);
        s.g = blob(211, 201);
        s.x = V_Create_record(VR_CROSSOVER);
        s.x->crossover = VrCrossoverPart{s.a, s.m, s.b, s.g};
        V_Link_record(s.x);
        // The blob has to refer to its crossover twice; a single reference is reported as an
        // invalid number of times.
        V_Add_topo_ref(s.g, s.x);
        V_Add_topo_ref(s.g, s.x);

        VrRecord* pa = node(300, 10);
        VrRecord* pb = node(310, 10);
        VrRecord* pc = node(320, 10);
        s.member = link(VR_INTVEC, pa, pb);
        s.joinvec = link(VR_JOINVEC, pb, pc);
        // Built with bare() and linked by hand, because link() would add references at pa and pc,
        // and a junction referring to a polyline is reported as having a reference of the wrong
        // type.
        s.poly = bare(VR_POLYLINE, pa, pc);
        V_Link_record(s.poly);
        s.l1 = V_Create_listlink();
        s.l2 = V_Create_listlink();
        *s.l1 = VrListlink{s.l2, s.l2, s.member, VR_LISTLINK_FORWARD};
        *s.l2 = VrListlink{s.l1, s.l1, s.joinvec, VR_LISTLINK_FORWARD};
        // The count has to equal the number of links in the ring, here two; both a smaller and a
        // larger one are reported. Each member must also name the polyline as its own.
        s.poly->line.members = VrMemberPart{s.l1, 2};
        s.member->line.polyline = s.joinvec->line.polyline = s.poly;

        s.styleMember = link(VR_INTVEC, node(400, 5), node(410, 5));
        s.style = V_Create_record(VR_LINESTYLE);
        V_Link_record(s.style);
        s.sl = V_Create_listlink();
        *s.sl = VrListlink{s.sl, s.sl, s.styleMember, 0};
        s.style->line.members = VrMemberPart{s.sl, 1};
        // A linestyle's member shows its owner through startPartner, not through the polyline
        // field. The ring has one link, which is its own neighbour in both directions.
        s.styleMember->line.startPartner = s.style;
        return s;
    }

  public:
    // The corruptions receive the fixture as a plain VrChecker, through which a test's lambda may
    // not reach the protected member object. This accessor and intrude() are public for that
    // reason.
    VrRecord* sampleObject() const { return object; }

    /* A record pushed by hand at the head of a list it does not belong to. */
    void intrude(int32_t list, VrRecord* r) {
        // Sets next, the old head's prev and the home, so the list itself stays sound and only the
        // record's type is wrong. The list must not be empty, as the old head is written to
        // without a test; the sample has entries in the three lists used.
        VrRecord*& head = object->object.lists[list];
        r->next = head;
        head->prev = r;
        head = r;
        r->home = object;
    }
};

// One row of the corruption table. The function damages a fresh sample and returns the text that
// the checker must then write; name labels a failure, and stage is the one the damaged database is
// checked at.
struct Corruption {
    const char* name;
    /* Damages the sample; returns the message (or part of it) the checker must write. */
    std::function<std::string(VrChecker&, VrSample&)> corrupt;
    int32_t stage = VR_CHECK_STAGE_POSTPASS;
};

// Fills up to two %lx places of a format with pointers as the checker prints them, cut to their
// low 32 bits: 0x7f0012345678 becomes 12345678. The format supplies the 0x itself, so the prefix
// from vrHex is dropped. At least one %lx is required, since the first replacement is made without
// testing that it was found; the second is optional. The result is cut at 199 characters.
std::string msg(const char* format, const void* a, const void* b = nullptr) {
    char text[200];
    std::string f = format;
    size_t at = f.find("%lx");
    f.replace(at, 3, vrHex(a).substr(2));
    at = f.find("%lx");
    if (at != std::string::npos) f.replace(at, 3, vrHex(b).substr(2));
    std::snprintf(text, sizeof text, "%s", f.c_str());
    return text;
}

TEST_F(VrChecker, TheSampleHoldingEveryKindOfRecordIsConsistent) {
    VrSample s = build();
    EXPECT_EQ(check(), "");
    EXPECT_EQ(check(VR_CHECK_STAGE_MAP), "");
    // Thirteen references, twelve pieces and the arc, still fit with a single continuation record.
    EXPECT_EQ(continuations(s.hub), 1);
}

TEST_F(VrChecker, EachSeededCorruptionIsReported) {
    using F = std::function<std::string(VrChecker&, VrSample&)>;
    const Corruption cases[] = {
        /* lists */
        {"object prev", F([](VrChecker& t, VrSample&) {
             // A second object is created in front of the sample, because the head of the chain
             // has no predecessor to point to. Clearing prev is an error only now.
             VrRecord* front = V_Create_object();
             t.sampleObject()->prev = nullptr;
             return msg("DBG: object 0x%lx does not point to previous object 0x%lx",
                        t.sampleObject(), front);
         })},
        {"element prev", F([](VrChecker& t, VrSample& s) {
             // The true predecessor is saved first, since the message names it. Later links go to
             // the head of the list, so it is p[6]; p[9] is a record of the same list but the
             // wrong neighbour.
             VrRecord* before = s.p[5]->prev;
             s.p[5]->prev = s.p[9];
             (void)t;
             return msg("DBG: element 0x%lx does not point to previous element 0x%lx", s.p[5],
                        before);
         })},
        {"element home", F([](VrChecker& t, VrSample& s) {
             s.p[4]->home = nullptr;
             return msg("DBG: element 0x%lx does not show its object 0x%lx", s.p[4],
                        t.sampleObject());
         })},
        {"blob list type", F([](VrChecker& t, VrSample&) {
             VrRecord* r = V_Create_record(VR_NODE);
             t.intrude(VR_BLOB, r);
             return msg("DBG: record 0x%lx in blob chain has wrong type", r);
         })},
        {"node list type", F([](VrChecker& t, VrSample&) {
             VrRecord* r = V_Create_record(VR_BLOB);
             r->width = 10;
             t.intrude(VR_NODE, r);
             return msg("DBG: record 0x%lx in node chain has wrong type", r);
         })},
        {"line list type", F([](VrChecker& t, VrSample&) {
             VrRecord* r = V_Create_record(VR_ARC);
             // An arc in the list of joinvecs. Line lists are named by number in the message, and
             // 14 is the joinvec type.
             t.intrude(VR_JOINVEC, r);
             return msg("DBG: record 0x%lx in line chain #14 has wrong type", r);
         })},
        /* blob storage */
        {"insufficient continuation", F([](VrChecker&, VrSample& s) {
             s.hub->junction.cont = nullptr;
             return msg("DBG: blob 0x%lx has insufficient continue records", s.hub);
         })},
        {"slot beyond the count", F([](VrChecker&, VrSample& s) {
             // Slot 20 lies within the existing continuation record but beyond the thirteen in
             // use. Storing there leaves the count alone, so the checker finds a reference that
             // nothing accounts for.
             V_Set_topo_ref(s.hub, 20, s.p[1]);
             return msg("DBG: blob 0x%lx has too many links 0x%lx", s.hub, s.p[1]);
         })},
        {"continuation beyond need", F([](VrChecker&, VrSample& s) {
             // Adds a second, empty continuation record. Thirteen references need only the first,
             // so the message names the one after it.
             V_Expand_blob_record(s.hub);
             return msg("DBG: blob 0x%lx has too many continue records 0x%lx", s.hub,
                        s.hub->junction.cont->next);
         })},
        /* junction references */
        {"null reference", F([](VrChecker&, VrSample& s) {
             V_Set_topo_ref(s.hub, 3, nullptr);
             return msg("DBG: junction 0x%lx points to null link #3", s.hub);
         })},
        {"reference of wrong type", F([](VrChecker&, VrSample& s) {
             V_Set_topo_ref(s.hub, 4, s.e[4]);
             return msg("DBG: junction 0x%lx points to link 0x%lx #4 of wrong type", s.hub, s.e[4]);
         })},
        {"polyline referenced by a node", F([](VrChecker&, VrSample& s) {
             // The node's second slot is free, so nothing is displaced. A polyline stands among
             // the line records but may not be referenced by a junction.
             s.e[4]->junction.refs[1] = s.poly;
             return msg("DBG: junction 0x%lx points to link 0x%lx #1 of wrong type", s.e[4],
                        s.poly);
         })},
        {"crossover once", F([](VrChecker&, VrSample& s) {
             // Only the count is lowered; the second pointer stays in its slot. Other messages may
             // come out as well, which the comparison allows.
             s.g->junction.count = 1;
             return msg("DBG: junction 0x%lx points to crossover 0x%lx an invalid nr of times", s.g,
                        s.x);
         })},
        {"crossover blob elsewhere", F([](VrChecker&, VrSample& s) {
             // Two references keep the number right, so the fault left to find is that x names g
             // as its blob and not the hub.
             V_Add_topo_ref(s.hub, s.x);
             V_Add_topo_ref(s.hub, s.x);
             return msg("DBG: crossover 0x%lx does not point back to junction 0x%lx", s.x, s.hub);
         })},
        {"link not back at junction", F([](VrChecker&, VrSample& s) {
             // p[2] runs from the hub to e[2], so e[3] has no part in it. The type is right; only
             // the way back fails.
             s.e[3]->junction.refs[1] = s.p[2];
             return msg("DBG: link 0x%lx does not point back to junction 0x%lx", s.p[2], s.e[3]);
         })},
        /* fields */
        {"width", F([](VrChecker&, VrSample& s) {
             // One below the 10 that the builders use and the checker accepts.
             s.e[1]->width = 9;
             return msg("DBG: record 0x%lx has invalid width 0x9", s.e[1]);
         })},
        {"long record width", F([](VrChecker&, VrSample& s) {
             s.longRecord->width = 0;
             return msg("DBG: record 0x%lx has invalid width 0x0", s.longRecord);
         })},
        {"centre x", F([](VrChecker&, VrSample& s) {
             // 65536 is the first value that no longer fits in 16 bits, hence 0x10000 in the
             // message.
             s.e[2]->junction.cx = 65536;
             return msg("DBG: record 0x%lx has invalid center x 0x10000", s.e[2]);
         })},
        {"extended centre y", F([](VrChecker&, VrSample& s) {
             // The flag makes the checker apply the extended range to the centre. A negative value
             // is outside it and is printed as 32 unsigned bits, so -1 reads 0xffffffff.
             s.e[2]->kind |= VR_KIND_EXTENDED;
             s.e[2]->junction.cx = VR_EXT_MAX;
             s.e[2]->junction.cy = -1;
             return msg("DBG: record 0x%lx has invalid center y 0xffffffff", s.e[2]);
         })},
        {"owner type", F([](VrChecker&, VrSample& s) {
             s.p[1]->line.piece.owners[0] = s.e[1];
             return msg("DBG: line 0x%lx has owner 0x%lx of wrong type", s.p[1], s.e[1]);
         })},
        {"null owner first", F([](VrChecker&, VrSample& s) {
             // Owners have to fill the slots from the first one on; an owner in slot 1 behind an
             // empty slot 0 is reported, even though the owner itself is valid.
             s.p[0]->line.piece.owners[1] = s.longRecord;
             s.p[0]->line.piece.owners[0] = nullptr;
             return msg("DBG: line 0x%lx has NULL owner", s.p[0]);
         })},
        {"regres count", F([](VrChecker&, VrSample& s) {
             s.p[6]->line.piece.acc->n = 65536;
             return msg("DBG: record 0x%lx has invalid regres data", s.p[6]);
         })},
        {"owner's own fields", F([](VrChecker&, VrSample& s) {
             s.longRecord->line.piece.acc->n = 70000;
             return msg("DBG: record 0x%lx has invalid regres data", s.longRecord);
         })},
        {"extended start y", F([](VrChecker&, VrSample& s) {
             s.p[7]->kind |= VR_KIND_EXTENDED;
             s.p[7]->line.ext = VrExtendedEnds{0, -1, 5, 5};
             return msg("DBG: record 0x%lx has invalid start y 0xffffffff", s.p[7]);
         })},
        {"extended end x", F([](VrChecker&, VrSample& s) {
             s.p[7]->kind |= VR_KIND_EXTENDED;
             // The end's x is one above the limit and its y exactly on it. The printed 0x3fffc01
             // shows the limit to be 0x3fffc00, or 65535 * 1024.
             s.p[7]->line.ext = VrExtendedEnds{0, 0, VR_EXT_MAX + 1, VR_EXT_MAX};
             return msg("DBG: record 0x%lx has invalid end x 0x3fffc01", s.p[7]);
         })},
        {"end vector fields", F([](VrChecker&, VrSample& s) {
             // The end vector is in no list, so this message proves that the checker goes through
             // the curve to examine its fields.
             s.curve->line.curve.line2->width = 2;
             return msg("DBG: record 0x%lx has invalid width 0x2", s.curve->line.curve.line2);
         })},
        /* links */
        {"null start junction", F([](VrChecker&, VrSample& s) {
             s.p[8]->line.start = nullptr;
             return msg("DBG: link 0x%lx points to null start junction", s.p[8]);
         })},
        {"start junction type", F([](VrChecker&, VrSample& s) {
             s.p[8]->line.start = s.p[9];
             return msg("DBG: link 0x%lx points to start junction 0x%lx of wrong type", s.p[8],
                        s.p[9]);
         })},
        {"null end junction", F([](VrChecker&, VrSample& s) {
             s.longRecord->line.end = nullptr;
             return msg("DBG: link 0x%lx points to null end junction", s.longRecord);
         })},
        {"end junction type", F([](VrChecker&, VrSample& s) {
             s.joinvec->line.end = s.poly;
             return msg("DBG: link 0x%lx points to end junction 0x%lx of wrong type", s.joinvec,
                        s.poly);
         })},
        {"closed link once", F([](VrChecker&, VrSample& s) {
             // A closed link needs two references at its junction; with one left the checker says
             // it is not there enough times, a different message from the one for an open link.
             s.loopNode->junction.refs[1] = nullptr;
             return msg("DBG: junction 0x%lx does not point to link 0x%lx enough times", s.loopNode,
                        s.loop);
         })},
        {"closed link thrice", F([](VrChecker&, VrSample& s) {
             V_Add_topo_ref(s.loopBlob, s.blobLoop);
             return msg("DBG: junction 0x%lx points to link 0x%lx too many times", s.loopBlob,
                        s.blobLoop);
         })},
        {"open link missing", F([](VrChecker&, VrSample& s) {
             // An empty slot is no error in itself, as most end nodes of the sample have one. It
             // is found from the other side, when p[9] looks for itself at e[9].
             s.e[9]->junction.refs[0] = nullptr;
             return msg("DBG: junction 0x%lx does not point back to link 0x%lx", s.e[9], s.p[9]);
         })},
        {"open link twice", F([](VrChecker&, VrSample& s) {
             V_Add_topo_ref(s.hub, s.p[10]);
             return msg("DBG: junction 0x%lx points to link 0x%lx too many times", s.hub, s.p[10]);
         })},
        {"curve not back at its junction", F([](VrChecker&, VrSample& s) {
             s.ce->junction.refs[0] = nullptr;
             return msg("DBG: junction 0x%lx does not point back to link 0x%lx", s.ce, s.curve);
         })},
        /* crossovers */
        {"null link1", F([](VrChecker&, VrSample& s) {
             s.x->crossover.link1 = nullptr;
             return msg("DBG: crossover 0x%lx points to null link1", s.x);
         })},
        {"link1 type", F([](VrChecker&, VrSample& s) {
             // A circle is a proper link elsewhere but is not accepted as one side of a crossover;
             // the curve used for link2 below is refused likewise.
             s.x->crossover.link1 = s.blobLoop;
             return msg("DBG: crossover 0x%lx points to link1 0x%lx of wrong type", s.x,
                        s.blobLoop);
         })},
        {"null link2", F([](VrChecker&, VrSample& s) {
             s.x->crossover.link2 = nullptr;
             return msg("DBG: crossover 0x%lx points to null link2", s.x);
         })},
        {"link2 type", F([](VrChecker&, VrSample& s) {
             s.x->crossover.link2 = s.curve;
             return msg("DBG: crossover 0x%lx points to link2 0x%lx of wrong type", s.x, s.curve);
         })},
        {"null intvec", F([](VrChecker&, VrSample& s) {
             s.x->crossover.intvec = nullptr;
             return msg("DBG: crossover 0x%lx points to null intvec", s.x);
         })},
        {"intvec type", F([](VrChecker&, VrSample& s) {
             s.x->crossover.intvec = s.joinvec;
             return msg("DBG: crossover 0x%lx points to intvec 0x%lx of wrong type", s.x,
                        s.joinvec);
         })},
        {"null blob", F([](VrChecker&, VrSample& s) {
             s.x->crossover.blob = nullptr;
             return msg("DBG: crossover 0x%lx points to null blob", s.x);
         })},
        {"blob type", F([](VrChecker&, VrSample& s) {
             s.x->crossover.blob = s.n1;
             return msg("DBG: crossover 0x%lx points to blob 0x%lx of wrong type", s.x, s.n1);
         })},
        {"blob not back at crossover", F([](VrChecker&, VrSample& s) {
             // loopBlob has the right type, so the type test passes and the missing reference back
             // to x is what gets reported.
             s.x->crossover.blob = s.loopBlob;
             return msg("DBG: blob 0x%lx does not point back to crossover 0x%lx", s.loopBlob, s.x);
         })},
        {"null node1", F([](VrChecker&, VrSample& s) {
             s.m->line.start = nullptr;
             return msg("DBG: intvec 0x%lx points to null node1", s.m);
         })},
        {"node1 type", F([](VrChecker&, VrSample& s) {
             // A blob is a valid junction for an ordinary link, but the intvec of a crossover must
             // start and end at nodes. The node2 case puts the hub at the other end.
             s.m->line.start = s.g;
             return msg("DBG: intvec 0x%lx points to node1 0x%lx of wrong type", s.m, s.g);
         })},
        {"null node2", F([](VrChecker&, VrSample& s) {
             s.m->line.end = nullptr;
             return msg("DBG: intvec 0x%lx points to null node2", s.m);
         })},
        {"node2 type", F([](VrChecker&, VrSample& s) {
             s.m->line.end = s.hub;
             return msg("DBG: intvec 0x%lx points to node2 0x%lx of wrong type", s.m, s.hub);
         })},
        {"node1 without link1", F([](VrChecker&, VrSample& s) {
             // p[3] is an intvec and so passes the type test, but n1 holds only a and m.
             s.x->crossover.link1 = s.p[3];
             return msg("DBG: node1 0x%lx does not point to link1 0x%lx", s.n1, s.p[3]);
         })},
        {"node1 without intvec", F([](VrChecker&, VrSample& s) {
             // Slot 1 of n1 held m; now both slots hold a, so link1 is still found and only the
             // intvec is missing. The two cases for n2 overwrite one slot each in the same manner.
             s.n1->junction.refs[1] = s.a;
             return msg("DBG: node1 0x%lx does not point to intvec 0x%lx", s.n1, s.m);
         })},
        {"node2 without link2", F([](VrChecker&, VrSample& s) {
             s.n2->junction.refs[1] = s.m;
             return msg("DBG: node2 0x%lx does not point to link2 0x%lx", s.n2, s.b);
         })},
        {"node2 without intvec", F([](VrChecker&, VrSample& s) {
             s.n2->junction.refs[0] = s.b;
             return msg("DBG: node2 0x%lx does not point to intvec 0x%lx", s.n2, s.m);
         })},
        /* curves */
        {"null line1", F([](VrChecker&, VrSample& s) {
             s.curve->line.curve.line1 = nullptr;
             return msg("DBG: curve 0x%lx points to null line1", s.curve);
         })},
        {"line1 type", F([](VrChecker&, VrSample& s) {
             s.curve->line.curve.line1 = s.joinvec;
             return msg("DBG: curve 0x%lx points to line1 0x%lx of wrong type", s.curve, s.joinvec);
         })},
        {"line1 not back at curve", F([](VrChecker&, VrSample& s) {
             // An ordinary link would start at cs, but an end vector must start at its curve.
             s.curve->line.curve.line1->line.start = s.cs;
             return msg("DBG: curve line1 0x%lx does not point back to curve 0x%lx",
                        s.curve->line.curve.line1, s.curve);
         })},
        {"line1 at another junction", F([](VrChecker&, VrSample& s) {
             // line1 belongs to the curve's start and must end at cs; ce is where line2 ends. The
             // case for line2 swaps them the other way.
             s.curve->line.curve.line1->line.end = s.ce;
             return msg("DBG: curve 0x%lx and line1 0x%lx do not point to same junction", s.curve,
                        s.curve->line.curve.line1);
         })},
        {"null line2", F([](VrChecker&, VrSample& s) {
             s.curve->line.curve.line2 = nullptr;
             return msg("DBG: curve 0x%lx points to null line2", s.curve);
         })},
        {"line2 type", F([](VrChecker&, VrSample& s) {
             s.curve->line.curve.line2 = s.longRecord;
             return msg("DBG: curve 0x%lx points to line2 0x%lx of wrong type", s.curve,
                        s.longRecord);
         })},
        {"line2 not back at curve", F([](VrChecker&, VrSample& s) {
             // A null start gets the same message as a wrong one; there is no separate text for
             // it.
             s.curve->line.curve.line2->line.start = nullptr;
             return msg("DBG: curve line2 0x%lx does not point back to curve 0x%lx",
                        s.curve->line.curve.line2, s.curve);
         })},
        {"line2 at another junction", F([](VrChecker&, VrSample& s) {
             s.curve->line.curve.line2->line.end = s.cs;
             return msg("DBG: curve 0x%lx and line2 0x%lx do not point to same junction", s.curve,
                        s.curve->line.curve.line2);
         })},
        /* member rings */
        {"polyline without links", F([](VrChecker&, VrSample& s) {
             s.poly->line.members.members = nullptr;
             return msg("DBG: polyline 0x%lx has null listlink", s.poly);
         })},
        {"polyline link without member", F([](VrChecker&, VrSample& s) {
             s.l2->member = nullptr;
             return msg("DBG: polyline 0x%lx has listlink 0x%lx pointing to null member", s.poly,
                        s.l2);
         })},
        {"polyline member type", F([](VrChecker&, VrSample& s) {
             s.l2->member = s.blobLoop;
             return msg("DBG: polyline 0x%lx has member 0x%lx of wrong type", s.poly, s.blobLoop);
         })},
        {"polyline member elsewhere", F([](VrChecker&, VrSample& s) {
             s.member->line.polyline = nullptr;
             return msg("DBG: polyline 0x%lx has member 0x%lx that does not show polyline as "
                        "owner",
                        s.poly, s.member);
         })},
        {"polyline ring longer than its count", F([](VrChecker&, VrSample& s) {
             // The ring has two links: with a count of 1 the walk is not back at its start in
             // time, and with 3 in the next case it is back too soon. Both give the same message.
             s.poly->line.members.memberCount = 1;
             return msg("DBG: polyline 0x%lx has invalid listlink chain ", s.poly);
         })},
        {"polyline ring shorter than its count", F([](VrChecker&, VrSample& s) {
             s.poly->line.members.memberCount = 3;
             return msg("DBG: polyline 0x%lx has invalid listlink chain ", s.poly);
         })},
        {"polyline ring broken", F([](VrChecker&, VrSample& s) {
             // The next pointers still form a full ring of two, so this is noticed only because
             // the checker compares prev as well.
             s.l2->prev = s.l2;
             return msg("DBG: polyline 0x%lx has invalid listlink chain ", s.poly);
         })},
        {"linestyle without links", F([](VrChecker&, VrSample& s) {
             s.style->line.members.members = nullptr;
             return msg("DBG: linestyle 0x%lx has null listlink", s.style);
         })},
        {"linestyle link without member", F([](VrChecker&, VrSample& s) {
             s.sl->member = nullptr;
             return msg("DBG: linestyle 0x%lx has listlink 0x%lx pointing to null member", s.style,
                        s.sl);
         })},
        {"linestyle member type", F([](VrChecker&, VrSample& s) {
             // A joinvec may be a member of a polyline, as in the sample, but not of a linestyle.
             s.sl->member = s.joinvec;
             return msg("DBG: linestyle 0x%lx has member 0x%lx of wrong type", s.style, s.joinvec);
         })},
        {"linestyle member elsewhere", F([](VrChecker&, VrSample& s) {
             s.styleMember->line.startPartner = nullptr;
             return msg("DBG: linestyle 0x%lx has member 0x%lx that does not show linestyle as "
                        "owner",
                        s.style, s.styleMember);
         })},
        {"linestyle ring broken", F([](VrChecker&, VrSample& s) {
             s.sl->next = nullptr;
             return msg("DBG: linestyle 0x%lx has invalid listlink chain ", s.style);
         })},
    };
    for (const Corruption& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the database, so that the damaged object of the previous round is not checked
        // again. The new object is stored in the fixture's member because sampleObject() and
        // intrude() work on that.
        V_Set_database(nullptr);
        object = V_Create_object();
        V_Set_current_object(object);
        VrSample s = build();
        // The sample must be clean before it is damaged; otherwise a message found afterwards
        // might not come from the corruption.
        ASSERT_EQ(check(), "");
        // The damage is done here, before the checker runs. The added line end makes the match
        // reach the end of the message, so that a value of 0x9 does not pass for 0x90.
        std::string expected = c.corrupt(*this, s) + "\n";
        std::string text = check(c.stage);
        // The expected line only has to occur somewhere in the text, since one corruption may
        // break several rules at once.
        EXPECT_NE(text.find(expected), std::string::npos) << "expected " << expected << "got\n"
                                                          << text;
    }
}

/* Repeated references are an error only up to stage 214. */
TEST_F(VrChecker, LaterStagesAdmitRepeatedReferences) {
    VrSample s = build();
    // The open link p[10] is now at the hub twice and the closed blobLoop at its blob three times.
    // The same database is then checked at three stages, so the stage alone decides the outcome.
    V_Add_topo_ref(s.hub, s.p[10]);
    V_Add_topo_ref(s.loopBlob, s.blobLoop);
    EXPECT_NE(check(VR_CHECK_STRICT_STAGE), "");
    EXPECT_EQ(check(VR_CHECK_STRICT_STAGE + 1), "");
    EXPECT_EQ(check(VR_CHECK_STAGE_MAP_JUNCTIONS), "");
}

TEST_F(VrChecker, ABrokenListStopsTheCheckAtItsFirstMessage) {
    VrSample s = build();
    s.e[1]->width = 0;             /* would be reported by a later round */
    s.x->crossover.blob = nullptr; /* likewise */
    VrRecord* before = s.p[5]->prev;
    s.p[5]->prev = nullptr;
    // An exact comparison: the width and the crossover must not appear, because the check ends
    // once a list cannot be walked reliably.
    EXPECT_EQ(check(),
              msg("DBG: element 0x%lx does not point to previous element 0x%lx", s.p[5], before) +
                  "\n");
    s.p[5]->prev = before;
    // With the list mended, both remaining faults come out in one run, so faults in fields and
    // crossovers do not stop the check.
    std::string all = check();
    EXPECT_NE(all.find("invalid width"), std::string::npos);
    EXPECT_NE(all.find("points to null blob"), std::string::npos);
}

TEST_F(VrChecker, SwitchedOffItAnswersOneWithoutLooking) {
    VrSample s = build();
    s.hub->prev = s.hub; /* a walk would report it */
    // The order matters: switching off is ignored as long as the check is kept on. check() itself
    // also asserts that the answer is 1 when nothing was written.
    DBG_vr_keep_consistency_check(0);
    DBG_vr_set_consistency_check(0);
    EXPECT_EQ(check(), "");
    /* Kept on, a front end's switching off has no effect. */
    DBG_vr_keep_consistency_check(1);
    DBG_vr_set_consistency_check(0);
    EXPECT_NE(check(), "");
    /* The checker's reference reader has its own internal error. */
    EXPECT_EQ(DBG_Get_topo_ref(s.hub, 11), s.p[11]);
    // The slot is free because the long record ending at e[0] adds no reference. A free slot reads
    // as null and raises no error.
    EXPECT_EQ(DBG_Get_topo_ref(s.e[0], 1), nullptr);
    // p[0] is a line and not a junction, so the reader has no slots to choose from and raises its
    // internal error.
    EXPECT_VR_FAILURE(DBG_Get_topo_ref(s.p[0], 0), VR_ERR_INTERNAL);
    EXPECT_NE(logText().find("Error: DBG_Get_topo_ref(): default case : Internal Error 57"),
              std::string::npos);
}

TEST_F(VrChecker, TheCheckLeavesTheIteratorAndDatabaseAlone) {
    build();
    // An iteration is left open across the check, as happens when a stage checks its data in the
    // middle of a loop. The byte comparison shows the iterator untouched, and the next record must
    // be the one after first in the node list.
    V_Start_iterator(vrTypeBit(VR_NODE), 0);
    VrRecord* first = V_Next_record();
    VrIterator before = vrState.db.iter;
    EXPECT_EQ(check(), "");
    EXPECT_EQ(std::memcmp(&before, &vrState.db.iter, sizeof before), 0);
    EXPECT_EQ(V_Next_record(), first->next);
    V_End_iterator();
}

TEST_F(VrChecker, DebugOutputGoesToStandardOutputByDefault) {
    // A null function selects standard output. That is also why installing the capture again below
    // returns null, the setting that was in force until then.
    vrSetDebugOutput(nullptr);
    testing::internal::CaptureStdout();
    vrDebugPrintf("DBG: %s %d\n", "text", 7);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "DBG: text 7\n");
    EXPECT_EQ(vrSetDebugOutput(vrCaptureDebug), nullptr);
    // Of the 2000 characters the first 1023 arrive. The captured text can be compared whole
    // because the earlier line went to standard output and SetUp had cleared the rest.
    vrDebugPrintf("%s", std::string(2000, 'x').c_str());
    EXPECT_EQ(vrCapturedDebug(), std::string(1023, 'x')) << "cut, never overrun";
}

} // namespace
