#include "dipplugins/common/demangle.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Demangled(const char *name, uint16_t size = 256) {
    char buf[256];
    uint16_t n = demangle::DemangleName(name, 0, buf, size);
    EXPECT_EQ(n, std::string(buf).size());
    return buf;
}

struct Row {
    const char *mangled;
    const char *text;
};

TEST(Demangle, ExampleTable) {
    const Row rows[] = {
        {"W?x$I", "int x"},
        {"W?f$:C$(IC)V", "void C::f( int, char signed )"},
        {"W?f$(AUAUCC)V", "void f( char, char, char unsigned, char signed )"},
        {"W?p$PXI", "int const * p"},
        {"W?p$XPI", "int * const p"},
        {"W?p$P[10]I", "int (* p)[10]"},
        {"W?a$[3][4]I", "int a[3][4]"},
        {"W?fp$P(I)V", "void (* fp)( int )"},
        {"W?$dt:C$()V", "void C::~C()"},
        {"W?$ct:C$(I)V", "void C::C( int )"},
        {"W?$oJ:C$.X(I)I", "int C::operator +( int ) const"},
        {"W?$cv:C$.X()I", "C::operator int () const"},
        {"W?$nw(UI)PV", "void * operator new( int unsigned )"},
        {"W?mf$M$C$$.X(I)V", "void (C::* mf)( int ) const"},
        {"W?x$:C$::1I1PC0BY:D$I", "int D::C<int,char signed *,-11>::x"},
        {"W?b$JL03xyzPI", "int * __based(\"xyz\") b"},
        {"W?$teXY$:C$I", "int C::__anonymous_enum"},
        {"__imp_W?x$I", "int x"},
        // further cases of the same grammar
        {"T?abcdx$I", "int x"},
        {"W?x$:C$:0I", "int x::C::x"},
        {"W?x$:C$:5I", "int @::C::x"},
        {"W?$oJ::1I:C$(I)V", "void C::operator +<int >( int )"},
        {"W?g$(P(I)VI)V", "void g( void (*)( ), int )"},
        {"plain_name", "plain_name"},
    };
    for (const Row &r : rows) EXPECT_EQ(Demangled(r.mangled), r.text) << r.mangled;
}

TEST(Demangle, FailuresAndBuffers) {
    EXPECT_EQ(Demangled("T?ab"), "");
    EXPECT_EQ(Demangled("W?"), "");
    // Without a buffer the count includes the blank a buffered run drops.
    EXPECT_EQ(demangle::DemangleName("W?f$(I)V", 0, nullptr, 0), 14);
    // A cut text keeps size - 1 characters.
    char small[6];
    EXPECT_EQ(demangle::DemangleName("W?x$I", 0, small, sizeof small), 5);
    EXPECT_STREQ(small, "int x");
    char tiny[4];
    EXPECT_EQ(demangle::DemangleName("W?x$I", 0, tiny, sizeof tiny), 3);
    EXPECT_STREQ(tiny, "int");
    char none[1] = {'z'};
    EXPECT_EQ(demangle::DemangleName("W?x$I", 0, none, 0), 0);
    EXPECT_EQ(none[0], 'z');
    // An explicit length stops the scan.
    EXPECT_EQ(demangle::DemangleName("W?x$IJUNK", 5, tiny, sizeof tiny), 3);
}

TEST(Demangle, NamePieces) {
    EXPECT_EQ(demangle::IsMangledName("W?x$I", 0), 2);
    EXPECT_EQ(demangle::IsMangledName("T?abcdx$I", 0), 6);
    EXPECT_EQ(demangle::IsMangledName("__imp_W?$ct:C$(I)V", 0), 8);
    EXPECT_EQ(demangle::IsMangledName("__imp_T?abcd", 0), 12);
    EXPECT_EQ(demangle::IsMangledName("w?x", 0), 0);
    EXPECT_EQ(demangle::IsMangledName("W?", 1), 0);
    EXPECT_EQ(demangle::MangledNameKind("__imp_W?$ct:C$(I)V", 0), 0);
    EXPECT_EQ(demangle::MangledNameKind("W?$ct:C$(I)V", 0), 3);
    EXPECT_EQ(demangle::MangledNameKind("W?$DT:C$()V", 0), 4);
    EXPECT_EQ(demangle::MangledNameKind("W?$wVF00$:C$PV", 0), 2);
    EXPECT_EQ(demangle::MangledNameKind("W?f$(I)V", 0), 1);

    struct Base {
        const char *name;
        const char *base;
        uint16_t result;
    } bases[] = {{"W?f$:C$(I)V", "f", 1}, {"W?$oJ:C$(I)I", "$oJ", 1}, {"W?$wVF00$:C$PV", "$wVF", 1},
                 {"printf", "printf", 0}};
    for (const Base &b : bases) {
        const char *t;
        uint16_t n;
        EXPECT_EQ(demangle::MangledBaseName(b.name, 0, &t, &n), b.result);
        EXPECT_EQ(std::string(t, n), b.base) << b.name;
    }

    struct Part {
        const char *name;
        uint16_t index;
        const char *part; // null: none
    } parts[] = {{"W?f$:C$:D$(I)V", 0, "f"},  {"W?f$:C$:D$(I)V", 1, "C"}, {"W?f$:C$:D$(I)V", 2, "D"},
                 {"W?f$:C$:D$(I)V", 3, nullptr}, {"W?$ct:C$:D$(I)V", 0, "C"}, {"W?$ct:C$:D$(I)V", 1, "C"},
                 {"W?$ct:C$:D$(I)V", 2, "D"}, {"W?x$:C$:0I", 2, "x"}, {"W?x$:C$:7I", 2, "@"},
                 {"plain", 0, nullptr}};
    for (const Part &p : parts) {
        const char *t;
        uint16_t n;
        uint16_t r = demangle::MangledScopePart(p.name, 0, p.index, &t, &n);
        if (p.part == nullptr) {
            EXPECT_EQ(r, 0) << p.name << " " << p.index;
            EXPECT_EQ(t, nullptr);
        } else {
            EXPECT_EQ(r, 1) << p.name << " " << p.index;
            EXPECT_EQ(std::string(t, n), p.part) << p.name << " " << p.index;
        }
    }

    char code[4] = {0, 0, 0, 0};
    EXPECT_EQ(demangle::OperatorTokenCode(">>=", 0, code), 3);
    EXPECT_STREQ(code, "$ag");
    EXPECT_EQ(demangle::OperatorTokenCode("()", 0, code), 3);
    EXPECT_STREQ(code, "$op");
    EXPECT_EQ(demangle::OperatorTokenCode("+=", 0, code), 3);
    EXPECT_STREQ(code, "$ac");
    char untouched[4] = {'x', 'x', 'x', 0};
    EXPECT_EQ(demangle::OperatorTokenCode("<<<", 0, untouched), 0);
    EXPECT_STREQ(untouched, "xxx");
}

} // namespace
