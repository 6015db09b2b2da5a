// A host for the reader's tests: files through POSIX, a fixed load offset,
// a small fake machine (frame, registers, memory) and recorders for new
// symbols and reported statuses.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "dig/bytes.h"
#include "dipplugins/kelmor/kelmor.h"
#include "tools/dbginfo/dbgwriter.h"
#include "tests/support/shell.h"

namespace testhost {

using kelmor::Address;
using kelmor::LocationList;

// Serves a debug-information reader in place of a debugger, and turns the output of other tools
// into values that tests compare with. Host holds the open files, fake memory and registers;
// table() returns callbacks that reach it through ctx, so a Host must stay at its address while a
// reader uses the table. LoadedImage writes bytes to a temporary file, loads it through a Host in
// its constructor and undoes both in its destructor. The free functions run readelf, nm, addr2line
// and gdb through the shell and parse their text, which keeps the expected values independent of
// the reader.
struct Host {
    // The index is the file handle the reader sees. A closed slot becomes -1 and is not used
    // again, so a stale handle cannot reach a newer file.
    std::vector<int> fds;
    int64_t map_offset = 0;
    std::vector<std::array<uint8_t, 24>> symbols; // room for the larger symbol part of either reader
    std::vector<uint16_t> statuses;
    std::map<uint32_t, uint8_t> memory; // fake program memory by offset
    Address frame{0x1000, 2, 0};
    Address object{0x2000, 2, 0};
    Address execution{0, 2, 0};
    uint32_t registers[32] = {};
    int compares = 0;

    // The lambdas capture nothing; each one gets this object back by casting its first argument,
    // which is the ctx set here.
    kelmor::Host table() {
        kelmor::Host h;
        h.ctx = this;
        // Method 0 counts from the start, 1 from the current position, and other values from the
        // end. A closed slot holds -1, so lseek fails and the result is -1, as for an unknown
        // handle.
        h.seek = [](void *c, uint16_t f, int64_t off, int method) -> int64_t {
            auto *self = static_cast<Host *>(c);
            if (f >= self->fds.size()) return -1;
            off_t r = lseek(self->fds[f], off, method == 0 ? SEEK_SET : method == 1 ? SEEK_CUR : SEEK_END);
            return r < 0 ? -1 : r;
        };
        h.read = [](void *c, uint16_t f, void *buf, uint32_t n) -> uint32_t {
            auto *self = static_cast<Host *>(c);
            if (f >= self->fds.size()) return 0;
            uint32_t got = 0;
            // A single read may deliver less than asked, so it repeats until n bytes are there.
            // End of file or an error ends the loop, and the caller sees that as a short count.
            while (got < n) {
                ssize_t r = ::read(self->fds[f], static_cast<char *>(buf) + got, n - got);
                if (r <= 0) break;
                got += static_cast<uint32_t>(r);
            }
            return got;
        };
        h.close = [](void *c, uint16_t f) {
            auto *self = static_cast<Host *>(c);
            if (f < self->fds.size() && self->fds[f] >= 0) {
                ::close(self->fds[f]);
                // Marks the slot closed, so that a second close does nothing and the destructor of
                // LoadedImage skips it.
                self->fds[f] = -1;
            }
        };
        h.status = [](void *c, uint16_t st) { static_cast<Host *>(c)->statuses.push_back(st); };
        // Adds modulo 2^32, so a negative offset works too: with -0x1000, offset 0x5000 becomes
        // 0x4000. The segment stays as it is.
        h.map_addr = [](void *c, Address *a, void *) { a->offset += static_cast<uint32_t>(static_cast<Host *>(c)->map_offset); };
        // Returns 0 for equal segments and 1 otherwise, ignoring offsets; the counter lets a test
        // see how often the reader asks.
        h.compare_addr_space = [](void *c, Address a, Address b) -> int {
            ++static_cast<Host *>(c)->compares;
            return a.segment == b.segment ? 0 : 1;
        };
        // Items 5 to 36 are the 32 registers, so item 7 is registers[2]. Items 0, 2, 3 and 4 are
        // program addresses; others, item 1 among them, return 0x4013 and leave the output
        // untouched.
        h.item_location = [](void *c, const void *, uint16_t item, LocationList *out) -> uint16_t {
            auto *self = static_cast<Host *>(c);
            Address a{};
            if (item == 0) a = self->frame;
            else if (item == 2) a = self->execution;
            else if (item == 3) a = self->object;
            else if (item == 4) a = Address{0, 2, 0};
            else if (item >= 5 && item < 37) {
                // registers live in debugger memory
                dip::LocationMake(out, true, Address{}, &self->registers[item - 5]);
                out->flags = 2;
                return 0;
            } else return 0x4013;
            dip::LocationMake(out, false, a);
            return 0;
        };
        // Copies n bytes into debugger memory, using only the first piece of each list. The source
        // may be debugger memory, such as a register, or the fake program memory.
        h.assign_location = [](void *c, LocationList *dst, const LocationList *src, uint32_t n) -> uint16_t {
            auto *self = static_cast<Host *>(c);
            uint8_t *to = static_cast<uint8_t *>(const_cast<void *>(dst->piece[0].memory));
            const auto &p = src->piece[0];
            for (uint32_t i = 0; i < n; ++i) {
                if (dip::InDebugger(p)) {
                    to[i] = static_cast<const uint8_t *>(p.memory)[i];
                } else {
                    // Looks up each byte by itself, so an address no test has filled is an error
                    // and does not read as zero. Bytes before the gap have already been copied by
                    // then.
                    auto it = self->memory.find(p.address.offset + i);
                    if (it == self->memory.end()) return 0x4016;
                    to[i] = it->second;
                }
            }
            return 0;
        };
        // Hands out a zeroed slot inside the symbols vector, which a test then counts or reads.
        // Adding another symbol may move the earlier slots.
        h.new_sym = [](void *c, void *) -> uint8_t * {
            auto *self = static_cast<Host *>(c);
            self->symbols.emplace_back();
            self->symbols.back().fill(0);
            return self->symbols.back().data();
        };
        return h;
    }

    // A failed open still takes a slot, holding -1, but returns 0xFFFF. That lies beyond the few
    // slots in use, so seek answers -1 and read answers 0.
    uint16_t Open(const std::string &path) {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        fds.push_back(fd);
        return fd < 0 ? 0xFFFF : static_cast<uint16_t>(fds.size() - 1);
    }
    // Stores the low byte first: 0x11223344 at 0x1000 puts 0x44 at 0x1000 and 0x11 at 0x1003.
    void Poke32(uint32_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) memory[at + static_cast<uint32_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    }
};

// The build tree the tests run in ($KELMOR).
inline std::string BuildDir() {
    const char *k = std::getenv("KELMOR");
    return k ? k : ".";
}


// The segment number the converter gives a program's addresses: the
// 1-based number, among its loadable segments, of the first executable one.
inline uint16_t CodeSegmentNumber(const std::string &program) {
    // Counts LOAD lines and stops at the first whose flags contain E. With segments R, R E, R and
    // RW in that order the answer is 2.
    std::string out = ShellOutput("readelf -lW " + program + " | awk '$1 == \"LOAD\" { n++; if ($0 ~ / R?W?E /) { print n; exit } }'");
    int n = std::atoi(out.c_str());
    // No match, or a failed command, leaves n at 0 and gives segment 1.
    return static_cast<uint16_t>(n > 0 ? n : 1);
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
inline std::vector<uint8_t> ReadFile(const std::string &path) {
    std::vector<uint8_t> out;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    return out;
}

// Writes bytes to a fresh temporary file; returns its path.
inline std::string TempFile(const std::vector<uint8_t> &bytes) {
    // mkstemp writes the final name over the X characters, so this must be a writable array. The
    // caller has to delete the file.
    char name[] = "/tmp/kelmor-test-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) std::abort();
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (w <= 0) break;
        done += static_cast<size_t>(w);
    }
    ::close(fd);
    return name;
}

// A description turned into the bytes of a file, with `prefix` before it.
inline std::vector<uint8_t> Build(const std::string &description, std::string *error = nullptr,
                                  std::vector<uint8_t> prefix = std::vector<uint8_t>(64, 0x90)) {
    dbginfo::Debug d;
    std::string e;
    std::vector<uint8_t> out = prefix;
    // Write runs only after the description parsed. Either failure puts its text in *error, when
    // given, and returns an empty vector without the prefix.
    if (!dbginfo::ParseDescription(description, &d, &e) || !dbginfo::Write(d, &out, &e)) {
        if (error) *error = e;
        return {};
    }
    return out;
}

// One loaded image over a test host, for either reader.
template <class Reader, size_t kImagePart>
struct LoadedImage {
    // Members are initialized in the order declared here: the table needs the host, and the reader
    // needs the table. Reordering them would build the reader from an unset table.
    Host host;
    kelmor::Host table;
    Reader reader;
    uint8_t image[kImagePart] = {};
    // Starts nonzero, and only 0 counts as loaded; the destructor unloads nothing otherwise.
    uint16_t status = 1;
    std::string path;

    explicit LoadedImage(const std::vector<uint8_t> &bytes, bool map = true)
        : table(host.table()), reader(table), path(TempFile(bytes)) {
        status = reader.LoadInfo(host.Open(path), image);
        // The host's map_offset is still 0 during this call. A test that wants another offset
        // passes map as false, sets it and calls MapInfo itself.
        if (status == 0 && map) reader.MapInfo(image, nullptr);
    }
    ~LoadedImage() {
        // Unloading comes first, while the host's files are still open; then the descriptors the
        // reader left open are closed.
        if (status == 0) reader.UnloadInfo(image);
        for (int fd : host.fds)
            if (fd >= 0) ::close(fd);
        ::unlink(path.c_str());
    }
    std::string ModName(uint16_t m) {
        char buf[256];
        reader.ModName(image, m, buf, sizeof buf);
        return buf;
    }
    std::string SymName(const uint8_t *sym, uint8_t kind = 1) {
        char buf[256];
        reader.SymName(image, sym, nullptr, kind, buf, sizeof buf);
        return buf;
    }
    std::string CueFile(const uint8_t *cue) {
        char buf[512];
        reader.CueFile(image, cue, buf, sizeof buf);
        return buf;
    }
    static kelmor::LookupRequest Request(const char *name, uint16_t flags = 0) {
        kelmor::LookupRequest r;
        r.name = name;
        r.name_length = static_cast<uint16_t>(std::strlen(name));
        r.flags = flags;
        return r;
    }
};

using Loaded = LoadedImage<kelmor::Reader, kelmor::kImagePartSize>;

// Keeps empty lines inside the text but adds none after a final newline: "a\n\nb\n" gives "a", ""
// and "b".
inline std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// What a debugger run printed after its first stop at a break point: the
// lines of printed values and of errors, in order.
inline std::vector<std::string> PrintedAfterStop(const std::string &text) {
    std::vector<std::string> out;
    bool stopped = false;
    for (const std::string &line : Lines(text)) {
        // The stop line itself is not collected, and without one the result stays empty.
        if (line.find("Break on execute") != std::string::npos) stopped = true;
        else if (stopped && (line.rfind("LOG: ", 0) == 0 || line.rfind("ERROR: ", 0) == 0)) out.push_back(line);
    }
    return out;
}

struct NmSymbol {
    uint32_t addr, size;
    char type;
    std::string name;
};

// The generated program's own functions as nm lists them (the C library's
// start-up code has no DWARF).
inline std::vector<NmSymbol> NmFunctions(const std::string &program) {
    std::vector<NmSymbol> out;
    for (const std::string &line : Lines(ShellOutput("nm -S --defined-only " + program))) {
        char name[512];
        unsigned addr, size;
        char type;
        // Lines that do not yield all four fields, address, size, type and name, are skipped.
        if (std::sscanf(line.c_str(), "%x %x %c %511s", &addr, &size, &type, name) != 4) continue;
        std::string n = name;
        // Accepts main, names starting with entry_, and names starting with f that contain an
        // underscore: f3_2 passes, inner does not.
        bool own = n == "main" || n.rfind("entry_", 0) == 0 || (n[0] == 'f' && n.find('_') != std::string::npos);
        if ((type == 'T' || type == 't') && size > 0 && own) out.push_back({addr, size, type, name});
    }
    return out;
}

// What addr2line -f says of each address: the function and "file:line",
// without the discriminator it adds to some lines.
struct Addr2LineAnswer {
    std::string func, where;
};

inline std::vector<Addr2LineAnswer> Addr2Line(const std::string &program, const std::vector<uint32_t> &addrs) {
    std::string list = TempFile({});
    {
        // The enclosing block closes the stream, so the addresses are on disk before addr2line
        // reads them.
        std::ofstream o(list);
        for (uint32_t a : addrs) o << std::hex << "0x" << a << "\n";
    }
    std::istringstream ref(ShellOutput("addr2line -f -e " + program + " < " + list));
    std::remove(list.c_str());
    // addr2line answers with two lines for each address, in input order. If its output ends early,
    // the remaining answers stay empty.
    std::vector<Addr2LineAnswer> out(addrs.size());
    for (Addr2LineAnswer &answer : out) {
        std::getline(ref, answer.func);
        std::getline(ref, answer.where);
        size_t disc = answer.where.find(" (discriminator");
        if (disc != std::string::npos) answer.where.resize(disc);
    }
    return out;
}

struct GdbMember {
    std::string name;
    unsigned offset, bit, size;
};

// The members of a type where gdb's ptype/o puts them.
inline std::vector<GdbMember> GdbMembers(const std::string &program, const std::string &type,
                                         std::string *layout = nullptr) {
    std::string text = ShellOutput("gdb -nx -batch -ex 'ptype/o " + type + "' " + program + " 2>&1");
    if (layout) *layout = text;
    std::vector<GdbMember> members;
    for (const std::string &line : Lines(text)) {
        unsigned offset, bit = 0, size;
        char name[64];
        if (std::sscanf(line.c_str(), "/* %u: %u | %u */ %*s %*s %63[a-z]", &offset, &bit, &size, name) == 4 ||
            (bit = 0, std::sscanf(line.c_str(), "/* %u | %u */ %*s %63[a-z]", &offset, &size, name) == 3))
            members.push_back({name, offset, bit, size});
    }
    return members;
}

} // namespace testhost
