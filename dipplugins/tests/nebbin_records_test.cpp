// CodeView records our converter never writes for a 32-bit gcc program but
// other compilers do (16-bit procedures, register pairs, many-register and
// register-relative variables, based pointers, dimension records with bounds
// in variables, every numeric leaf), in small images made with the writer;
// and every such record cut short is refused with the reader's status.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "dipplugins/nebbin/cv_format.h"
#include "dipplugins/tests/nebbin_host.h"
#include "tools/dbginfo/cvwriter.h"

namespace {

using cvwrite::Bytes;
using cvwrite::Put16;
using cvwrite::Put32;
using cvwrite::PutName;

constexpr uint16_t kCode = 1, kData = 2;
constexpr uint16_t kInt2 = 0x0011, kInt4 = 0x0074, kReal80 = 0x0042, kUInt4 = 0x0075;
constexpr uint16_t kInvalid = 0x4001;

Bytes Leaf(uint16_t leaf, std::initializer_list<uint16_t> words = {}) {
    Bytes b;
    Put16(&b, leaf);
    for (uint16_t w : words) Put16(&b, w);
    return b;
}
Bytes &operator+=(Bytes &a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A one-module image: a code and a data segment, a compile record for x86
// (16-bit or 32-bit code), then whatever a test adds.
struct Fixture {
    cvwrite::Program p;
    explicit Fixture(bool wide = true) {
        p.segments = {{cv::kSegExecutable | cv::kSegSelector32, kCode, 0, 0x1000}, {cv::kSegSelector32, kCode, 0, 0x10000}};
        p.modules.emplace_back();
        p.modules[0].name = "m.c";
        p.modules[0].code.push_back({0, kCode, 0, 0x1000});
        Bytes c = {cv::kMachine80386, cv::kLanguageC, 0, static_cast<uint8_t>(wide ? cv::kCompile32Bit : 0)};
        PutName(&c, "test");
        p.modules[0].symbols.Add(cv::kSCompile, c);
        p.modules[0].symbols.AddStartSearch(kCode);
    }
    uint16_t Type(const Bytes &record) {
        p.types.push_back(record);
        return static_cast<uint16_t>(cv::kFirstTypeIndex + p.types.size() - 1);
    }
    uint32_t Symbol(uint16_t kind, const Bytes &body) { return p.modules[0].symbols.Add(kind, body); }
    std::vector<uint8_t> Image() {
        std::vector<uint8_t> out;
        std::string error;
        EXPECT_TRUE(cvwrite::Write(p, &out, &error)) << error;
        return out;
    }
};

// The block offset of a subsection in an image the writer made.
uint32_t Subsection(const std::vector<uint8_t> &image, uint16_t kind, uint16_t module) {
    uint32_t dir = bytes::get32(image.data() + 4);
    uint32_t count = bytes::get32(image.data() + dir + 4);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t *e = image.data() + dir + 16 + 12 * i;
        if (bytes::get16(e) == kind && bytes::get16(e + 2) == module) return bytes::get32(e + 4);
    }
    return 0;
}
// The block offset of the record of type index `index`.
uint32_t TypeRecord(const std::vector<uint8_t> &image, uint16_t index) {
    uint32_t types = Subsection(image, cv::kSstGlobalTypes, cv::kNoModule);
    uint32_t count = bytes::get32(image.data() + types + 4);
    return types + 8 + 4 * count + bytes::get32(image.data() + types + 8 + 4 * (index - cv::kFirstTypeIndex));
}
// Cuts a record short: its length word says only `keep` bytes follow it.
void Cut(std::vector<uint8_t> &image, uint32_t record, uint16_t keep) {
    image[record] = static_cast<uint8_t>(keep);
    image[record + 1] = static_cast<uint8_t>(keep >> 8);
}

std::array<uint8_t, 24> Find(testhost::NbLoaded &l, const char *name) {
    uint16_t module = 1;
    l.host.symbols.clear();
    l.reader.LookupSym(l.image, 0, &module, testhost::NbLoaded::Request(name, 2), nullptr);
    EXPECT_FALSE(l.host.symbols.empty()) << name;
    return l.host.symbols.empty() ? std::array<uint8_t, 24>{} : l.host.symbols[0];
}

Bytes Named(Bytes b, const char *name) {
    PutName(&b, name);
    return b;
}

// A constant of each numeric leaf: its value as the host reads it, as many
// bytes as its type takes (an integer sign- or zero-extended to them).
TEST(NebbinRecords, ConstantsOfEveryNumericLeaf) {
    struct Case {
        const char *name;
        uint16_t type;
        Bytes field;
        std::vector<uint8_t> value; // the bytes the host gets
    } cases[] = {
        {"plain", kInt4, {0x34, 0x12}, {0x34, 0x12, 0, 0}},
        {"char", 0x0010, {0x00, 0x80, 0xFE}, {0xFE}},
        {"short", 0x0011, {0x01, 0x80, 0x00, 0x80}, {0x00, 0x80}},
        {"widened", kInt4, {0x01, 0x80, 0x00, 0x80}, {0x00, 0x80, 0xFF, 0xFF}},
        {"ushort", kUInt4, {0x02, 0x80, 0x00, 0x80}, {0x00, 0x80, 0, 0}},
        {"long", 0x0012, {0x03, 0x80, 0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"ulong", 0x0023, {0x04, 0x80, 0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}},
        {"quad", 0x0013, {0x09, 0x80, 1, 2, 3, 4, 5, 6, 7, 0x88}, {1, 2, 3, 4, 5, 6, 7, 0x88}},
        {"uquad", 0x0023, {0x0A, 0x80, 1, 0, 0, 0, 0, 1, 0, 0}, {1, 0, 0, 0, 0, 1, 0, 0}},
        {"real32", 0x0040, {0x05, 0x80, 0x00, 0x00, 0xC0, 0x3F}, {0x00, 0x00, 0xC0, 0x3F}},
        {"real64", 0x0041, {0x06, 0x80, 0, 0, 0, 0, 0, 0, 0x02, 0xC0}, {0, 0, 0, 0, 0, 0, 0x02, 0xC0}},
        {"real80", kReal80, {0x07, 0x80, 0, 0, 0, 0, 0, 0, 0, 0x90, 0x00, 0xC0}, {0, 0, 0, 0, 0, 0, 0, 0x90, 0x00, 0xC0}},
        {"real48", 0x0044, {0x0B, 0x80, 1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}},
        {"complex32", 0x0050, {0x0C, 0x80, 0, 0, 0x80, 0x3F, 0, 0, 0, 0x40}, {0, 0, 0x80, 0x3F, 0, 0, 0, 0x40}},
    };
    Fixture f;
    for (const Case &c : cases) {
        Bytes body;
        Put16(&body, c.type);
        body += c.field;
        f.Symbol(cv::kSConstant, Named(body, c.name));
    }
    Bytes text;
    Put16(&text, 0x0070);
    text += {0x10, 0x80, 3, 0, 'a', 'b', 'c'};
    f.Symbol(cv::kSConstant, Named(text, "text"));
    testhost::NbLoaded l(f.Image());
    ASSERT_EQ(l.status, 0);
    for (const Case &c : cases) {
        auto sym = Find(l, c.name);
        uint8_t value[24];
        std::memset(value, 0xEE, sizeof value);
        ASSERT_EQ(l.reader.SymValue(l.image, sym.data(), value), 0) << c.name;
        EXPECT_EQ(std::vector<uint8_t>(value, value + c.value.size()), c.value) << c.name;
        EXPECT_EQ(value[c.value.size()], 0xEE) << c.name << ": nothing written beyond the type's size";
        uint8_t info[21];
        ASSERT_EQ(l.reader.SymInfoOf(l.image, sym.data(), nullptr, info), 0);
        EXPECT_EQ(info[0], 3) << c.name;
        dip::LocationList loc;
        EXPECT_EQ(l.reader.SymLocation(l.image, sym.data(), nullptr, &loc), 3) << c.name;
    }
    // A string is no value the host's buffer takes; the name behind it still reads.
    auto sym = Find(l, "text");
    uint8_t value[24];
    EXPECT_EQ(l.reader.SymValue(l.image, sym.data(), value), kInvalid);
}

// Variables in several registers, and at an offset from a 16-bit register
// (the offset wraps in its segment).
TEST(NebbinRecords, ManyRegisterAndRegisterRelativeVariables) {
    Fixture f;
    Bytes many;
    Put16(&many, 0x0013); // an 8-byte integer
    many += {2, 19, 17};  // EDX:EAX, the most significant first
    f.Symbol(cv::kSManyReg, Named(many, "wide"));
    for (auto [name, offset] : {std::pair<const char *, int16_t>{"below", -4}, {"wrapped", -8}}) {
        Bytes rel;
        Put16(&rel, static_cast<uint16_t>(offset));
        Put16(&rel, 15); // SI
        Put16(&rel, kInt2);
        f.Symbol(cv::kSRegRel16, Named(rel, name));
    }
    testhost::NbLoaded l(f.Image());
    ASSERT_EQ(l.status, 0);
    dip::LocationList loc;
    auto wide = Find(l, "wide");
    ASSERT_EQ(l.reader.SymLocation(l.image, wide.data(), nullptr, &loc), 0);
    ASSERT_EQ(loc.count, 2);
    EXPECT_EQ(loc.piece[0].memory, &l.host.registers[0]); // EAX, the low piece
    EXPECT_EQ(loc.piece[1].memory, &l.host.registers[3]); // EDX
    l.host.registers[4] = 0x1000; // SI
    auto below = Find(l, "below");
    ASSERT_EQ(l.reader.SymLocation(l.image, below.data(), nullptr, &loc), 0);
    EXPECT_EQ(loc.piece[0].address.offset, 0x0FFCu);
    uint8_t type[nebbin::kTypePartSize];
    ASSERT_EQ(l.reader.SymType(l.image, below.data(), type), 0);
    EXPECT_EQ(bytes::get16(type), kInt2);
    l.host.registers[4] = 0x0004;
    auto wrapped = Find(l, "wrapped");
    ASSERT_EQ(l.reader.SymLocation(l.image, wrapped.data(), nullptr, &loc), 0);
    EXPECT_EQ(loc.piece[0].address.offset, 0xFFFCu);
}

// Where results come back: by a return description when the procedure has
// one, else by the result's type (register pairs in 16-bit code, a
// structure through the pointer the caller passes), and parameters by the
// calling convention.
TEST(NebbinRecords, ResultsAndParametersOfProcedures) {
    Fixture f(false);
    auto procedure = [&](uint16_t result, uint8_t convention) {
        uint16_t args = f.Type(Leaf(cv::kLfArgList, {1, kInt2}));
        Bytes b = Leaf(cv::kLfProcedure, {result});
        b.push_back(convention);
        b.push_back(0);
        Put16(&b, 1);
        Put16(&b, args);
        return f.Type(b);
    };
    uint16_t pair = f.Type(Named(Leaf(cv::kLfStructure, {0, 0, 0, 0, 0, 4}), "pair"));
    struct Case {
        const char *name;
        uint16_t result;
        Bytes description; // a return description behind the procedure, or none
        uint16_t status;
        std::vector<uint8_t> items; // the host items of the pieces, low piece first
    } cases[] = {
        {"long16", 0x0012, {}, 0, {5, 8}},      // DX:AX
        {"far6", 0x0574, {}, 0, {5, 8}},        // DX:EAX
        {"byte", 0x0020, {}, 0, {5}},           // AL
        {"real", 0x0041, {}, 0, {21}},          // ST0
        {"complex", 0x0051, {}, 0, {21, 22}},   // ST1:ST0
        {"none", 0x0003, {}, 0x0013, {}},       // void
        {"quad", 0x0013, {}, kInvalid, {}},     // no register rule for 8 bytes
        {"pair", pair, {}, 0x0012, {}},         // through the hidden pointer
        {"described", 0x0013, {0, 0, 1, 2, 11, 9}, 0, {5, 8}},
        {"described_void", 0x0012, {0, 0, 0}, 0x0012, {}},
        {"described_other", 0x0012, {0, 0, 2}, 0x4013, {}},
    };
    // A record's bytes in the stream: length word, kind, body, padding to 4.
    auto stored = [](size_t body) { return static_cast<uint32_t>((body + 4 + 3) / 4 * 4); };
    uint32_t at = 0x100;
    for (const Case &c : cases) {
        uint16_t type = procedure(c.result, 0);
        Bytes b;
        Put32(&b, 0); // parent
        size_t end_at = b.size();
        Put32(&b, 0); // end, below
        Put32(&b, 0); // next
        Put16(&b, 0x10); // length
        Put16(&b, 0);    // debug start
        Put16(&b, 0x10); // debug end
        Put16(&b, static_cast<uint16_t>(at));
        Put16(&b, kCode);
        Put16(&b, type);
        b.push_back(0);
        b = Named(b, c.name);
        uint32_t here = static_cast<uint32_t>(f.p.modules[0].symbols.bytes().size());
        uint32_t end = here + stored(b.size()) + (c.description.empty() ? 0 : stored(c.description.size()));
        for (int i = 0; i < 4; ++i) b[end_at + static_cast<size_t>(i)] = static_cast<uint8_t>(end >> (8 * i));
        f.Symbol(cv::kSGProc16, b);
        if (!c.description.empty()) f.Symbol(cv::kSReturn, c.description);
        EXPECT_EQ(f.Symbol(cv::kSEnd, {}), end);
        at += 0x10;
    }
    testhost::NbLoaded l(f.Image());
    ASSERT_EQ(l.status, 0);
    for (const Case &c : cases) {
        auto sym = Find(l, c.name);
        dip::LocationList loc;
        ASSERT_EQ(l.reader.SymParmLocation(l.image, sym.data(), nullptr, &loc, 0), c.status) << c.name;
        if (c.status != 0) continue;
        ASSERT_EQ(loc.count, c.items.size()) << c.name;
        for (size_t i = 0; i < c.items.size(); ++i)
            EXPECT_EQ(loc.piece[i].memory, &l.host.registers[c.items[i] - 5]) << c.name << " piece " << i;
        EXPECT_EQ(l.reader.SymParmLocation(l.image, sym.data(), nullptr, &loc, 1), 0x0012) << "on the stack";
        EXPECT_EQ(l.reader.SymParmLocation(l.image, sym.data(), nullptr, &loc, 2), 0x0012) << "no such parameter";
    }
    uint8_t info[21];
    ASSERT_EQ(l.reader.SymInfoOf(l.image, Find(l, "pair").data(), nullptr, info), 0);
    EXPECT_EQ(info[2] & 0x7F, 0x11) << "a near pointer of 2 bytes passes the result's place";
    EXPECT_EQ(info[1] & 0x80, 0x80);
}

// Based pointers: the address their offsets count from.
TEST(NebbinRecords, BasedPointers) {
    Fixture f;
    auto based = [&](uint8_t kind, const Bytes &variant) {
        Bytes b = Leaf(cv::kLfPointer, {static_cast<uint16_t>(kind | 0x100), kInt4});
        b += variant;
        return f.Type(b);
    };
    Bytes segment;
    Put16(&segment, kData);
    Bytes symbol; // a copy of a data record: {length, kind, offset, segment, type, name}
    Put16(&symbol, 12);
    Put16(&symbol, cv::kSLData32);
    Put32(&symbol, 0x2000);
    Put16(&symbol, kData);
    Put16(&symbol, 0x0403); // a near 32-bit pointer
    PutName(&symbol, "b");
    uint16_t on_segment = based(3, segment), on_address = based(6, symbol), on_segment_of = based(7, symbol),
             on_value = based(4, symbol), on_self = based(9, {}), plain = f.Type(Leaf(cv::kLfPointer, {10, kInt4}));
    testhost::NbLoaded l(f.Image());
    ASSERT_EQ(l.status, 0);
    auto space = [&](uint16_t index, dip::Address *a) {
        uint8_t type[nebbin::kTypePartSize] = {};
        bytes::put16(type, index);
        return l.reader.TypePtrAddrSpace(l.image, type, nullptr, a);
    };
    dip::Address a{};
    ASSERT_EQ(space(on_segment, &a), 0);
    EXPECT_EQ(a.segment, kCode); // the data segment's frame
    EXPECT_EQ(a.offset, 0u);
    ASSERT_EQ(space(on_address, &a), 0);
    EXPECT_EQ(a.offset, 0x2000u);
    ASSERT_EQ(space(on_segment_of, &a), 0);
    EXPECT_EQ(a.offset, 0u);
    EXPECT_EQ(space(on_value, &a), 0x4016) << "the pointer's value cannot be read";
    l.host.Poke32(0x2000, 0x00070010); // a 4-byte pointer: offset 0x10, segment 7
    ASSERT_EQ(space(on_value, &a), 0);
    EXPECT_EQ(a.offset, 0x10u);
    EXPECT_EQ(a.segment, 7);
    a = dip::Address{5, 6, 0};
    ASSERT_EQ(space(on_self, &a), 0);
    EXPECT_EQ(a.offset, 5u);
    EXPECT_EQ(space(plain, &a), 1);
    EXPECT_EQ(space(kInt4, &a), 1);
}

// Several dimensions in one record: bounds from constants (lower and upper,
// 2 bytes wide as the index type says) and from variables of the program.
TEST(NebbinRecords, DimensionRecords) {
    Fixture f;
    Bytes lu = Leaf(cv::kLfDimConLU, {2, kInt2});
    for (int16_t bound : {1, 3, -2, 2}) Put16(&lu, static_cast<uint16_t>(bound));
    uint16_t constant = f.Type(Named(Leaf(cv::kLfDimArray, {kInt4, f.Type(lu)}), ""));
    Bytes bound_symbol = Leaf(cv::kLfRefSym); // a copy of a frame-relative record
    Put16(&bound_symbol, 10);
    Put16(&bound_symbol, cv::kSBpRel32);
    Put32(&bound_symbol, static_cast<uint32_t>(-8));
    Put16(&bound_symbol, kInt4);
    PutName(&bound_symbol, "n");
    uint16_t refsym = f.Type(bound_symbol);
    uint16_t variable = f.Type(Named(Leaf(cv::kLfDimArray, {kReal80, f.Type(Leaf(cv::kLfDimVarU, {1, kInt4, refsym}))}), ""));
    uint16_t unknown = f.Type(Named(Leaf(cv::kLfDimArray, {kInt4, f.Type(Leaf(cv::kLfArgList, {0}))}), ""));
    // An array of itself (bad information): refused, not followed for ever.
    uint16_t one = f.Type(Leaf(cv::kLfDimConU, {1, kInt4, 3, 0}));
    uint16_t itself = static_cast<uint16_t>(cv::kFirstTypeIndex + f.p.types.size());
    EXPECT_EQ(f.Type(Named(Leaf(cv::kLfDimArray, {itself, one}), "")), itself);
    testhost::NbLoaded l(f.Image());
    ASSERT_EQ(l.status, 0);
    uint8_t type[nebbin::kTypePartSize] = {}, row[nebbin::kTypePartSize];
    kelmor::ArrayInfo a;
    kelmor::TypeInfo ti;
    bytes::put16(type, constant);
    ASSERT_EQ(l.reader.TypeArrayInfo(l.image, type, &a, nullptr), 0);
    EXPECT_EQ(a.dimensions, 2);
    EXPECT_EQ(a.low, 1);
    EXPECT_EQ(a.count, 3u);
    EXPECT_EQ(a.stride, 20u); // a row of 5 integers
    ASSERT_EQ(l.reader.TypeInfoOf(l.image, type, &ti), 0);
    EXPECT_EQ(ti.size, 60u);
    ASSERT_EQ(l.reader.TypeBase(l.image, type, row), 0);
    ASSERT_EQ(l.reader.TypeArrayInfo(l.image, row, &a, nullptr), 0);
    EXPECT_EQ(a.dimensions, 1);
    EXPECT_EQ(a.low, -2);
    EXPECT_EQ(a.count, 5u);
    EXPECT_EQ(a.stride, 4u);
    ASSERT_EQ(l.reader.TypeBase(l.image, row, row), 0);
    EXPECT_EQ(bytes::get16(row), kInt4);
    // The upper bound lives in the frame: unreadable, then 4 (five elements).
    bytes::put16(type, variable);
    EXPECT_EQ(l.reader.TypeArrayInfo(l.image, type, &a, nullptr), 0x4016);
    l.host.Poke32(l.host.frame.offset - 8, 4);
    ASSERT_EQ(l.reader.TypeArrayInfo(l.image, type, &a, nullptr), 0);
    EXPECT_EQ(a.count, 5u);
    EXPECT_EQ(a.stride, 10u);
    bytes::put16(type, unknown);
    EXPECT_EQ(l.reader.TypeArrayInfo(l.image, type, &a, nullptr), kInvalid);
    bytes::put16(type, itself);
    EXPECT_EQ(l.reader.TypeInfoOf(l.image, type, &ti), kInvalid);
    EXPECT_EQ(l.reader.TypeArrayInfo(l.image, type, &a, nullptr), kInvalid);
}

// The stride of an array record: the element's size, or for an 80-bit real
// the padded size when only that divides the length; a length both divide,
// or none, is refused.
TEST(NebbinRecords, ArrayStrides) {
    Fixture f;
    uint16_t triple = f.Type(Named(Leaf(cv::kLfStructure, {0, 0, 0, 0, 0, 6}), "triple"));
    struct Case {
        uint16_t element;
        uint32_t length;
        uint16_t status;
        uint32_t stride, count;
    } cases[] = {
        {kReal80, 30, 0, 10, 3}, {kReal80, 36, 0, 12, 3}, {kReal80, 60, kInvalid, 0, 0}, {kReal80, 0, 0, 10, 0},
        {kReal80, 7, kInvalid, 0, 0}, {kInt4, 12, 0, 4, 3}, {kInt4, 10, kInvalid, 0, 0}, {triple, 18, 0, 6, 3},
        {0x0003, 0, 0, 0, 0}, {0x0003, 4, kInvalid, 0, 0},
    };
    std::vector<uint16_t> arrays;
    for (const Case &c : cases) {
        Bytes b = Leaf(cv::kLfArray, {c.element, kInt4});
        cvwrite::PutNumeric(&b, c.length);
        arrays.push_back(f.Type(Named(b, "")));
    }
    testhost::NbLoaded l(f.Image());
    ASSERT_EQ(l.status, 0);
    for (size_t i = 0; i < arrays.size(); ++i) {
        const Case &c = cases[i];
        uint8_t type[nebbin::kTypePartSize] = {};
        bytes::put16(type, arrays[i]);
        kelmor::ArrayInfo a;
        ASSERT_EQ(l.reader.TypeArrayInfo(l.image, type, &a, nullptr), c.status) << i;
        if (c.status) continue;
        EXPECT_EQ(a.stride, c.stride) << i;
        EXPECT_EQ(a.count, c.count) << i;
    }
}

// Each record kind the reader reads, its length word cut below the fields
// it needs: the operation that reads it refuses with the reader's status
// (0x4001 for types and symbols, the walk failure 2 for field lists), and
// answers in full when the record is whole.
TEST(NebbinRecords, RecordsCutShortAreRefused) {
    using Check = std::function<uint16_t(testhost::NbLoaded &, uint16_t index)>;
    auto type_of = [](uint16_t index) {
        std::array<uint8_t, nebbin::kTypePartSize> t{};
        bytes::put16(t.data(), index);
        return t;
    };
    Check info = [&](testhost::NbLoaded &l, uint16_t i) {
        kelmor::TypeInfo ti;
        return l.reader.TypeInfoOf(l.image, type_of(i).data(), &ti);
    };
    Check array = [&](testhost::NbLoaded &l, uint16_t i) {
        kelmor::ArrayInfo a;
        return l.reader.TypeArrayInfo(l.image, type_of(i).data(), &a, nullptr);
    };
    Check space = [&](testhost::NbLoaded &l, uint16_t i) {
        dip::Address a{};
        return l.reader.TypePtrAddrSpace(l.image, type_of(i).data(), nullptr, &a);
    };
    Check members = [&](testhost::NbLoaded &l, uint16_t i) {
        uint8_t scratch[nebbin::kSymbolPartSize];
        int r = l.reader.WalkSymList(l.image, 2, type_of(i).data(),
                                     [](void *, uint8_t, const uint8_t *) -> int { return 0; }, scratch, nullptr);
        return static_cast<uint16_t>(r == 2 ? kInvalid : r);
    };
    // A member's answer: the type of method f, the place of virtual method g
    // (read through the object's table in the fake machine).
    auto member = [&](const char *name, bool place) -> Check {
        return [&, name, place](testhost::NbLoaded &l, uint16_t i) -> uint16_t {
            auto type = type_of(i);
            l.host.symbols.clear();
            l.reader.LookupSym(l.image, 2, type.data(), testhost::NbLoaded::Request(name, 2), nullptr);
            if (l.host.symbols.empty()) return 0x0BAD;
            l.host.Poke32(l.host.object.offset, 0x3000);
            l.host.Poke32(0x3000, 0x1234);
            uint8_t t[nebbin::kTypePartSize];
            dip::LocationList loc;
            return place ? l.reader.SymLocation(l.image, l.host.symbols[0].data(), nullptr, &loc)
                         : l.reader.SymType(l.image, l.host.symbols[0].data(), t);
        };
    };
    // A class whose field list holds each subfield kind of a class with a
    // virtual base, overloads and a virtual-function table; `cut` names the
    // record a case cuts (0 the list itself).
    struct Records {
        uint16_t list = 0, shape = 0, overloads = 0;
    };
    auto with_fields = [](Fixture &f, Records *r) {
        uint16_t base = f.Type(Named(Leaf(cv::kLfStructure, {0, 0, 0, 0, 0, 4}), "base"));
        r->shape = f.Type(Leaf(cv::kLfVtShape, {2, 0x55}));
        uint16_t table = f.Type(Leaf(cv::kLfPointer, {10, r->shape}));
        uint16_t method = f.Type(Leaf(cv::kLfProcedure, {kInt4, 0, 0, 0}));
        r->overloads = f.Type(Leaf(cv::kLfMethodList, {3, method, 3, method}));
        Bytes fields = Leaf(cv::kLfFieldList, {cv::kLfVBClass, base, 0x0403, 3, 0, 1});
        fields += Leaf(cv::kLfVFuncTab, {table});
        fields += Named(Leaf(cv::kLfMethod, {2, r->overloads}), "f");
        cvwrite::PadField(&fields);
        fields += Leaf(cv::kLfVFuncOff, {table, 0, 0});
        fields += Named(Leaf(cv::kLfOneMethod, {3 | (4 << 2), method, 0, 0}), "g");
        cvwrite::PadField(&fields);
        r->list = f.Type(fields);
        return f.Type(Named(Leaf(cv::kLfClass, {5, r->list, 0, 0, r->shape, 4}), "c"));
    };
    auto fields_case = [&](uint16_t Records::*cut) {
        return [&, cut](Fixture &f) {
            Records r;
            uint16_t c = with_fields(f, &r);
            return std::pair<uint16_t, uint16_t>{c, r.*cut};
        };
    };
    struct Case {
        const char *what;
        // The index to ask about and the index of the record to cut.
        std::function<std::pair<uint16_t, uint16_t>(Fixture &)> build;
        Check check;
        uint16_t keep; // bytes left behind the length word
    };
    auto one = [](uint16_t i) { return std::pair<uint16_t, uint16_t>{i, i}; };
    auto dims = [](Fixture &f, const Bytes &d) {
        uint16_t bounds = f.Type(d);
        return std::pair<uint16_t, uint16_t>{f.Type(Named(Leaf(cv::kLfDimArray, {kInt4, bounds}), "")), bounds};
    };
    std::vector<Case> cases = {
        {"multi-dimensional array", [&](Fixture &f) {
             auto p = dims(f, Leaf(cv::kLfDimConU, {1, kInt4, 3, 0}));
             return one(p.first);
         }, info, 4},
        {"constant upper bounds", [&](Fixture &f) { return dims(f, Leaf(cv::kLfDimConU, {1, kInt4, 3, 0})); }, info, 6},
        {"constant bounds", [&](Fixture &f) { return dims(f, Leaf(cv::kLfDimConLU, {1, kInt4, 0, 0, 3, 0})); }, info, 8},
        {"variable upper bounds", [&](Fixture &f) {
             Bytes ref = Leaf(cv::kLfRefSym, {12, cv::kSLData32, 0x20, 0, kData, kInt4});
             PutName(&ref, "n");
             return dims(f, Leaf(cv::kLfDimVarU, {1, kInt4, f.Type(ref)}));
         }, info, 6},
        {"variable bounds", [&](Fixture &f) {
             Bytes ref = Leaf(cv::kLfRefSym, {12, cv::kSLData32, 0x20, 0, kData, kInt4});
             PutName(&ref, "n");
             uint16_t refsym = f.Type(ref);
             return dims(f, Leaf(cv::kLfDimVarLU, {1, kInt4, refsym, refsym}));
         }, info, 6},
        {"a bound's symbol copy", [&](Fixture &f) {
             Bytes ref = Leaf(cv::kLfRefSym, {12, cv::kSLData32, 0x20, 0, kData, kInt4});
             PutName(&ref, "n");
             uint16_t refsym = f.Type(ref);
             auto p = dims(f, Leaf(cv::kLfDimVarU, {1, kInt4, refsym}));
             return std::pair<uint16_t, uint16_t>{p.first, refsym};
         }, info, 4},
        {"array", [&](Fixture &f) { return one(f.Type(Named(Leaf(cv::kLfArray, {kInt4, kInt4, 8}), ""))); }, array, 6},
        {"a numeric length", [&](Fixture &f) {
             return one(f.Type(Named(Leaf(cv::kLfArray, {kInt4, kInt4, cv::kLfQuadword, 8, 0, 0, 0}), "")));
         }, array, 14},
        {"procedure", [&](Fixture &f) { return one(f.Type(Leaf(cv::kLfProcedure, {kInt4, 0, 0, 0}))); }, info, 4},
        {"based pointer", [&](Fixture &f) { return one(f.Type(Leaf(cv::kLfPointer, {3 | 0x100, kInt4, kData}))); }, space, 6},
        {"virtual base", fields_case(&Records::list), members, 10},
        {"method", fields_case(&Records::list), members, 20},
        {"a virtual-function table's offset", fields_case(&Records::list), members, 32},
        {"method list", fields_case(&Records::overloads), member("f", false), 4},
        {"virtual-function table shape", fields_case(&Records::shape), member("g", true), 2},
    };
    for (const Case &c : cases) {
        Fixture f;
        auto [query, target] = c.build(f);
        std::vector<uint8_t> image = f.Image();
        {
            testhost::NbLoaded whole(image);
            ASSERT_EQ(whole.status, 0) << c.what;
            whole.host.Poke32(0x20, 3); // the bounds kept in a variable
            EXPECT_EQ(c.check(whole, query), 0) << c.what << " whole";
        }
        Cut(image, TypeRecord(image, target), c.keep);
        testhost::NbLoaded cut(image);
        ASSERT_EQ(cut.status, 0) << c.what;
        cut.host.Poke32(0x20, 3);
        EXPECT_EQ(c.check(cut, query), kInvalid) << c.what << " cut";
    }
}

// Symbol records cut short: their location is refused, and so is a return
// description behind a procedure.
TEST(NebbinRecords, SymbolsCutShortAreRefused) {
    struct Case {
        const char *what;
        uint16_t kind;
        Bytes body;
        uint16_t keep;
    } cases[] = {
        {"many registers", cv::kSManyReg, Named({0x13, 0, 2, 19, 17}, "w"), 6},
        {"16-bit register-relative", cv::kSRegRel16, Named({0xFC, 0xFF, 15, 0, 0x11, 0}, "r"), 8},
        {"32-bit register-relative", cv::kSRegRel32, Named({0xFC, 0xFF, 0xFF, 0xFF, 17, 0, 0x74, 0}, "r"), 8},
        {"frame-relative", cv::kSBpRel32, Named({0xFC, 0xFF, 0xFF, 0xFF, 0x74, 0}, "b"), 6},
        {"data", cv::kSLData32, Named({0x20, 0, 0, 0, kData, 0, 0x74, 0}, "d"), 6},
    };
    for (const Case &c : cases) {
        Fixture f;
        uint32_t at = f.Symbol(c.kind, c.body);
        std::vector<uint8_t> image = f.Image();
        uint32_t record = Subsection(image, cv::kSstAlignSym, 1) + at;
        uint8_t sym[nebbin::kSymbolPartSize] = {};
        bytes::put32(sym, record);
        bytes::put16(sym + 6, 1);
        for (bool cut : {false, true}) {
            std::vector<uint8_t> bytes = image;
            if (cut) Cut(bytes, record, c.keep);
            testhost::NbLoaded l(bytes);
            ASSERT_EQ(l.status, 0) << c.what;
            l.host.Poke32(0x20, 1);
            dip::LocationList loc;
            uint16_t st = l.reader.SymLocation(l.image, sym, nullptr, &loc);
            if (cut) EXPECT_EQ(st, kInvalid) << c.what;
            else EXPECT_EQ(st, 0) << c.what;
        }
    }
}

} // namespace
