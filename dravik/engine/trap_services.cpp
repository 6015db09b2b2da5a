// The trap's named services and their fallbacks when a service is absent.
#include "dravik/h/trap_service_calls.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "dravik/h/file_layer.h"
#include "dravik/h/host_files.h"
#include "dravik/h/trap_link.h"
#include "dravik/h/trap_requests.h"
#include "dravik/h/trap_transfer.h"

using trap::FilesSub;

namespace {

TrapServiceIds g_ids;
trap::RemoteFileConventions g_conventions;
void (*g_selectArchitecture)() = nullptr;

// Remote files that are also open on the debugger's machine under the same
// name: reads are served from the local file.
struct MirroredFile {
    int local = -1;  // -1: free
    uint32_t remote = 0;
};
constexpr size_t kMirrorCount = 16;
MirroredFile g_mirrors[kMirrorCount];

MirroredFile *FindMirror(uint32_t remote) {
    for (MirroredFile &m : g_mirrors)
        if (m.local >= 0 && m.remote == remote) return &m;
    return nullptr;
}

void DropMirrors() {
    for (MirroredFile &m : g_mirrors) {
        if (m.local >= 0) close(m.local);
        m = MirroredFile{};
    }
}

// One CallService request: the head and fixed fields, then up to two texts
// (each its own piece, NUL included), then bulk data; the reply goes into
// reply (room bytes) and, when given, a second out-piece for bulk data.
struct ServiceCall {
    uint8_t head[32];
    bytes::ByteWriter w{head, sizeof head};
    TrapMessagePiece in[4];
    uint16_t inCount = 1;
    TrapMessagePiece out[2];
    uint16_t outCount = 0;

    ServiceCall(uint32_t id, uint8_t sub) { trap::writeServiceHead(w, id, sub); }
    void text(const char *t) {
        size_t n = std::min<size_t>(std::strlen(t) + 1, 0xFFF0);
        in[inCount++] = {const_cast<char *>(t), static_cast<uint16_t>(n)};
    }
    void data(const void *d, size_t n) { in[inCount++] = {const_cast<void *>(d), static_cast<uint16_t>(n)}; }
    void reply(void *r, size_t n) { out[outCount++] = {r, static_cast<uint16_t>(n)}; }
    // The reply length, clamped to the room given; 0 after a failed link.
    size_t send() {
        in[0] = {head, static_cast<uint16_t>(w.pos())};
        size_t room = 0;
        for (uint16_t i = 0; i < outCount; ++i) room += out[i].length;
        uint16_t length = TrapSendPieces(inCount, outCount, in, out);
        if (length == trap::kLinkFailed) return 0;
        return std::min<size_t>(length, room);
    }
};

template <class Sub>
uint8_t SubCode(Sub s) { return static_cast<uint8_t>(s); }

// The error word of a reply that begins with one; a reply too short to hold
// it counts as a failure of the service.
uint32_t ReplyError(const uint8_t *reply, size_t got) { return got >= 4 ? bytes::get32(reply) : 0xFFFFFFFFu; }

// Sends a call whose reply is an error word and a text; the text goes into
// buffer (always terminated, cut to size). Returns the error word, all ones
// for a reply too short to hold it.
uint32_t SendForText(ServiceCall &call, char *buffer, size_t size) {
    std::vector<uint8_t> reply(4 + std::min<size_t>(size, 0xFFF0));
    call.reply(reply.data(), reply.size());
    bytes::ByteReader r(reply.data(), call.send());
    trap::ErrorTextReply answer;
    answer.read(r);
    if (!r.ok()) return 0xFFFFFFFFu;
    if (answer.error == 0) trap::copyText(answer.text.text, buffer, size);
    return answer.error;
}

uint16_t RecordRemote(uint32_t error) { return RecordSystemError(error, kFileRemote); }

// Sends a call whose reply is an error word and a u32; the u32, or -1 with
// the error recorded (all ones for a reply too short to hold both).
int64_t SendForWord(ServiceCall &call) {
    uint8_t reply[8] = {};
    call.reply(reply, sizeof reply);
    size_t got = call.send();
    uint32_t error = ReplyError(reply, got);
    if (error != 0 || got < sizeof reply) {
        RecordRemote(error ? error : 0xFFFFFFFFu);
        return -1;
    }
    return bytes::get32(reply + 4);
}

uint16_t MaxMessage() { return TrapLink().maxMessage; }

void ReadConventions() {
    uint8_t reply[trap::RemoteFileConventions::kSize] = {};
    ServiceCall call(g_ids.files, SubCode(FilesSub::Conventions));
    call.reply(reply, sizeof reply);
    size_t got = call.send();
    bytes::ByteReader r(reply, got);
    trap::RemoteFileConventions c;
    c.read(r);
    g_conventions = r.ok() ? c : trap::RemoteFileConventions{};
}

}  // namespace

const TrapServiceIds &TrapServices() { return g_ids; }
const trap::RemoteFileConventions &RemoteConventions() { return g_conventions; }
void SetArchitectureSelector(void (*select)()) { g_selectArchitecture = select; }

void ReselectTrapArchitecture() {
    if (g_selectArchitecture) g_selectArchitecture();
    ResetMachineDataCache();
}

void InitTrapServices() {
    if (MachineDataCacheExists()) return;
    CreateMachineDataCache();
    TrapGetSysConfig();
    if (g_selectArchitecture) g_selectArchitecture();
    DropMirrors();
    g_ids.files = TrapReqFindService(trap::kServiceFiles);
    if (g_ids.files != 0) ReadConventions();
    g_ids.fileInfo = TrapReqFindService(trap::kServiceFileInfo);
    g_ids.environment = TrapReqFindService(trap::kServiceEnvironment);
    g_ids.threads = TrapReqFindService(trap::kServiceThreads);
    g_ids.overlays = TrapReqFindService(trap::kServiceOverlays);
}

void ResetTrapServices() {
    DropMirrors();
    g_ids = TrapServiceIds{};
    g_conventions = trap::RemoteFileConventions{};
}

// --- FileInfo ---------------------------------------------------------------

uint32_t RemoteFileDate(const char *name) {
    if (g_ids.fileInfo == 0) return 0xFFFFFFFFu;
    uint8_t reply[8] = {};
    ServiceCall call(g_ids.fileInfo, SubCode(trap::FileInfoSub::GetDate));
    call.text(name);
    call.reply(reply, sizeof reply);
    size_t got = call.send();
    if (got < sizeof reply || bytes::get32(reply) != 0) return 0xFFFFFFFFu;
    return bytes::get32(reply + 4);
}

bool RemoteSetFileDate(const char *name, uint32_t date) {
    if (g_ids.fileInfo == 0) return false;
    uint8_t reply[4] = {};
    ServiceCall call(g_ids.fileInfo, SubCode(trap::FileInfoSub::SetDate));
    call.w.u32(date);
    call.text(name);
    call.reply(reply, sizeof reply);
    return ReplyError(reply, call.send()) == 0;
}

// --- Environment ------------------------------------------------------------

bool RemoteGetEnv(const char *name, char *buffer, size_t size) {
    if (size == 0) return false;
    buffer[0] = '\0';
    if (g_ids.environment == 0) return false;
    ServiceCall call(g_ids.environment, SubCode(trap::EnvironmentSub::Get));
    call.w.u32(static_cast<uint32_t>(size));
    call.text(name);
    return SendForText(call, buffer, size) == 0;
}

bool RemoteSetEnv(const char *name, const char *value) {
    if (g_ids.environment == 0) return false;
    uint8_t reply[4] = {};
    ServiceCall call(g_ids.environment, SubCode(trap::EnvironmentSub::Set));
    call.text(name);
    call.text(value);
    call.reply(reply, sizeof reply);
    return ReplyError(reply, call.send()) == 0;
}

// --- Files ------------------------------------------------------------------

int64_t RemoteFileOpen(const char *name, uint8_t mode) {
    if (g_ids.files == 0) return -1;
    ServiceCall call(g_ids.files, SubCode(FilesSub::Open));
    call.w.u8(mode);
    call.text(name);
    int64_t opened = SendForWord(call);
    if (opened < 0) return -1;
    uint32_t handle = static_cast<uint32_t>(opened);
    // Only a trap on this machine names the same file as a local open does.
    if (!TrapLink().remote) {
        int local = HostOpenReadOnly(name);
        if (local >= 0) {
            MirroredFile *free = nullptr;
            for (MirroredFile &m : g_mirrors)
                if (m.local < 0) { free = &m; break; }
            if (free) *free = MirroredFile{local, handle};
            else close(local);
        }
    }
    return handle;
}

int64_t RemoteFileSeek(uint32_t handle, uint8_t method, uint32_t offset) {
    if (g_ids.files == 0) return -1;
    if (MirroredFile *m = FindMirror(handle)) HostSeek(m->local, offset, method);
    ServiceCall call(g_ids.files, SubCode(FilesSub::Seek));
    trap::FileSeekFields{handle, method, offset}.write(call.w);
    return SendForWord(call);
}

int64_t RemoteFileRead(uint32_t handle, void *buffer, size_t length) {
    if (g_ids.files == 0) return -1;
    if (MirroredFile *m = FindMirror(handle)) {
        ssize_t n = read(m->local, buffer, length);
        return n < 0 ? -1 : n;
    }
    size_t room = MaxMessage() > trap::kFilesReadOverhead ? MaxMessage() - trap::kFilesReadOverhead : 0;
    uint8_t *out = static_cast<uint8_t *>(buffer);
    bool failed = false;
    size_t total = TransferInParts(length, room, [&](size_t done, size_t part) -> size_t {
        uint8_t error[4] = {};
        ServiceCall call(g_ids.files, SubCode(FilesSub::Read));
        trap::FileReadFields{handle, static_cast<uint16_t>(part)}.write(call.w);
        call.reply(error, sizeof error);
        call.reply(out + done, part);
        size_t got = call.send();
        uint32_t e = ReplyError(error, got);
        if (e != 0) {
            RecordRemote(e);
            failed = done == 0;
            return 0;
        }
        return got - sizeof error;
    });
    return failed ? -1 : static_cast<int64_t>(total);
}

namespace {
int64_t WriteParts(FilesSub sub, const uint32_t *handle, const void *buffer, size_t length) {
    size_t room = MaxMessage() > trap::kFilesWriteOverhead ? MaxMessage() - trap::kFilesWriteOverhead : 0;
    const uint8_t *in = static_cast<const uint8_t *>(buffer);
    bool failed = false;
    size_t total = TransferInParts(length, room, [&](size_t done, size_t part) -> size_t {
        uint8_t reply[6] = {};
        ServiceCall call(g_ids.files, SubCode(sub));
        if (handle) call.w.u32(*handle);
        call.data(in + done, part);
        call.reply(reply, sizeof reply);
        size_t got = call.send();
        uint32_t e = ReplyError(reply, got);
        if (e != 0 || got < sizeof reply) {
            RecordRemote(e ? e : 0xFFFFFFFFu);
            failed = done == 0;
            return 0;
        }
        return bytes::get16(reply + 4);
    });
    return failed ? -1 : static_cast<int64_t>(total);
}
}  // namespace

int64_t RemoteFileWrite(uint32_t handle, const void *buffer, size_t length) {
    if (g_ids.files == 0) return -1;
    return WriteParts(FilesSub::Write, &handle, buffer, length);
}

int64_t RemoteConsoleWrite(const void *buffer, size_t length) {
    if (g_ids.files == 0) return -1;
    return WriteParts(FilesSub::WriteConsole, nullptr, buffer, length);
}

uint16_t RemoteFileClose(uint32_t handle) {
    if (g_ids.files == 0) return RecordRemote(0xFFFFFFFFu);
    if (MirroredFile *m = FindMirror(handle)) {
        close(m->local);
        *m = MirroredFile{};
    }
    uint8_t reply[4] = {};
    ServiceCall call(g_ids.files, SubCode(FilesSub::Close));
    call.w.u32(handle);
    call.reply(reply, sizeof reply);
    return RecordRemote(ReplyError(reply, call.send()));
}

uint16_t RemoteFileErase(const char *name) {
    if (g_ids.files == 0) return RecordRemote(0xFFFFFFFFu);
    uint8_t reply[4] = {};
    ServiceCall call(g_ids.files, SubCode(FilesSub::Erase));
    call.text(name);
    call.reply(reply, sizeof reply);
    return RecordRemote(ReplyError(reply, call.send()));
}

bool RemoteFileSearch(const char *name, uint8_t kind, char *result, size_t size) {
    if (size == 0) return false;
    result[0] = '\0';
    if (g_ids.files == 0) return false;
    ServiceCall call(g_ids.files, SubCode(FilesSub::Search));
    call.w.u8(kind);
    call.text(name);
    uint32_t error = SendForText(call, result, size);
    if (error != 0) {
        RecordRemote(error);
        return false;
    }
    return result[0] != '\0';
}

uint16_t RemoteRunCommand(uint16_t setting, const char *command) {
    if (g_ids.files == 0) return RecordRemote(0xFFFFFFFFu);
    uint8_t reply[4] = {};
    ServiceCall call(g_ids.files, SubCode(FilesSub::RunCommand));
    call.w.u16(setting);
    call.text(command);
    call.reply(reply, sizeof reply);
    return RecordRemote(ReplyError(reply, call.send()));
}

// --- Threads ----------------------------------------------------------------

uint32_t TrapNextThread(uint32_t id, uint8_t *state) {
    *state = trap::kThreadRunnable;
    if (g_ids.threads == 0) return id == 0 ? 1 : 0;
    uint8_t reply[5] = {};
    ServiceCall call(g_ids.threads, SubCode(trap::ThreadsSub::Next));
    call.w.u32(id);
    call.reply(reply, sizeof reply);
    if (call.send() < sizeof reply) return 0;
    *state = reply[4];
    return bytes::get32(reply);
}

uint32_t TrapSetThread(uint32_t id, uint16_t *error) {
    *error = 0;
    if (g_ids.threads == 0) return 1;
    uint8_t reply[8] = {};
    ServiceCall call(g_ids.threads, SubCode(trap::ThreadsSub::Set));
    call.w.u32(id);
    call.reply(reply, sizeof reply);
    size_t got = call.send();
    uint32_t e = ReplyError(reply, got);
    if (e != 0 || got < sizeof reply) {
        *error = RecordRemote(e ? e : 0xFFFFFFFFu);
        return 0;
    }
    return bytes::get32(reply + 4);
}

namespace {
uint16_t ThreadCall(trap::ThreadsSub sub, uint32_t id) {
    if (g_ids.threads == 0) return 0;
    uint8_t reply[4] = {};
    ServiceCall call(g_ids.threads, SubCode(sub));
    call.w.u32(id);
    call.reply(reply, sizeof reply);
    return RecordRemote(ReplyError(reply, call.send()));
}
}  // namespace

uint16_t TrapFreezeThread(uint32_t id) { return ThreadCall(trap::ThreadsSub::Freeze, id); }
uint16_t TrapThawThread(uint32_t id) { return ThreadCall(trap::ThreadsSub::Thaw, id); }

void TrapThreadExtraText(uint32_t id, char *buffer) {
    buffer[0] = '\0';
    if (g_ids.threads == 0) return;
    uint8_t reply[trap::kThreadTextMax + 1] = {};
    ServiceCall call(g_ids.threads, SubCode(trap::ThreadsSub::ExtraText));
    call.w.u32(id);
    call.reply(reply, trap::kThreadTextMax);
    bytes::ByteReader r(reply, call.send());
    trap::copyText(trap::readReplyText(r).text, buffer, trap::kThreadTextMax + 1);
}

// --- Overlays ---------------------------------------------------------------

uint16_t TrapOverlayStateSize() {
    if (g_ids.overlays == 0) return 0;
    uint8_t reply[2] = {};
    ServiceCall call(g_ids.overlays, SubCode(trap::OverlaysSub::StateSize));
    call.reply(reply, sizeof reply);
    return call.send() == sizeof reply ? bytes::get16(reply) : 0;
}

bool TrapOverlaySection(uint16_t number, AddressRecord *entry, uint32_t *size) {
    if (g_ids.overlays == 0) return false;
    uint8_t reply[6] = {};
    ServiceCall call(g_ids.overlays, SubCode(trap::OverlaysSub::Section));
    call.w.u16(number);
    call.reply(reply, sizeof reply);
    if (call.send() < sizeof reply) return false;
    uint16_t segment = bytes::get16(reply);
    if (segment == 0) return false;
    *entry = AddressRecord{0, segment, static_cast<uint16_t>(number & kSectionNumberMask)};
    *size = bytes::get32(reply + 2);
    return true;
}

uint16_t TrapOverlayGetState(void *state, uint16_t size) {
    if (g_ids.overlays == 0) return 0;
    ServiceCall call(g_ids.overlays, SubCode(trap::OverlaysSub::GetState));
    call.reply(state, size);
    return static_cast<uint16_t>(call.send());
}

void TrapOverlaySetState(const void *state, uint16_t size) {
    if (g_ids.overlays == 0) return;
    ServiceCall call(g_ids.overlays, SubCode(trap::OverlaysSub::SetState));
    call.data(state, size);
    call.send();
}

namespace {
bool TranslateAddress(trap::OverlaysSub sub, TargetAddress *address) {
    if (g_ids.overlays == 0) return false;
    uint8_t reply[kTargetAddressBytes] = {};
    ServiceCall call(g_ids.overlays, SubCode(sub));
    trap::writeAddress(call.w, *address);
    call.reply(reply, sizeof reply);
    if (call.send() < sizeof reply) return false;
    bytes::ByteReader r(reply, sizeof reply);
    TargetAddress translated;
    trap::readAddress(r, translated);
    if (translated == *address) return false;
    *address = translated;
    return true;
}
}  // namespace

bool TrapOverlayTransVector(TargetAddress *address) { return TranslateAddress(trap::OverlaysSub::TransVector, address); }
bool TrapOverlayTransReturn(TargetAddress *address) { return TranslateAddress(trap::OverlaysSub::TransReturn, address); }

void TrapOverlayWalk(void (*loaded)(const TargetAddress &section)) {
    if (g_ids.overlays == 0) return;
    TargetAddress at{0, 0};
    // Sections are numbered in 15 bits; a trap that never ends the walk is cut off there.
    for (unsigned n = 0; n <= kSectionNumberMask; ++n) {
        uint8_t reply[1 + kTargetAddressBytes] = {};
        ServiceCall call(g_ids.overlays, SubCode(trap::OverlaysSub::Walk));
        trap::writeAddress(call.w, at);
        call.reply(reply, sizeof reply);
        if (call.send() < sizeof reply || reply[0] == 0) return;
        bytes::ByteReader r(reply + 1, kTargetAddressBytes);
        trap::readAddress(r, at);
        loaded(at);
    }
}
