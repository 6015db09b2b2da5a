// The callback tables the profiler hands to its plug-ins. There is no
// program running: memory reads come from the executable file on disk, and
// whatever needs a live program answers that it has none.
#include <cstring>

#include "dig/bytes.h"
#include "hosting/dip_manager.h"
#include "hosting/host_services.h"
#include "hosting/mad_manager.h"
#include "hosting/mad_types.h"
#include "pellor/attribution.h"
#include "pellor/executable.h"
#include "pellor/plugin_clients.h"

namespace {

constexpr uint8_t kMachineCode32 = 0x01;
constexpr uint8_t kMachinePlainDos = 0x02;

MadStatus last_mad_status = 0;

MadArchCode CurrentMad() { return g_current_sample ? g_current_sample->machine.arch : MadArchCode{kMadArchNone}; }

ExecutableKind KindOfImage(const ProfImage *image) {
    return image && image->executable_kind ? static_cast<ExecutableKind>(image->executable_kind) : kExeUnknown;
}

// The kind of the code at an address when no executable is open (as while
// the report is written): that of the image holding it, else (no image, or
// one whose file could not be read) that of the program's own image.
// Without it every address would be taken for 16-bit code, and its text
// cut to 16 bits.
ExecutableKind KindOfCodeAt(const AddressRecord &addr) {
    SampleFile *file = g_current_sample;
    if (file == nullptr) return kExeUnknown;
    ExecutableKind kind = KindOfImage(FindImageOfAddress(*file, addr));
    if (kind != kExeUnknown) return kind;
    for (auto &i : file->images)
        if (i->flags & kImageMain) return KindOfImage(i.get());
    return kExeUnknown;
}

// What the profiler knows of the code at an address: only whether its
// executable is 32-bit and whether it is a plain DOS program.
uint16_t MachineData(AddressRecord addr, uint16_t, uint16_t, const void *, uint16_t out_size, void *out) {
    if (CurrentMad() != kMadArchX86 || out_size < 1 || out == nullptr) return 0;
    ExecutableKind kind = g_executable.file != nullptr ? g_executable.kind : KindOfCodeAt(addr);
    bool code32 = g_executable.file != nullptr ? (g_executable.flags & kExe32Bit) != 0 : ExecutableKindIs32Bit(kind);
    uint8_t result = 0;
    if (code32) result |= kMachineCode32;
    if (kind == kExeDos || kind == kExeOverlayFile) result |= kMachinePlainDos;
    *static_cast<uint8_t *>(out) = result;
    return 1;
}

void AddrSection(AddressRecord *addr) { SectionOfAddress(*addr); }

// ---- reader callbacks

void MapAddr(AddressRecord *addr, void *image_data) {
    if (addr != nullptr) MapToRealAddress(static_cast<const ProfImage *>(image_data), *addr);
}
DipStatus ItemLocation(LocationContext *, uint16_t, LocationList *) { return DipError(kDipNoContext); }
DipStatus AssignLocation(LocationList *, LocationList *, uint32_t) { return kDipErrorBit; }
uint16_t CompareAddrSpace(AddressRecord a, AddressRecord b) {
    AddrShareSections(a, b);
    return AddrSectionNumber(a) == AddrSectionNumber(b) && a.segment == b.segment ? 0 : 1;
}

// ---- architecture callbacks

uint16_t ReadMem(AddressRecord addr, uint16_t length, void *buf) { return ReadCodeBytes(addr, length, buf); }
uint16_t WriteMem(AddressRecord, uint16_t, const void *) { return 0; }
uint16_t String(MadHostTextId id, uint16_t size, char *buf) {
    const char *text = id < kMadTextCount ? kMadHostTexts[id] : "";
    return CopyPluginText(text, static_cast<uint16_t>(std::strlen(text)), buf, size);
}
uint16_t AddString(MadHostTextId, const char *) { return 1; }
uint16_t RadixPrefix(uint16_t, uint16_t, char *) { return 0; }
MadStatus Notify(uint8_t kind, void *data) {
    if (kind == kMadNotifyStatus) last_mad_status = data ? *static_cast<MadStatus *>(data) : 0;
    return 0;
}
uint16_t AddrToString(AddressRecord addr, MadTypeHandle, uint8_t, char *buf, uint16_t size) {
    if (!SymbolicAddressText(addr, buf, size)) HexAddressText(addr, buf, size);
    return static_cast<uint16_t>(std::strlen(buf));
}
MadStatus EvalExpr(const char *, uint16_t, uint16_t, AddressRecord *) { return 1; }
uint16_t AddrTest(AddressRecord *) { return 1; }
const uint8_t *SystemConfigBytes() {
    static uint8_t raw[kSystemConfigBytes];
    SystemConfig c = g_current_sample ? g_current_sample->machine : SystemConfig{};
    bytes::ByteWriter w(raw, sizeof raw);
    c.write(w);
    return raw;
}
MadStatus TypeConvert(const MadTypeInfoRecord *st, const void *s, const MadTypeInfoRecord *dt, void *d, uint16_t seg) {
    return HostTypeConvert(*st, s, *dt, d, seg) ? 0 : 2;
}
MadStatus TypeToString(uint16_t radix, const MadTypeInfoRecord *t, const void *v, uint16_t *length, char *buf) {
    return HostTypeToString(radix, *t, v, length, buf, RadixPrefix);
}

}  // namespace

// The heap and the files are the machine's own: the local services.
const DipHostTable ProfDipHostTable = [] {
    DipHostTable t = DipHostTableWith(LocalPluginHostServices());
    t.map_addr = MapAddr;
    t.new_sym_handle = DIPHostNewSymHandle;
    t.item_location = ItemLocation;
    t.assign_location = AssignLocation;
    t.compare_addr_space = CompareAddrSpace;
    t.addr_section = AddrSection;
    t.status = DIPHostStatus;
    t.current_mad = CurrentMad;
    t.machine_data = MachineData;
    return t;
}();

const MadHostTable ProfMadHostTable = [] {
    MadHostTable t = MadHostTableWith(LocalPluginHostServices());
    t.read_mem = ReadMem;
    t.write_mem = WriteMem;
    t.string = String;
    t.add_string = AddString;
    t.radix_prefix = RadixPrefix;
    t.notify = Notify;
    t.machine_data = MachineData;
    t.addr_to_string = AddrToString;
    t.eval_expr = EvalExpr;
    t.addr_section = AddrSection;
    t.addr_test = AddrTest;
    t.system_config = SystemConfigBytes;
    t.type_info = MADHostTypeInfo;
    t.type_convert = TypeConvert;
    t.type_to_string = TypeToString;
    return t;
}();
