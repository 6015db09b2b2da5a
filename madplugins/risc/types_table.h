// The machine-type rows that the three RISC type tables share: sixteen
// rows of integers, the flat pointer and the IEEE reals in one byte order.
#pragma once

#include <array>
#include <cstddef>

#include "madplugins/risc/machine.h"

namespace risc {

// Names of the unsigned hexadecimal rows of 8, 16, 32 and 64 bits.
struct HexNames {
    MadHostTextId byte, half, word, doubleword;
};

// Fills rows[0..15]: unsigned hexadecimal, signed and unsigned decimal
// integers of 8, 16, 32, 64 bits, the 0:32 pointer, the IEEE single and
// double, and an unnamed 64-bit real shown as its bits.
void IntegerAndRealRows(TypeRow *rows, const HexNames &names, bool bigEndian);

// A machine's `N` type rows, filled by `Fill` once, on first use.
template <size_t N, void (*Fill)(TypeRow *rows)>
const TypeRow *RowsOnce() {
    static const std::array<TypeRow, N> rows = [] {
        std::array<TypeRow, N> r{};
        Fill(r.data());
        return r;
    }();
    return rows.data();
}

}  // namespace risc
