// The trap's named services and their fallbacks when a service is absent.
#include "dravik/h/trap_service_calls.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "dravik/engine/host_files.h"
#include "dravik/engine/trap_transfer.h"
#include "dravik/h/file_layer.h"
#include "dravik/h/trap_link.h"
#include "dravik/h/trap_requests.h"

using trap::FilesSub;

namespace {

// Calls the trap's named services and gives a fallback where one is absent. InitTrapServices asks
// for the ids, with 0 for absent; after that a call builds a ServiceCall, sends it and decodes an
// error word or a value from the reply. Ids, file conventions and mirrored files belong to the
// current connection, so ResetTrapServices clears them together when it ends. File and thread
// errors are mostly passed to RecordRemote, which turns them into the code the caller gets.
TrapServiceIds g_ids;
trap::RemoteFileConventions g_conventions;
// Stays null until SetArchitectureSelector is called; both places that use it test for that.
void (*g_selectArchitecture)() = nullptr;

// Remote files that are also open on the debugger's machine under the same
// name: reads are served from the local file.
struct MirroredFile {
    // Zero is a valid descriptor, so a free slot needs a negative one.
    int local = -1;  // -1: free
    uint32_t remote = 0;
};
// When all 16 are taken, a further file is simply not mirrored and its reads go to the trap.
constexpr size_t kMirrorCount = 16;
MirroredFile g_mirrors[kMirrorCount];

// The test of local is needed because free slots hold remote 0, which would otherwise match a real
// handle 0.
MirroredFile *FindMirror(uint32_t remote) {
    for (MirroredFile &m : g_mirrors)
        if (m.local >= 0 && m.remote == remote) return &m;
    return nullptr;
}

// Closes the local descriptors as well as emptying the slots; the remote handles are not closed
// here.
void DropMirrors() {
    for (MirroredFile &m : g_mirrors) {
        if (m.local >= 0) close(m.local);
        m = MirroredFile{};
    }
}

// The fields of a sub-request that has none.
struct NoFields {
    // Writes nothing, so the constructor can use fields() to build a call that is a head alone.
    void write(bytes::ByteWriter &) const {}
};

// One CallService request: the head and the sub-request's fields, written by
// their record, with each trailing text as an in-piece of its own (as traps
// have always received them), then bulk data; the reply goes into reply
// (room bytes) and, when given, a second out-piece for bulk data.
struct ServiceCall {
    uint32_t id;
    uint8_t sub;
    // The in-pieces point into this array or into large, so a copied ServiceCall would still send
    // from the original. Pass it by reference.
    uint8_t fixed[32];
    std::vector<uint8_t> large;  // fields that carry texts
    // Room for the head, two texts and one block of data; data() and fields() do not check the
    // bound.
    TrapMessagePiece in[4];
    uint16_t inCount = 1;
    TrapMessagePiece out[2];
    uint16_t outCount = 0;

    // The head is ready from the start, so a call without fields can be sent as it is. A later
    // fields() writes it again and sets the piece count back to 1, so it has to come before
    // data().
    ServiceCall(uint32_t serviceId, uint8_t subCode) : id(serviceId), sub(subCode) { fields(NoFields{}); }
    // texts: the bytes of the fields' trailing texts in order, NULs included.
    template <class Fields>
    void fields(const Fields &f, std::initializer_list<size_t> texts = {}) {
        size_t textLength = 0;
        for (size_t t : texts) textLength += t;
        uint8_t *at = fixed;
        size_t size = sizeof fixed;
        if (textLength > 0) {
            // Texts can be longer than the fixed array, so the whole record moves to a buffer
            // sized for them.
            large.assign(sizeof fixed + textLength, 0);
            at = large.data(), size = large.size();
        }
        bytes::ByteWriter w(at, size);
        trap::writeServiceHead(w, id, sub);
        f.write(w);
        // The texts are the tail of the record and are then cut off one after the other. For the
        // texts "PATH" and "/bin" the lengths are 5 and 5: the head is the position minus 10, the
        // first text starts at its end and the second 5 bytes later.
        size_t head = w.pos() - textLength;
        in[0] = {at, static_cast<uint16_t>(head)};
        inCount = 1;
        for (size_t t : texts) {
            in[inCount++] = {at + head, static_cast<uint16_t>(t)};
            head += t;
        }
    }
    // Keeps the pointer, not the bytes, so the data must live until send().
    void data(const void *d, size_t n) { in[inCount++] = {const_cast<void *>(d), static_cast<uint16_t>(n)}; }
    // The order of these calls is the order of the pieces: the error word has to be given before
    // the bulk data.
    void reply(void *r, size_t n) { out[outCount++] = {r, static_cast<uint16_t>(n)}; }
    // The reply length, clamped to the room given; 0 after a failed link.
    size_t send() {
        // The limit is the sum over all out-pieces, as the returned length counts them together.
        size_t room = 0;
        for (uint16_t i = 0; i < outCount; ++i) room += out[i].length;
        uint16_t length = TrapSendPieces(inCount, outCount, in, out);
        if (length == trap::kLinkFailed) return 0;
        return std::min<size_t>(length, room);
    }
};

template <class Sub>
uint8_t SubCode(Sub s) { return static_cast<uint8_t>(s); }

// The bytes of a text field on the wire, its NUL included.
size_t TextBytes(std::string_view text) { return text.size() + 1; }

// The error word of a reply that begins with one; a reply too short to hold
// it counts as a failure of the service.
uint32_t ReplyError(const uint8_t *reply, size_t got) {
    // All ones is not zero, so callers that test for an error need no separate check for a missing
    // reply.
    trap::ErrorReply answer;
    return trap::readRecord(reply, got, answer) ? answer.error : 0xFFFFFFFFu;
}

// Sends a call whose reply is an error word and a text; the text goes into
// buffer (always terminated, cut to size). Returns the error word, all ones
// for a reply too short to hold it.
uint32_t SendForText(ServiceCall &call, char *buffer, size_t size) {
    // Four bytes for the error word; the cap keeps the total within a 16-bit length.
    std::vector<uint8_t> reply(4 + std::min<size_t>(size, 0xFFF0));
    call.reply(reply.data(), reply.size());
    bytes::ByteReader r(reply.data(), call.send());
    trap::ErrorTextReply answer;
    answer.read(r);
    if (!r.ok()) return 0xFFFFFFFFu;
    // After an error buffer is left as it was, so callers put an empty text there first.
    if (answer.error == 0) trap::copyText(answer.text.text, buffer, size);
    return answer.error;
}

uint16_t RecordRemote(uint32_t error) { return RecordSystemError(error, kFileRemote); }

// Sends a call whose reply is an error word and a u32; the u32, or -1 with
// the error recorded (all ones for a reply too short to hold both).
int64_t SendForWord(ServiceCall &call) {
    // The wide result leaves -1 free as the failure mark: a value of 0xFFFFFFFF comes back as
    // 4294967295.
    uint8_t reply[8] = {};
    call.reply(reply, sizeof reply);
    size_t got = call.send();
    trap::ErrorWordReply answer;
    bool whole = trap::readRecord(reply, got, answer);
    // The error is read apart from the full record, so a trap that sends just its error word is
    // still understood. Four bytes with error 2 record 2; four zero bytes are no error but lack
    // the value, and record all ones.
    uint32_t error = ReplyError(reply, got);
    if (error != 0 || !whole) {
        RecordRemote(error ? error : 0xFFFFFFFFu);
        return -1;
    }
    return answer.value;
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
    // A short reply brings back the defaults instead of a half-filled record.
    g_conventions = r.ok() ? c : trap::RemoteFileConventions{};
}

}  // namespace

const TrapServiceIds &TrapServices() { return g_ids; }
const trap::RemoteFileConventions &RemoteConventions() { return g_conventions; }
void SetArchitectureSelector(void (*select)()) { g_selectArchitecture = select; }

// The cached answer may depend on the architecture, so its range is emptied. The cache itself
// remains, and no new service lookup follows.
void ReselectTrapArchitecture() {
    if (g_selectArchitecture) g_selectArchitecture();
    ResetMachineDataCache();
}

// Runs after connecting, loading and killing, and does its work once per machine-data cache:
// callers that want a fresh lookup free the cache first. The configuration is read before the
// selector runs. Mirrors are dropped because their remote handles belong to the former state.
void InitTrapServices() {
    if (MachineDataCacheExists()) return;
    CreateMachineDataCache();
    TrapGetSysConfig();
    if (g_selectArchitecture) g_selectArchitecture();
    DropMirrors();
    g_ids.files = TrapReqFindService(trap::kServiceFiles);
    // Needs the id just found, since the conventions are themselves a call to that service.
    if (g_ids.files != 0) ReadConventions();
    g_ids.fileInfo = TrapReqFindService(trap::kServiceFileInfo);
    g_ids.environment = TrapReqFindService(trap::kServiceEnvironment);
    g_ids.threads = TrapReqFindService(trap::kServiceThreads);
    g_ids.overlays = TrapReqFindService(trap::kServiceOverlays);
}

// Leaves the machine-data cache alone; StopTrap frees that itself.
void ResetTrapServices() {
    DropMirrors();
    g_ids = TrapServiceIds{};
    g_conventions = trap::RemoteFileConventions{};
}

// --- FileInfo ---------------------------------------------------------------

uint32_t RemoteFileDate(const char *name) {
    // All ones means no date, whether the service is absent, the reply is short or the trap
    // reports an error. None of these is recorded.
    if (g_ids.fileInfo == 0) return 0xFFFFFFFFu;
    uint8_t reply[8] = {};
    ServiceCall call(g_ids.fileInfo, SubCode(trap::FileInfoSub::GetDate));
    trap::ServiceName fields{ClippedRequestText(name)};
    call.fields(fields, {TextBytes(fields.name)});
    call.reply(reply, sizeof reply);
    trap::ErrorWordReply answer;
    if (!trap::readRecord(reply, call.send(), answer) || answer.error != 0) return 0xFFFFFFFFu;
    return answer.value;
}

bool RemoteSetFileDate(const char *name, uint32_t date) {
    if (g_ids.fileInfo == 0) return false;
    uint8_t reply[4] = {};
    ServiceCall call(g_ids.fileInfo, SubCode(trap::FileInfoSub::SetDate));
    trap::SetFileDateFields fields{date, ClippedRequestText(name)};
    call.fields(fields, {TextBytes(fields.name)});
    call.reply(reply, sizeof reply);
    // A short reply gives all ones and therefore false.
    return ReplyError(reply, call.send()) == 0;
}

// --- Environment ------------------------------------------------------------

bool RemoteGetEnv(const char *name, char *buffer, size_t size) {
    // Without a single byte there is no place even for the NUL. Beyond this point the buffer is
    // emptied first, so a failure leaves an empty text.
    if (size == 0) return false;
    buffer[0] = '\0';
    if (g_ids.environment == 0) return false;
    ServiceCall call(g_ids.environment, SubCode(trap::EnvironmentSub::Get));
    trap::GetEnvFields fields{static_cast<uint32_t>(size), ClippedRequestText(name)};
    call.fields(fields, {TextBytes(fields.name)});
    return SendForText(call, buffer, size) == 0;
}

bool RemoteSetEnv(const char *name, const char *value) {
    if (g_ids.environment == 0) return false;
    uint8_t reply[4] = {};
    ServiceCall call(g_ids.environment, SubCode(trap::EnvironmentSub::Set));
    // Two texts share one message.
    trap::SetEnvFields fields{ClippedRequestText(name, kRequestTextMax / 2),
                              ClippedRequestText(value, kRequestTextMax / 2)};
    call.fields(fields, {TextBytes(fields.name), TextBytes(fields.value)});
    call.reply(reply, sizeof reply);
    return ReplyError(reply, call.send()) == 0;
}

// --- Files ------------------------------------------------------------------

int64_t RemoteFileOpen(const char *name, uint8_t mode) {
    if (g_ids.files == 0) return -1;
    ServiceCall call(g_ids.files, SubCode(FilesSub::Open));
    trap::FileOpenFields fields{mode, ClippedRequestText(name)};
    call.fields(fields, {TextBytes(fields.name)});
    // Returns the trap's handle, or -1 with the error already recorded. Failure to open the local
    // twin is no error: the file then works through the trap alone.
    int64_t opened = SendForWord(call);
    if (opened < 0) return -1;
    uint32_t handle = static_cast<uint32_t>(opened);
    // Only a trap on this machine names the same file as a local open does.
    if (!TrapLink().remote) {
        int local = HostOpenReadOnly(name);
        if (local >= 0) {
            MirroredFile *free = nullptr;
            // Takes the first free slot; if there is none, the local descriptor is closed again so
            // that it does not leak.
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
    // Reads of a mirrored file use the local position, so it has to be moved as well. The position
    // returned is the trap's.
    if (MirroredFile *m = FindMirror(handle)) HostSeek(m->local, offset, method);
    ServiceCall call(g_ids.files, SubCode(FilesSub::Seek));
    call.fields(trap::FileSeekFields{handle, method, offset});
    return SendForWord(call);
}

int64_t RemoteFileRead(uint32_t handle, void *buffer, size_t length) {
    if (g_ids.files == 0) return -1;
    if (MirroredFile *m = FindMirror(handle)) {
        // One local read, with no message limit and no splitting. It returns 0 at the end of the
        // file, and a local error gives -1 without being recorded.
        ssize_t n = read(m->local, buffer, length);
        return n < 0 ? -1 : n;
    }
    // The comparison prevents an unsigned wrap when the message limit is below the overhead.
    size_t room = MaxMessage() > trap::kFilesReadOverhead ? MaxMessage() - trap::kFilesReadOverhead : 0;
    uint8_t *out = static_cast<uint8_t *>(buffer);
    bool failed = false;
    size_t total = TransferInParts(length, room, [&](size_t done, size_t part) -> size_t {
        uint8_t error[4] = {};
        ServiceCall call(g_ids.files, SubCode(FilesSub::Read));
        call.fields(trap::FileReadFields{handle, static_cast<uint16_t>(part)});
        call.reply(error, sizeof error);
        call.reply(out + done, part);
        size_t got = call.send();
        // got counts both out-pieces, while the error word lies in the first, so no more than 4
        // bytes are decoded as the error.
        uint32_t e = ReplyError(error, std::min(got, sizeof error));
        if (e != 0) {
            RecordRemote(e);
            // Failure in the first part makes the whole read -1; in a later part the bytes already
            // read are returned, so two good parts before a bad third still count.
            failed = done == 0;
            return 0;
        }
        // At least 4 here, because a shorter reply was an error above; 104 received means 100
        // bytes of data.
        return got - sizeof error;
    });
    return failed ? -1 : static_cast<int64_t>(total);
}

namespace {
// Shared by file and console writes. A null handle leaves the head without fields, which is the
// console form. The result is the sum of the counts the trap reports, or -1 if the first part
// fails.
int64_t WriteParts(FilesSub sub, const uint32_t *handle, const void *buffer, size_t length) {
    size_t room = MaxMessage() > trap::kFilesWriteOverhead ? MaxMessage() - trap::kFilesWriteOverhead : 0;
    const uint8_t *in = static_cast<const uint8_t *>(buffer);
    bool failed = false;
    size_t total = TransferInParts(length, room, [&](size_t done, size_t part) -> size_t {
        uint8_t reply[6] = {};
        ServiceCall call(g_ids.files, SubCode(sub));
        if (handle) call.fields(trap::FileWriteFields{*handle, {}});
        call.data(in + done, part);
        call.reply(reply, sizeof reply);
        size_t got = call.send();
        trap::ErrorCountReply answer;
        bool whole = trap::readRecord(reply, got, answer);
        uint32_t e = ReplyError(reply, got);
        // As in SendForWord, the trap's own error is preferred, and all ones stands for a reply
        // that lacks the count.
        if (e != 0 || !whole) {
            RecordRemote(e ? e : 0xFFFFFFFFu);
            failed = done == 0;
            return 0;
        }
        return answer.count;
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
    // Without the service the failure is recorded as all ones, like a reply that never came.
    if (g_ids.files == 0) return RecordRemote(0xFFFFFFFFu);
    // The slot is freed whatever the trap answers, so a later file that gets the same handle is
    // not read from the old one.
    if (MirroredFile *m = FindMirror(handle)) {
        close(m->local);
        *m = MirroredFile{};
    }
    uint8_t reply[4] = {};
    ServiceCall call(g_ids.files, SubCode(FilesSub::Close));
    call.fields(trap::ServiceWord{handle});
    call.reply(reply, sizeof reply);
    return RecordRemote(ReplyError(reply, call.send()));
}

uint16_t RemoteFileErase(const char *name) {
    if (g_ids.files == 0) return RecordRemote(0xFFFFFFFFu);
    uint8_t reply[4] = {};
    ServiceCall call(g_ids.files, SubCode(FilesSub::Erase));
    trap::ServiceName fields{ClippedRequestText(name)};
    call.fields(fields, {TextBytes(fields.name)});
    call.reply(reply, sizeof reply);
    return RecordRemote(ReplyError(reply, call.send()));
}

// An empty result also means not found and returns false, but unlike an error word it is not
// recorded.
bool RemoteFileSearch(const char *name, uint8_t kind, char *result, size_t size) {
    if (size == 0) return false;
    result[0] = '\0';
    if (g_ids.files == 0) return false;
    ServiceCall call(g_ids.files, SubCode(FilesSub::Search));
    trap::FileSearchFields fields{kind, ClippedRequestText(name)};
    call.fields(fields, {TextBytes(fields.name)});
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
    trap::RunCommandFields fields{setting, ClippedRequestText(command)};
    call.fields(fields, {TextBytes(fields.command)});
    call.reply(reply, sizeof reply);
    return RecordRemote(ReplyError(reply, call.send()));
}

// --- Threads ----------------------------------------------------------------

uint32_t TrapNextThread(uint32_t id, uint8_t *state) {
    *state = trap::kThreadRunnable;
    // Without the service the program is treated as one runnable thread with id 1: asking after 0
    // gives 1, and asking after 1 gives 0, the end of the walk.
    if (g_ids.threads == 0) return id == 0 ? 1 : 0;
    uint8_t reply[5] = {};
    ServiceCall call(g_ids.threads, SubCode(trap::ThreadsSub::Next));
    call.fields(trap::ServiceWord{id});
    call.reply(reply, sizeof reply);
    trap::NextThreadReply answer;
    // A short reply ends the walk too, with the state left at runnable.
    if (!trap::readRecord(reply, call.send(), answer)) return 0;
    *state = answer.state;
    return answer.next;
}

uint32_t TrapSetThread(uint32_t id, uint16_t *error) {
    *error = 0;
    // Matches the single thread 1 that TrapNextThread reports in this case.
    if (g_ids.threads == 0) return 1;
    uint8_t reply[8] = {};
    ServiceCall call(g_ids.threads, SubCode(trap::ThreadsSub::Set));
    call.fields(trap::ServiceWord{id});
    call.reply(reply, sizeof reply);
    size_t got = call.send();
    trap::ErrorWordReply answer;
    bool whole = trap::readRecord(reply, got, answer);
    uint32_t e = ReplyError(reply, got);
    // On failure the result is 0 and the recorded code goes to *error, which was cleared on entry.
    if (e != 0 || !whole) {
        *error = RecordRemote(e ? e : 0xFFFFFFFFu);
        return 0;
    }
    return answer.value;
}

namespace {
uint16_t ThreadCall(trap::ThreadsSub sub, uint32_t id) {
    // Returns 0 and records nothing, so freezing or thawing without the service passes as done.
    if (g_ids.threads == 0) return 0;
    uint8_t reply[4] = {};
    ServiceCall call(g_ids.threads, SubCode(sub));
    call.fields(trap::ServiceWord{id});
    call.reply(reply, sizeof reply);
    return RecordRemote(ReplyError(reply, call.send()));
}
}  // namespace

uint16_t TrapFreezeThread(uint32_t id) { return ThreadCall(trap::ThreadsSub::Freeze, id); }
uint16_t TrapThawThread(uint32_t id) { return ThreadCall(trap::ThreadsSub::Thaw, id); }

// The buffer needs kThreadTextMax + 1 bytes: the trap may fill kThreadTextMax and the NUL comes on
// top. It is emptied first, so an absent service leaves an empty text.
void TrapThreadExtraText(uint32_t id, char *buffer) {
    buffer[0] = '\0';
    if (g_ids.threads == 0) return;
    uint8_t reply[trap::kThreadTextMax + 1] = {};
    ServiceCall call(g_ids.threads, SubCode(trap::ThreadsSub::ExtraText));
    call.fields(trap::ServiceWord{id});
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
    trap::CountReply answer;
    // A result of 0 covers an absent service and a short reply alike.
    return trap::readRecord(reply, call.send(), answer) ? answer.count : 0;
}

bool TrapOverlaySection(uint16_t number, AddressRecord *entry, uint32_t *size) {
    if (g_ids.overlays == 0) return false;
    uint8_t reply[6] = {};
    ServiceCall call(g_ids.overlays, SubCode(trap::OverlaysSub::Section));
    call.fields(trap::ServiceShort{number});
    call.reply(reply, sizeof reply);
    trap::OverlaySectionReply answer;
    // Segment 0 marks a section that does not exist; entry and size are then left unchanged. The
    // trap gets the number as given, but the entry keeps its low 15 bits: 0x8003 is stored as 3.
    if (!trap::readRecord(reply, call.send(), answer) || answer.segment == 0) return false;
    *entry = AddressRecord{0, answer.segment, static_cast<uint16_t>(number & kSectionNumberMask)};
    *size = answer.size;
    return true;
}

uint16_t TrapOverlayGetState(void *state, uint16_t size) {
    if (g_ids.overlays == 0) return 0;
    ServiceCall call(g_ids.overlays, SubCode(trap::OverlaysSub::GetState));
    // The state goes straight into the caller's memory, and the returned length is at most size.
    call.reply(state, size);
    return static_cast<uint16_t>(call.send());
}

// Sends the bytes unchanged and offers no out-piece, so there is no result to report.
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
    call.fields(trap::ServiceAddress{*address});
    call.reply(reply, sizeof reply);
    trap::ServiceAddress translated;
    // An address that comes back the same counts as not translated, so true means that *address
    // has changed.
    if (!trap::readRecord(reply, call.send(), translated) || translated.address == *address) return false;
    *address = translated.address;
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
        call.fields(trap::ServiceAddress{at});
        call.reply(reply, sizeof reply);
        trap::OverlayWalkReply answer;
        // The reply that ends the walk carries no section to report, so it is tested before the
        // callback, which must not be null.
        if (!trap::readRecord(reply, call.send(), answer) || answer.more == 0) return;
        at = answer.section;
        loaded(at);
    }
}
