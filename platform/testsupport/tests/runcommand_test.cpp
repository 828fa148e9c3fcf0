// The tests' python: a run through this process's python server (a fork of one interpreter
// that has imported ezdxf) ends as the same run of /usr/bin/python3 itself, with the same
// output, on every path a check takes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "testsupport/runcommand.h"

namespace {

struct Ran {
    std::string out;
    int status;
};

/* ARGS run once through runCommand (the server, when the test runs under CTest) and once by a
 * command runCommand passes to the shell as it is. */
Ran served(const std::string& args) {
    Ran r;
    r.out = runCommand("/usr/bin/python3 " + args + " 2>&1", &r.status);
    return r;
}
Ran direct(const std::string& args) {
    Ran r;
    r.out = runCommand("command /usr/bin/python3 " + args + " 2>&1", &r.status);
    return r;
}

class PythonServer : public ::testing::Test {
  protected:
    void SetUp() override {
        served("-c pass");
        if (!std::getenv("ZELRAST_PYTHON_SOCKET"))
            GTEST_SKIP() << "no python server: the test runs outside CTest's shards";
        char tmpl[] = "/tmp/zelrast_pytest_XXXXXX";
        folder = mkdtemp(tmpl);
    }
    void TearDown() override {
        if (!folder.empty()) std::system(("rm -rf '" + folder + "'").c_str());
    }
    std::string write(const std::string& name, const std::string& text) {
        std::ofstream(folder + "/" + name) << text;
        return folder + "/" + name;
    }
    std::string folder;
};

TEST_F(PythonServer, RunsEndAsThePlainInterpreterEndsThem) {
    setenv("ZELRAST_PYTHON_PROBE", "seen", 1);
    std::string module = write("helper.py", "WORD = 'sibling'\n");
    std::string script =
        write("main.py", "import sys, os, helper\n"
                         "print(__name__, __file__, sys.argv, helper.WORD)\n"
                         "print(sys.path[0] == os.path.dirname(os.path.abspath(__file__)))\n"
                         "sys.exit(int(sys.argv[1]))\n");
    ASSERT_FALSE(module.empty());
    struct Case {
        const char* name;
        std::string args;
        int status;
    } cases[] = {
        {"arguments", "-c 'import sys; print(sys.argv)' one 'two words'", 0},
        {"folder and environment",
         "-c 'import os; print(os.getcwd(), os.environ.get(\"ZELRAST_PYTHON_PROBE\"))'", 0},
        {"exit code", "-c 'import sys; sys.exit(3)'", 3},
        {"exit message", "-c 'import sys; sys.exit(\"stopped here\")'", 1},
        {"exception", "-c 'x = 1\nraise ValueError(\"bad value\")'", 1},
        {"syntax error", "-c 'def ('", 1},
        {"streams in order", "-c 'import sys; print(\"out\"); print(\"err\", file=sys.stderr)'", 0},
        {"text beyond ASCII", "-c 'print(\"\\u00e9t\\u00e9 \\u2300 12\")'", 0},
        {"hard exit drops buffered output", "-c 'import os; print(\"lost\"); os._exit(5)'", 5},
        {"exit handlers", "-c 'import atexit; atexit.register(print, \"at exit\")'", 0},
        {"a script beside its module", "'" + script + "' 7 more", 7},
        {"ezdxf", "-c 'import ezdxf; print(ezdxf.new().dxfversion)'", 0},
        {"a missing script", "'" + folder + "/none.py'", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ran want = direct(c.args), got = served(c.args);
        EXPECT_EQ(want.status, c.status) << want.out;
        EXPECT_EQ(got.status, want.status);
        EXPECT_EQ(got.out, want.out);
    }
}

/* Each run starts from the interpreter as the server made it: nothing one run changes is seen
 * by the next. */
TEST_F(PythonServer, RunsDoNotSeeEachOther) {
    const std::string set = "-c 'import ezdxf, sys; ezdxf.probe = 1; sys.modules[\"probe\"] = 1'";
    const std::string look = "-c 'import ezdxf, sys; print(hasattr(ezdxf, \"probe\"), "
                             "\"probe\" in sys.modules)'";
    EXPECT_EQ(served(set).status, 0);
    EXPECT_EQ(served(look).out, "False False\n");
}

/* Killed by a signal, the run's client dies of it too; the shell reports it as it does for
 * python itself. */
TEST_F(PythonServer, ASignalEndsTheClientAsItEndsPython) {
    const std::string args = "-c 'import os, signal; os.kill(os.getpid(), signal.SIGTERM)'";
    Ran want = direct(args), got = served(args);
    EXPECT_NE(want.status, 0);
    EXPECT_EQ(got.status, want.status);
}

} // namespace
