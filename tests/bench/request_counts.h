// The trap requests the debugger sends, counted by code, for benchmarks
// that print what a step costs in requests (over a remote link each is a
// round trip). Counting wraps the trap link's request entry.
#pragma once

#include <cstdio>

#include "dig/trap/trap_records.h"
#include "dravik/h/trap_link.h"

namespace bench {

class RequestCounts {
public:
    void Start() {
        for (unsigned &n : counts_) n = 0;
        real_ = TrapLink().entries.request;
        TrapLink().entries.request = Counting;
        active_ = this;
    }
    void Stop() {
        TrapLink().entries.request = real_;
        active_ = nullptr;
    }
    // "<what>: 3.60 ( TrapReqReadMem 1.59 ... )", per step.
    void Print(std::FILE *out, const char *what, int steps) const {
        unsigned total = 0;
        for (unsigned n : counts_) total += n;
        std::fprintf(out, "%s: %.2f (", what, double(total) / steps);
        for (unsigned c = 0; c <= trap::kTrapRequestCount; ++c)
            if (counts_[c]) {
                const char *name = trap::TrapRequestName(static_cast<uint8_t>(c));
                std::fprintf(out, " %s %.2f", name ? name : "other", double(counts_[c]) / steps);
            }
        std::fprintf(out, " )\n");
    }

private:
    static uint16_t Counting(uint16_t in_count, const TrapMessagePiece *in, uint16_t out_count,
                             const TrapMessagePiece *out) {
        uint8_t code = in_count > 0 && in[0].length > 0 ? static_cast<const uint8_t *>(in[0].data)[0] : 0xFF;
        ++active_->counts_[code < trap::kTrapRequestCount ? code : trap::kTrapRequestCount];
        return active_->real_(in_count, in, out_count, out);
    }
    static inline RequestCounts *active_ = nullptr;
    TrapRequestEntryFn real_ = nullptr;
    unsigned counts_[trap::kTrapRequestCount + 1] = {};
};

}  // namespace bench
