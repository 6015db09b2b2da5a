// One row per trap request code: the golden bytes of a request, the golden
// bytes of its reply, and the reply's fields as text. The record tests run
// every row through the records (the request parsed and written back, the
// reply decoded); the debugger's tests run the same rows through its client
// routines against the scripted trap. Both sides describe a reply with the
// Describe functions below, so a field read at the wrong place on either
// side shows as a differing text.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "dig/trap/trap_records.h"
#include "dig/trap/trap_services.h"

namespace trap_wire {

using trap::TrapRequestCode;

inline std::string Hex(const uint8_t *p, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        if (i) s += ' ';
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}
inline std::string Hex(const std::vector<uint8_t> &v) { return Hex(v.data(), v.size()); }

inline std::vector<uint8_t> Unhex(const std::string &s) {
    std::vector<uint8_t> v;
    for (size_t i = 0; i + 1 < s.size(); i += 3) v.push_back(static_cast<uint8_t>(std::stoul(s.substr(i, 2), nullptr, 16)));
    return v;
}

// --- the text of a reply's fields -----------------------------------------

inline std::string Num(const char *name, unsigned long value) {
    char b[48];
    std::snprintf(b, sizeof b, "%s=0x%lx", name, value);
    return b;
}
inline std::string Addr(const char *name, const TargetAddress &a) {
    char b[48];
    std::snprintf(b, sizeof b, "%s=%x:%08x", name, unsigned(a.segment), unsigned(a.offset));
    return b;
}
inline std::string Text(const char *name, std::string_view t) { return std::string(name) + "='" + std::string(t) + "'"; }
inline std::string Join(std::initializer_list<std::string> parts) {
    std::string s;
    for (const std::string &p : parts) s += (s.empty() ? "" : " ") + p;
    return s;
}

inline std::string Describe(const trap::ConnectReply &a) {
    return Join({Num("max", a.maxMessage), Text("error", a.error.text)});
}
inline std::string Describe(const trap::FindServiceReply &a) { return Join({Num("error", a.error), Num("id", a.serviceId)}); }
inline std::string Describe(const trap::ErrorWordReply &a) { return Join({Num("error", a.error), Num("value", a.value)}); }
inline std::string Describe(const trap::SystemConfig &a) {
    return Join({Num("cpu", a.cpu), Num("fpu", a.fpu), Num("osMajor", a.osMajor), Num("osMinor", a.osMinor),
                 Num("os", a.os), Num("hugeShift", a.hugeShift), Num("arch", a.arch)});
}
inline std::string Describe(const trap::MapAddrReply &a) {
    return Join({Addr("address", a.address), Num("low", a.low), Num("high", a.high)});
}
template <class T>
std::string Describe(const trap::ValueRecord<T> &a) { return Num("value", a.value); }
inline std::string Describe(const trap::CountReply &a) { return Num("count", a.count); }
inline std::string Describe(const trap::ErrorReply &a) { return Num("error", a.error); }
inline std::string Describe(const trap::GoReply &a) {
    return Join({Addr("stack", a.stack), Addr("program", a.program), Num("conditions", a.conditions)});
}
inline std::string Describe(const trap::LoadProgramReply &a) {
    return Join({Num("error", a.error), Num("task", a.taskId), Num("module", a.module), Num("flags", a.flags)});
}
inline std::string Describe(const trap::SetWatchReply &a) { return Join({Num("error", a.error), Num("multiplier", a.multiplier)}); }
inline std::string Describe(const trap::NextAliasReply &a) { return Join({Num("segment", a.segment), Num("alias", a.alias)}); }
inline std::string Describe(const trap::LibraryNameReply &a) { return Join({Num("next", a.next), Text("name", a.name.text)}); }
inline std::string Describe(const trap::MessageTextReply &a) { return Join({Num("flags", a.flags), Text("text", a.text.text)}); }
inline std::string Describe(const trap::SplitCommandReply &a) {
    return Join({Num("nameEnd", a.nameEnd), Num("parametersStart", a.parametersStart)});
}
inline std::string Describe(const trap::MachineDataReplyHead &a) { return Join({Num("low", a.low), Num("high", a.high)}); }
// A reply of bare bytes (memory, port, register block), or of one text.
inline std::string DescribeBytes(const uint8_t *p, size_t n) { return "bytes=" + Hex(p, n); }
inline std::string DescribeText(std::string_view t) { return Text("text", t); }

// --- through the records --------------------------------------------------

// Parses a request with its record and writes it back; the bytes written, or
// a note of the failure.
template <class Request>
std::string RoundTrip(const std::vector<uint8_t> &bytes, Request record) {
    bytes::ByteReader r(bytes.data(), bytes.size());
    record.read(r);
    if (!r.ok() || r.left() != 0) return "unparsed";
    uint8_t out[256];
    bytes::ByteWriter w(out, sizeof out);
    record.write(w);
    return w.ok() ? Hex(out, w.pos()) : "unwritten";
}

// Decodes a reply with its record; its fields, or a note of the failure.
template <class Reply>
std::string Decoded(const std::vector<uint8_t> &bytes) {
    Reply a;
    if (!trap::readRecord(bytes.data(), bytes.size(), a)) return "short";
    return Describe(a);
}

// A CallService request: the head, then the sub-request's fields.
template <class Fields>
struct ServiceRequest {
    trap::ServiceHead head;
    Fields fields;
    void read(bytes::ByteReader &r) { head.read(r), fields.read(r); }
    void write(bytes::ByteWriter &w) const { head.write(w), fields.write(w); }
};

struct Row {
    TrapRequestCode code;
    const char *request;  // golden bytes, hex
    const char *reply;    // golden bytes, hex ("" for a request without a reply)
    const char *fields;   // the reply's fields ("" without a reply)
    std::string (*roundTrip)(const std::vector<uint8_t> &request);
    std::string (*decode)(const std::vector<uint8_t> &reply);  // null without a reply
};

template <TrapRequestCode C>
std::string CodeOnly(const std::vector<uint8_t> &b) { return RoundTrip(b, trap::CodeOnlyRequest{C}); }
template <TrapRequestCode C>
std::string WithAddress(const std::vector<uint8_t> &b) { return RoundTrip(b, trap::AddressRequest{C, {}}); }
template <TrapRequestCode C>
std::string WithMemory(const std::vector<uint8_t> &b) { return RoundTrip(b, trap::MemoryRequest{C, {}, 0}); }
template <TrapRequestCode C>
std::string WithBlock(const std::vector<uint8_t> &b) { return RoundTrip(b, trap::BlockRequest{C, {}}); }
template <TrapRequestCode C>
std::string WithWord(const std::vector<uint8_t> &b) { return RoundTrip(b, trap::WordRequest{C, 0}); }
template <TrapRequestCode C>
std::string WithShort(const std::vector<uint8_t> &b) { return RoundTrip(b, trap::ShortRequest{C, 0}); }
template <TrapRequestCode C>
std::string WithWatch(const std::vector<uint8_t> &b) { return RoundTrip(b, trap::WatchRequest{C, {}, 0}); }
template <TrapRequestCode C>
std::string WithName(const std::vector<uint8_t> &b) { return RoundTrip(b, trap::NameRequest{C, {}}); }
template <class Request>
std::string Plain(const std::vector<uint8_t> &b) { return RoundTrip(b, Request{}); }

inline std::string Bytes(const std::vector<uint8_t> &b) { return DescribeBytes(b.data(), b.size()); }
inline std::string TextOnly(const std::vector<uint8_t> &b) {
    bytes::ByteReader r(b.data(), b.size());
    return DescribeText(trap::readReplyText(r, trap::kErrorTextMax).text);
}
// The MachineData reply: the bounds head, then the answer's bytes.
inline std::string MachineDataAnswer(const std::vector<uint8_t> &b) {
    trap::MachineDataReplyHead head;
    if (!trap::readRecord(b.data(), b.size(), head)) return "short";
    size_t n = trap::kMachineDataReplyHeadSize;
    return Describe(head) + " " + DescribeBytes(b.data() + n, b.size() - n);
}

using C = TrapRequestCode;

inline const Row kRows[] = {
#define TRAP_WIRE_ROW(code, request, reply, fields, roundTrip, decode) \
    {C::TrapReq##code, request, reply, fields, roundTrip, decode},
#include "dig/trap/tests/trap_wire_rows.def"
#undef TRAP_WIRE_ROW
};

}  // namespace trap_wire
