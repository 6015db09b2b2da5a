#include "dipplugins/common/location.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using dip::Address;
using dip::LocationList;

// A machine with a frame at 2:0x1000, registers in debugger memory and a
// little program memory.
struct Machine {
    uint32_t regs[32] = {};
    std::vector<uint8_t> memory = std::vector<uint8_t>(0x100, 0);
    std::vector<uint16_t> statuses;

    dip::LocationHost host() {
        dip::LocationHost h;
        h.ctx = this;
        h.item_location = [](void *c, const void *, uint16_t item, LocationList *out) -> uint16_t {
            auto *m = static_cast<Machine *>(c);
            if (item == 0) dip::LocationMake(out, false, Address{0x1000, 2, 0});
            else if (item == 4) dip::LocationMake(out, false, Address{0, 2, 0});
            else if (item >= 5 && item < 37) dip::LocationMake(out, true, Address{}, &m->regs[item - 5]);
            else return 0x4015;
            return 0;
        };
        h.assign_location = [](void *c, LocationList *dst, const LocationList *src, uint32_t n) -> uint16_t {
            auto *m = static_cast<Machine *>(c);
            uint32_t at = src->piece[0].address.offset;
            if (at + n > m->memory.size()) return 0x4016;
            std::memcpy(const_cast<void *>(dst->piece[0].memory), m->memory.data() + at, n);
            return 0;
        };
        h.status = [](void *c, uint16_t st) { static_cast<Machine *>(c)->statuses.push_back(st); };
        return h;
    }
    uint16_t Eval(std::vector<uint8_t> e, LocationList *out, const LocationList *pushed = nullptr) {
        dip::LocationHost h = host();
        return dip::EvalLocationExpr(h, nullptr, e.data(), e.size(), pushed, out);
    }
};

TEST(LocationExpr, Operations) {
    Machine m;
    LocationList out;
    ASSERT_EQ(m.Eval({0x10, 0xFC}, &out), 0);
    EXPECT_EQ(out.piece[0].address.offset, 0x1000u - 4);
    ASSERT_EQ(m.Eval({0x83, 0x22, 0x07}, &out), 0);
    EXPECT_EQ(out.piece[0].address.offset, 7u);
    EXPECT_EQ(dip::ExprLength(std::vector<uint8_t>{0x83, 0x22, 0x07}.data(), 3), 3u);
    ASSERT_EQ(m.Eval({0x86, 0x22, 0x05, 0x22, 0x03, 0x69}, &out), 0);
    EXPECT_EQ(out.piece[0].address.offset, 8u);
    EXPECT_EQ(out.piece[0].address.segment, 2);
    ASSERT_EQ(m.Eval({0x85, 0x10, 0x08, 0x6A, 0x67}, &out), 0);
    EXPECT_EQ(out.piece[0].address.offset, 0x1008u);
    // location + value moves the location
    ASSERT_EQ(m.Eval({0x86, 0x10, 0x00, 0x22, 0x04, 0x69}, &out), 0);
    EXPECT_EQ(out.piece[0].address.offset, 0x1004u);
    // reading through a value: the word at 0x10
    m.memory[0x10] = 0x34;
    m.memory[0x11] = 0x12;
    ASSERT_EQ(m.Eval({0x84, 0x22, 0x10, 0x60}, &out), 0);
    EXPECT_EQ(out.piece[0].address.offset, 0x1234u);
    // EBX (28 + 1) is register item 6 in debugger memory, 32 bits
    ASSERT_EQ(m.Eval({0x30, 29}, &out), 0);
    EXPECT_EQ(out.count, 1);
    EXPECT_TRUE(dip::InDebugger(out.piece[0]));
    EXPECT_EQ(out.piece[0].memory, &m.regs[1]);
    EXPECT_EQ(out.piece[0].bit_length, 32);
    // AH: item 5 at bit offset 8
    ASSERT_EQ(m.Eval({0x41}, &out), 0);
    EXPECT_EQ(dip::BitOffset(out.piece[0]), 8);
    EXPECT_EQ(out.piece[0].bit_length, 8);
    // segment value and offset value make an address
    ASSERT_EQ(m.Eval({0x86, 0x22, 0x05, 0x22, 0x40, 0x66}, &out), 0);
    EXPECT_EQ(out.piece[0].address.segment, 5);
    EXPECT_EQ(out.piece[0].address.offset, 0x40u);
    // a caller's pushed location is the starting value
    LocationList obj;
    dip::LocationMake(&obj, false, Address{0x2000, 2, 0});
    ASSERT_EQ(m.Eval({0x84, 0x22, 0x08, 0x69}, &out, &obj), 0);
    EXPECT_EQ(out.piece[0].address.offset, 0x2008u);
}

TEST(LocationExpr, HostileExpressionsGetAStatus) {
    Machine m;
    LocationList out;
    struct Case {
        std::vector<uint8_t> expr;
        uint16_t status;
    } cases[] = {
        {{0x67}, 0x4013},                      // pop on an empty stack
        {{0x82, 0x67}, 0x4013},
        {{0x81}, 0x4013},                      // nothing pushed
        {{0x69}, 0x4013},                      // add needs two
        {{0x30, 38}, 0x4010},                  // register beyond the table
        {{0x84, 0x22, 0x01, 0x68, 0x05}, 0x4010}, // the operand lies past the length
        {{0x85, 0x22, 0x01, 0x68, 0x05}, 0x4010}, // exchange beyond the stack
        {{0x12, 0x01}, 0x4010},                // operand past the end
        {{0x90, 0x22}, 0x4010},                // length beyond the bytes
        {{0x85, 0x23, 0xF0, 0x0F, 0x61}, 0x4016},    // memory the host cannot read
    };
    for (const Case &c : cases) EXPECT_EQ(m.Eval(c.expr, &out), c.status) << int(c.expr[0]);
    // more pushes than the stack holds
    std::vector<uint8_t> deep = {0xA3};
    for (int i = 0; i < 17; ++i) deep.insert(deep.end(), {0x22, 0x01});
    EXPECT_EQ(m.Eval(deep, &out), 0x4010);
    // more register pieces than a list holds
    std::vector<uint8_t> regs = {0x3F};
    for (int i = 0; i < 16; ++i) regs.push_back(28);
    std::vector<uint8_t> two = {0x92};
    two.insert(two.end(), regs.begin(), regs.end());
    EXPECT_EQ(m.Eval(two, &out), 0);
    EXPECT_EQ(out.count, 16);
}

TEST(LocationList, AddBitsAndTruncate) {
    LocationList l;
    dip::LocationMake(&l, false, Address{0x100, 1, 0});
    dip::LocationAddBits(&l, 8 * 3 + 5);
    EXPECT_EQ(l.piece[0].address.offset, 0x103u);
    EXPECT_EQ(dip::BitOffset(l.piece[0]), 5);
    dip::LocationMake(&l, false, Address{0x100, 1, 0});
    dip::LocationAddBits(&l, -20);
    EXPECT_EQ(l.piece[0].address.offset, 0x100u - 3);
    EXPECT_EQ(dip::BitOffset(l.piece[0]), 4);
    // two bounded pieces: moving past the first drops it
    l.count = 2;
    l.piece[0] = dip::LocationPiece{};
    l.piece[0].bit_length = 16;
    l.piece[1] = dip::LocationPiece{};
    l.piece[1].address.offset = 0x500;
    l.piece[1].bit_length = 16;
    dip::LocationAddBits(&l, 20);
    EXPECT_EQ(l.count, 1);
    EXPECT_EQ(l.piece[0].address.offset, 0x500u);
    EXPECT_EQ(dip::BitOffset(l.piece[0]), 4);
    EXPECT_EQ(l.piece[0].bit_length, 12);
    LocationList t = l;
    dip::LocationTruncate(&t, 0);
    EXPECT_EQ(t.piece[0].bit_length, 12);
    dip::LocationTruncate(&t, 5);
    EXPECT_EQ(t.piece[0].bit_length, 5);
}

TEST(LocationExpr, Properties) {
    auto props = [](std::vector<uint8_t> e) { return dip::ExprProperties(e.data(), e.size()); };
    EXPECT_EQ(props({0x10, 0x04}) & 1, 1);      // needs the machine
    EXPECT_EQ(props({0x21, 0, 0, 0, 0, 1, 0}), 0); // a static address
    EXPECT_EQ(props({0x84, 0x22, 0x04, 0x69}) & 2, 2); // adds to a pushed object
    EXPECT_EQ(props({0x81}) & 4, 4);            // leaves the pushed value
}

} // namespace
