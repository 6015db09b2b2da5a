// libFuzzer target over the sample-file reader: any bytes as a sample file
// must load or be refused, never crash, overread or hang. The plug-ins and
// the attribution are left out: they never see the raw file.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "hosting/dip_manager.h"
#include "pellor/attribution.h"
#include "pellor/executable.h"
#include "pellor/plugin_clients.h"
#include "pellor/sample_reader.h"
#include "pellor/sample_release.h"

// ---- what the reader calls beyond itself, without plug-ins

ProfImage *g_current_image = nullptr;
void SelectMachineArchitecture(MadArchCode, SampleFile &) {}
bool ReadOverlayTables(SampleFile &) { return true; }
void PrepareSampleFile(SampleFile &file) { g_current_sample = &file; }
uint16_t DIPMoreMem(uint16_t) { return 1; }
DipProcess *DIPSetProcess(DipProcess *) { return nullptr; }
void DIPDestroyProcess(DipProcess *) {}

namespace {

std::string input_path;

void RemoveInput() {
    if (!input_path.empty()) unlink(input_path.c_str());
}

const std::string &InputPath() {
    if (input_path.empty()) {
        char name[] = "/tmp/sample_reader_fuzz_XXXXXX";
        int fd = mkstemp(name);
        if (fd >= 0) close(fd);
        input_path = name;
        std::atexit(RemoveInput);
    }
    return input_path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::FILE *f = std::fopen(InputPath().c_str(), "wb");
    if (f == nullptr) return 0;
    // Inputs starting with an odd byte get a good trailer after the rest, so
    // that the fuzzer reaches the records without having to find one.
    bool add_trailer = size > 0 && (data[0] & 1);
    if (add_trailer) ++data, --size;
    std::fwrite(data, 1, size, f);
    if (add_trailer) {
        const uint8_t trailer[8] = {0xED, 0xDE, 2, 2, 0, 0, 0, 0};
        std::fwrite(trailer, 1, sizeof trailer, f);
    }
    std::fclose(f);
    std::freopen("/dev/null", "w", stdout);  // the refusals are printed
    g_sample_name = InputPath();
    LoadSampleFile();
    ReleaseAllSampleFiles();
    return 0;
}
