// What every reader plug-in's frame does the same way over its own reader:
// the task frame, the start-up that makes the reader over the host
// callbacks, the load and unload entries, and the source-line routines of
// the table, which the readers answer alike.
#pragma once

#include <new>

#include "dig/plugin_frame.h"
#include "dipplugins/common/host_bridge.h"

namespace dip {

template <class Reader>
struct ReaderFrame {
    static inline PluginFrame frame;
    static inline Reader *reader = nullptr;
    static inline const DipRoutineTable *table = nullptr;

    static DipStatus Startup() {
        if (reader == nullptr) {
            static kelmor::Host h;
            h = HostBridge::Make();
            reader = new (std::nothrow) Reader(h);
            if (reader == nullptr) return DipError(kDipNoMemory);
        }
        return 0;
    }

    static const DipRoutineTable *Load(DipStatus *status, const DipHostTable *h) {
        HostBridge::host = h;
        return DipFrameLoad(table, Startup, status);
    }

    // The host calls no routine of the table after the unload entry.
    static void Unload() {
        delete reader;
        reader = nullptr;
        PostPluginQuit(frame);
    }

    static int TaskMain(const DipRoutineTable *routines, const char *tail, const TaskServices *services) {
        table = routines;
        return RunPluginTask(frame, tail, services, reinterpret_cast<void *>(Load), reinterpret_cast<void *>(Unload));
    }

    // The cue routines both readers answer the same way (the cue's file id
    // is the reader's own).
    static void SetCueRoutines(DipRoutineTable &t) {
        t.cue_mod = [](DipImagePart *, DipCuePart *cue) -> uint16_t { return reader->CueMod(CPart(cue)); };
        t.cue_file = [](DipImagePart *image, DipCuePart *cue, char *buf, uint16_t size) -> uint16_t {
            return Guard<uint16_t>(0, [&] { return reader->CueFile(CPart(image), CPart(cue), buf, size); });
        };
        t.cue_adjust = [](DipImagePart *image, DipCuePart *cue, int16_t n, DipCuePart *out) -> DipStatus {
            return Guard<DipStatus>(DipError(kDipNoMemory),
                                    [&] { return reader->CueAdjust(CPart(image), CPart(cue), n, Part(out)); });
        };
        t.cue_line = [](DipImagePart *image, DipCuePart *cue) -> uint32_t {
            return Guard<uint32_t>(0, [&] { return reader->CueLine(CPart(image), CPart(cue)); });
        };
        t.cue_column = [](DipImagePart *, DipCuePart *) -> uint16_t { return 0; };
        t.cue_addr = [](DipImagePart *image, DipCuePart *cue) -> AddressRecord {
            return Guard<AddressRecord>(NullAddress, [&] { return reader->CueAddr(CPart(image), CPart(cue)); });
        };
        t.line_cue = [](DipImagePart *image, uint16_t m, uint32_t file, uint32_t line, uint16_t,
                        DipCuePart *out) -> DipSearchResult {
            return Guard<DipSearchResult>(kSearchFailed, [&] {
                return static_cast<DipSearchResult>(reader->LineCue(CPart(image), m, file, line, Part(out)));
            });
        };
        t.addr_cue = [](DipImagePart *image, uint16_t m, AddressRecord a, DipCuePart *out) -> DipSearchResult {
            return Guard<DipSearchResult>(kSearchFailed, [&] {
                return static_cast<DipSearchResult>(reader->AddrCue(CPart(image), m, a, Part(out)));
            });
        };
        t.cue_cmp = [](DipImagePart *, DipCuePart *a, DipCuePart *b) -> int16_t {
            return reader->CueCmp(CPart(a), CPart(b));
        };
    }
};

} // namespace dip
