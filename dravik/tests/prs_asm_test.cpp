// The syntax-file assembler: operand widths, branch widening, the order of
// the operator table, and its refusals; checked through its own dumper and
// the loader's check.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "dravik/expr/prs_program.h"
#include "dravik/tests/prs_files.h"

namespace {

// Gives each test a temporary folder of its own: g.grm is the source, g.prs the assembled file,
// msg and dump the tool's captured text. The helpers meet only through these files, so Dump shows
// whatever g.prs was written last, by Assemble or by the test itself.
class PrsAsm : public ::testing::Test {
protected:
    void SetUp() override {
        const char *build = std::getenv("KELMOR");
        ASSERT_NE(build, nullptr);
        tool_ = std::string(build) + "/hosttools/prsasm";
        char pattern[] = "/tmp/prsasmXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    // gtest runs this even when an assertion stopped SetUp; if dir_ is still empty then, the
    // command names nothing to remove.
    void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }

    // Assembles the source; returns the exit code, the messages in `out`.
    int Assemble(const std::string &source, std::string *out) {
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the source before the tool opens it.
        std::ofstream(dir_ + "/g.grm") << source;
        int status = std::system((tool_ + " " + dir_ + "/g.grm " + dir_ + "/g.prs > " + dir_ + "/msg 2>&1").c_str());
        *out = Slurp(dir_ + "/msg");
        return WEXITSTATUS(status);
    }
    std::string Dump() {
        std::system((tool_ + " --dump " + dir_ + "/g.prs > " + dir_ + "/dump 2>&1").c_str());
        return Slurp(dir_ + "/dump");
    }
    static std::string Slurp(const std::string &path) {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string tool_, dir_;
};

TEST_F(PrsAsm, WidthsBranchesAndTables) {
    std::string source =
        "operator PLUS 23 \"+\"\noperator PLUSEQ 24 \"+=\"\nkeyword BIG 300 \"big\"\n"
        "start:\n  switch BIG far, INTEGER near\n  jump far\nnear:\n  do push_int -1\n  setarg 0x104\n";
    // Each round adds three bytes, one for next and two for note with its operand, so 80 rounds
    // put far well beyond the 127 bytes a signed byte offset can reach.
    for (int i = 0; i < 80; i++) source += "  next\n  note 1\n";
    source += "far:\n  return\n";
    std::string messages;
    ASSERT_EQ(Assemble(source, &messages), 0) << messages;
    std::string dump = Dump();
    EXPECT_NE(dump.find("0000 switch.l 300:"), std::string::npos) << dump;  // a key above 255 takes 2 bytes
    EXPECT_NE(dump.find("jump.l"), std::string::npos);                      // 240 bytes on: widened
    // The source has no such line: the assembler itself adds a setarg to carry the operand of "do
    // push_int -1".
    EXPECT_NE(dump.find("setarg -1"), std::string::npos);                   // a signed byte
    EXPECT_NE(dump.find("setarg.l 260"), std::string::npos);
    // The longer operator comes first, so the scanner's first match is the longest.
    EXPECT_LT(dump.find("+="), dump.find("+ "));
    std::ifstream in(dir_ + "/g.prs", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    PrsBlocks b;
    ASSERT_TRUE(PrsSplitBlocks(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), &b));
    EXPECT_EQ(PrsCheck(b), nullptr);
}

TEST_F(PrsAsm, RefusesFaultySources) {
    struct Case {
        const char *source;
        const char *message;
    } cases[] = {
        {"start:\n  jump nowhere\n  return\n", "unknown label: nowhere"},
        {"a:\na:\n  return\n", "label defined twice: a"},
        {"  match NOSUCH\n  return\n", "unknown name: NOSUCH"},
        {"  frob 1\n", "unknown instruction: frob"},
        {"  setval 70000\n  return\n", "operand too large"},
        {"  switch NAME\n", "wrong operands for switch"},
        {"  jump end\nend:\n", "label at the end of the program"},
        {"operator X 23\n  return\n", "expected: operator NAME NUMBER \"text\""},
    };
    // The less obvious faults: 70000 is more than the 65535 that two bytes hold, and a label after
    // the last instruction would send the jump to the program's end, where there is nothing to
    // decode. The message is searched for, not compared whole, so text around it may vary.
    for (const Case &c : cases) {
        std::string messages;
        EXPECT_EQ(Assemble(c.source, &messages), 1) << c.source;
        EXPECT_NE(messages.find(c.message), std::string::npos) << c.source << "\n" << messages;
    }
}

TEST_F(PrsAsm, ShippedLanguagesDumpCleanly) {
    for (const char *lang : {"cpp", "c", "fortran"}) {
        std::vector<uint8_t> file = ReadPrs(lang);
        std::ofstream(dir_ + "/g.prs", std::ios::binary).write(reinterpret_cast<const char *>(file.data()),
                                                                static_cast<std::streamsize>(file.size()));
        std::string dump = Dump();
        // A backward search from position 0 can match only at the very start, so this is a test of
        // the dump's first word.
        EXPECT_EQ(dump.rfind("program ", 0), 0u) << lang << ": " << dump.substr(0, 80);
        EXPECT_EQ(dump.find("skip"), std::string::npos) << lang;
    }
}

}  // namespace
