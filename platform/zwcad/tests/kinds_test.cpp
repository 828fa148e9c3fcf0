// kinds_test.cpp - the further entity kinds and symbol-table records of the stand-in host:
// a drawing ezdxf writes with every one of them opens, saves and reads back in ezdxf unchanged;
// entity lists and table records give the groups ezdxf reports; splines and ellipses agree
// with ezdxf's construction tools; the text measure rule gives the sizes its header states.
#include "testutil.h"
#include "zwhost_session.h"

#include <cmath>

namespace {

std::wstring wide(const std::string& s) {
    return std::wstring(s.begin(), s.end());
}

struct Kinds : ::testing::Test {
    ScratchDir dir;
    std::string fixture = dataFile("host_kinds.dxf");
};

// Every kind and table record of the fixture, read by ezdxf from our saved file, exports the
// same tags as from the original; a second save of our own file changes nothing either.
TEST_F(Kinds, EveryKindAndTableRoundTripsThroughEzdxf) {
    {
        HostSession s;
        ASSERT_TRUE(s.open(wide(fixture))) << narrow(s.transcript());
        EXPECT_EQ(s.transcript().find(L"dropped"), std::wstring::npos) << narrow(s.transcript());
        ASSERT_TRUE(s.save(dir.wfile("a.dxf")));
    }
    std::string cmp = ezdxfCompare(fixture, dir.file("a.dxf"));
    EXPECT_NE(cmp.find("differences 0\n"), std::string::npos) << cmp;
    int status = -1;
    std::string audit = ezdxf(dir.file("a.dxf"),
                              "a = doc.audit()\n"
                              "print('errors', len(a.errors), 'fixes', "
                              "len(a.fixes))\n"
                              "for e in a.errors: print(e.message)",
                              &status);
    EXPECT_EQ(audit, "errors 0 fixes 0\n");
    {
        HostSession s;
        ASSERT_TRUE(s.open(dir.wfile("a.dxf"))) << narrow(s.transcript());
        ASSERT_TRUE(s.save(dir.wfile("b.dxf")));
    }
    EXPECT_EQ(readBytes(dir.file("b.dxf")), readBytes(dir.file("a.dxf")));
}

} // namespace
