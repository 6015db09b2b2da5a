// A hostile trap: every reply is random bytes with a random claimed length,
// and the maximum message size is random (tiny ones included). Every client
// routine must finish without reading or writing outside its buffers (run
// under the sanitizer build to see overreads) and without hanging.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "dravik/h/file_layer.h"
#include "dravik/h/literals.h"
#include "dravik/h/trap_link.h"
#include "dravik/h/trap_requests.h"
#include "dravik/h/trap_service_calls.h"
#include "dravik/h/ui_services.h"

namespace {

std::mt19937 g_random(20261227);

unsigned Pick(unsigned limit) { return std::uniform_int_distribution<unsigned>(0, limit)(g_random); }

uint16_t HostileRequest(uint16_t, const TrapMessagePiece *, uint16_t outCount, const TrapMessagePiece *out) {
    // Fill each piece (the trap's contract bounds it by the piece), often
    // without a NUL anywhere, and claim any length but the failure value.
    for (uint16_t i = 0; i < outCount; ++i) {
        uint8_t *p = static_cast<uint8_t *>(out[i].data);
        unsigned fill = Pick(out[i].length);
        for (unsigned j = 0; j < fill; ++j) p[j] = static_cast<uint8_t>(Pick(3) ? Pick(255) | 1 : 0);
    }
    return static_cast<uint16_t>(Pick(3) ? Pick(0xFFFE) : Pick(16));
}

}  // namespace

TEST(TrapHostile, EveryClientRoutineSurvivesRandomReplies) {
    InstallUiServices(UiServices{});
    InitLiterals();
    TrapLinkState &link = TrapLink();
    for (int round = 0; round < 300; ++round) {
        link.entries = TrapEntries{};
        link.entries.request = HostileRequest;
        link.failureHook = nullptr;
        link.version = TrapVersion{17, static_cast<uint8_t>(Pick(1)), 0};
        link.maxMessage = static_cast<uint16_t>(Pick(3) ? Pick(40) : Pick(0xFFFF));
        FreeMachineDataCache();
        InitTrapServices();  // random service ids and conventions

        TargetAddress at{Pick(0xFFFFFFFF), static_cast<uint16_t>(Pick(0xFFFF))};
        std::vector<uint8_t> buffer(Pick(3000) + 1);
        char text[300];
        TrapReqReadMem(at, buffer.data(), buffer.size());
        TrapReqWriteMem(at, buffer.data(), buffer.size());
        TrapReqChecksumMem(at, 16);
        TrapReqFindService("Files");
        TrapGetSysConfig();
        TrapReqGoStep(Pick(1));
        uint32_t a = 0, b = 0;
        TrapReqMapAddr(&at, 1, &a, &b);
        TrapReqSetWatch(at, 4, &a, &b);
        TrapReqSetBreak(at);
        TrapReqLibraryName(0, text, Pick(sizeof text - 1) + 1);
        TrapReqErrorText(Pick(40), text);
        TrapReqMessageText(text, Pick(sizeof text - 1) + 1);
        const char command[] = "prog args\xff";
        const char *end, *parameters;
        TrapReqSplitCommand(command, &end, &parameters);
        EXPECT_TRUE(end >= command && end <= command + 9);
        EXPECT_TRUE(parameters >= command && parameters <= command + 9);
        uint8_t data[64];
        TrapReqMachineData(at, static_cast<uint8_t>(Pick(2)), data, Pick(8), data, Pick(sizeof data));
        TrapReadRegisterBlock(buffer.data(), static_cast<uint16_t>(std::min<size_t>(buffer.size(), 304)));
        uint8_t state;
        uint16_t error;
        TrapNextThread(0, &state);
        TrapSetThread(1, &error);
        char threadText[81];
        TrapThreadExtraText(1, threadText);
        EXPECT_LE(std::strlen(threadText), 80u);
        RemoteGetEnv("HOME", text, Pick(sizeof text - 1) + 1);
        RemoteFileSearch("x", trap::kSearchOther, text, Pick(sizeof text - 1) + 1);
        int64_t h = RemoteFileOpen("/nonexistent/x", trap::kFileModeRead);
        if (h >= 0) {
            RemoteFileRead(static_cast<uint32_t>(h), buffer.data(), buffer.size());
            RemoteFileWrite(static_cast<uint32_t>(h), buffer.data(), buffer.size());
            RemoteFileClose(static_cast<uint32_t>(h));
        }
        AddressRecord entry;
        TrapOverlaySection(1, &entry, &a);
        TrapOverlayWalk([](const TargetAddress &) {});
        TrapReqNextAlias(nullptr);
    }
    link.entries = TrapEntries{};
    FreeMachineDataCache();
    ResetTrapServices();
}
