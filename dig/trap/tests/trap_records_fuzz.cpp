// libFuzzer target: every request and reply record parsed from arbitrary
// bytes. The parsers must stay inside the input and keep texts inside it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "dig/trap/trap_records.h"
#include "dig/trap/trap_services.h"

namespace {

using namespace trap;
using Code = TrapRequestCode;

// An empty text passes whatever its pointer, because a default-built view holds null and would
// compare below data. A text that ends exactly at data + size still counts as inside.
void InsideInput(std::string_view text, const uint8_t *data, size_t size) {
    const uint8_t *p = reinterpret_cast<const uint8_t *>(text.data());
    if (!text.empty() && (p < data || p + text.size() > data + size)) std::abort();
}

// The record comes in by value so that a caller can preset its request code; the rest start from
// R{}. A failed reader is no error here, since most inputs are too short or carry another code;
// only the position is checked.
template <class R>
R Parse(const uint8_t *data, size_t size, R record = R{}) {
    bytes::ByteReader r(data, size);
    record.read(r);
    if (r.pos() > size) std::abort();
    return record;
}

}  // namespace

// Each call starts a fresh reader on the same bytes, so one input goes through all the records
// listed, requests and replies alike.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Parse<ConnectRequest>(data, size);
    InsideInput(Parse<ConnectReply>(data, size).error.text, data, size);
    InsideInput(Parse<FindServiceRequest>(data, size).name, data, size);
    Parse<FindServiceReply>(data, size);
    Parse<ServiceHead>(data, size);
    Parse<SystemConfig>(data, size);
    Parse<MapAddrRequest>(data, size);
    Parse<MapAddrReply>(data, size);
    // These records serve several request codes, and their read refuses a code other than the one
    // they hold, so one is given up front.
    Parse(data, size, AddressRequest{Code::TrapReqSetBreak, {}});
    Parse(data, size, MemoryRequest{Code::TrapReqReadMem, {}, 0});
    auto wm = Parse<WriteMemRequest>(data, size);
    // The same bounds check as InsideInput, spelled out because this field is a run of bytes and
    // not a text.
    if (!wm.data.empty() && (wm.data.data() < data || wm.data.data() + wm.data.size() > data + size)) std::abort();
    Parse<ReadPortRequest>(data, size);
    Parse<WritePortRequest>(data, size);
    Parse(data, size, BlockRequest{Code::TrapReqWriteRegisters, {}});
    Parse<GoReply>(data, size);
    // Kept in a variable so that both texts of the one parse can be checked.
    auto load = Parse<LoadProgramRequest>(data, size);
    InsideInput(load.name, data, size);
    InsideInput(load.arguments, data, size);
    Parse<LoadProgramReply>(data, size);
    Parse(data, size, WordRequest{Code::TrapReqKillProgram, 0});
    Parse(data, size, WatchRequest{Code::TrapReqSetWatch, {}, 0});
    Parse<SetWatchReply>(data, size);
    Parse<ClearBreakRequest>(data, size);
    Parse(data, size, ShortRequest{Code::TrapReqNextAlias, 0});
    Parse<NextAliasReply>(data, size);
    InsideInput(Parse<LibraryNameReply>(data, size).name.text, data, size);
    InsideInput(Parse<MessageTextReply>(data, size).text.text, data, size);
    InsideInput(Parse(data, size, NameRequest{Code::TrapReqRedirectInput, {}}).name, data, size);
    Parse<SplitCommandReply>(data, size);
    Parse<MachineDataRequest>(data, size);
    Parse<MachineDataReplyHead>(data, size);
    // Service fields.
    Parse<SetFileDateFields>(data, size);
    Parse<GetEnvFields>(data, size);
    Parse<SetEnvFields>(data, size);
    Parse<RemoteFileConventions>(data, size);
    Parse<FileOpenFields>(data, size);
    Parse<FileSeekFields>(data, size);
    Parse<FileReadFields>(data, size);
    Parse<FileWriteFields>(data, size);
    Parse<FileSearchFields>(data, size);
    Parse<RunCommandFields>(data, size);
    InsideInput(Parse<ErrorTextReply>(data, size).text.text, data, size);
    Parse<NextThreadReply>(data, size);
    Parse<OverlaySectionReply>(data, size);
    Parse<OverlayWalkReply>(data, size);
    return 0;
}
