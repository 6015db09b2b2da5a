// dbgwrite: writes the own debug format from a readable description, to a
// file of its own or appended to a copy of a program.
#include <sys/stat.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "dig/option_words.h"
#include "tools/dbginfo/dbgwriter.h"

namespace {

// Returns the exit status for a bad command line, 2, so that callers can return it directly; other
// failures exit with 1.
int Usage() {
    std::cerr << "usage: dbgwrite DESCRIPTION [-o OUTPUT] [--append-to PROGRAM]\n"
                 "Description lines ('#' starts a comment):\n"
                 "  version 2|3                 layout version (default 3)\n"
                 "  language NAME               language table entry (modules add theirs)\n"
                 "  segment V...                segment table values\n"
                 "  trailer exe_major=N exe_minor=N obj_major=N obj_minor=N\n"
                 "  step-over SIGNATURE SIZE    a block appended after the information\n"
                 "  section [id=N]              a new section\n"
                 "  module LANGUAGE NAME        a new module of the section\n"
                 "  locals | types | lines      a new item of that kind for the module\n"
                 "  rec KIND FIELD...           a record: u8: u16: u32: s8: s16: s32: u64: idx: hex: \"text\"\n"
                 "  raw FIELD...                bytes without a record header\n"
                 "  block RECORD ENTRY          a line block over an address entry\n"
                 "  line LINE OFFSET            a line record of the block\n"
                 "  srcmap KEY FILE FIRST_LINE  a source-file map entry; srcfile NAME a file name\n"
                 "  global SEG OFF MODULE FLAGS NAME\n"
                 "  addr SEG START [shared]     an address record; entry LENGTH OWNER|-\n";
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    std::string desc, output, program;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // The two options count only when a word follows them; as the last word they go on to the
        // tests below. Of several descriptions the last one is used.
        if (a == "-o" && i + 1 < argc) output = argv[++i];
        else if (a == "--append-to" && i + 1 < argc) program = argv[++i];
        else if (words::StartsOption(a.c_str(), a.size(), nullptr, nullptr)) return Usage();
        else desc = a;
    }
    if (desc.empty()) return Usage();
    std::stringstream text;
    if (desc == "-") {
        text << std::cin.rdbuf();
    } else {
        std::ifstream in(desc);
        if (!in) {
            std::cerr << "dbgwrite: cannot open " << desc << "\n";
            return 1;
        }
        text << in.rdbuf();
    }
    dbginfo::Debug d;
    std::string error;
    std::vector<uint8_t> block;
    // The block is complete in memory before any output is opened, so a bad description leaves
    // existing files as they were.
    if (!dbginfo::ParseDescription(text.str(), &d, &error) || !dbginfo::Write(d, &block, &error)) {
        std::cerr << "dbgwrite: " << error << "\n";
        return 1;
    }
    std::vector<uint8_t> out;
    if (!program.empty()) {
        std::ifstream in(program, std::ios::binary);
        if (!in) {
            std::cerr << "dbgwrite: cannot open " << program << "\n";
            return 1;
        }
        // The whole program is read before the output is truncated, which allows both to be the
        // same file. Without -o that is what happens: the program is extended in place.
        out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (output.empty()) output = program;
    }
    // Without -o and --append-to there is nowhere to write.
    if (output.empty()) return Usage();
    out.insert(out.end(), block.begin(), block.end());
    std::ofstream f(output, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char *>(out.data()), static_cast<std::streamsize>(out.size()));
    // Closing flushes the buffered bytes, so that the test of the stream below also sees a write
    // that fails only now.
    f.close();
    // A program with the information appended stays runnable.
    struct stat st;
    // Copies the permission bits together with set-user, set-group and sticky; the mask drops the
    // file type. If the program's mode cannot be read, the output keeps the mode it was created
    // with.
    if (!program.empty() && stat(program.c_str(), &st) == 0) chmod(output.c_str(), st.st_mode & 07777);
    if (!f) {
        std::cerr << "dbgwrite: cannot write " << output << "\n";
        return 1;
    }
    return 0;
}
