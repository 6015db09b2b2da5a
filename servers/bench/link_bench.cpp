// Request round trips per second through each remote link against the TCP
// link, on the same machine in the same run: the debugger's trap client and
// its server (serving trelm), reading words of the same program (each
// round trip another word, so that no read is answered from what the
// debugger keeps of the last ones).
// The links are measured in turn, in rounds, and each round checks every
// value read. Prints min and median per link, the ratios to TCP, and the load.
// Run: KELMOR=<build> <build>/bench/link_bench
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "dravik/h/literals.h"
#include "dravik/h/trap_link.h"
#include "dravik/h/trap_requests.h"
#include "dravik/h/ui_services.h"
#include "platform/parport/parport.h"
#include "servers/tests/server_process.h"
#include "tests/support/shell.h"
#include "dravik/wiring/engine_wiring.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRoundTrips = 2000;
constexpr int kRounds = 5;
// The round trips read words this far apart within the 1 MB block.
constexpr uint32_t kWordSpacing = 512;

struct Link {
    const char *name;
    const char *server;
    std::string parameter;  // the server's; "{port}" for TCP
    std::string (*trapText)(const ServerProcess &);
    std::vector<double> rates;
};

// One run: round trips per second, or 0 when a value read was wrong.
double Measure(Link &link, const std::string &program, uint32_t blob) {
    ServerProcess server;
    server.program = link.server;
    if (!server.Start({"-Trap=" + BuildDir() + "/binw/trelm.so", "-Once", link.parameter})) return 0;
    char error[256];
    std::string trap = link.trapText(server);
    if (StartTrapOrError(trap.c_str(), error) != nullptr) return 0;
    std::string command = program + '\0' + '\0' + '\xff';
    uint32_t module = 0;
    TrapReqLoadProgram(command.data(), false, &module);
    bool right = true;
    auto t0 = Clock::now();
    for (int i = 0; i < kRoundTrips; ++i) {
        uint32_t value = 0xFFFFFFFF;
        uint32_t at = blob + static_cast<uint32_t>(i) * kWordSpacing;
        right = right && TrapReqReadMem({at, 0x2b}, &value, sizeof value) == sizeof value;
        right = right && value == 0;  // the block is filled only once the program runs
    }
    double rate = kRoundTrips / std::chrono::duration<double>(Clock::now() - t0).count();
    TrapReqKillProgram();
    StopTrap();
    server.Wait();
    return right ? rate : 0;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

std::string Load() {
    std::ifstream in("/proc/loadavg");
    std::string line;
    std::getline(in, line);
    return line;
}

}  // namespace

int main() {
    WireEngine();
    if (std::getenv("KELMOR") == nullptr) {
        std::fprintf(stderr, "set KELMOR to the build tree\n");
        return 2;
    }
    char dir[] = "/tmp/link_bench_XXXXXX";
    if (mkdtemp(dir) == nullptr) return 1;
    std::string cable = std::string(dir) + "/cable";
    parport::MakeCable(cable, parport::kCableByte);
    setenv("KELMOR_PARALLEL_CABLE", cable.c_str(), 1);
    setenv("KELMOR_NETBIOS_LAN", dir, 1);
    setenv("KELMOR_IPX_NETWORK", dir, 1);
    InstallUiServices(UiServices{});
    InitLiterals();
    std::string program = BuildDir() + "/m32/trap_target";
    uint32_t blob = static_cast<uint32_t>(
        std::strtoul(ShellOutput("nm " + program + " | awk '$3 == \"blob\" { print $1 }'").c_str(), nullptr, 16));
    Link links[] = {
        {"tcp", "dostrel", "{port}", [](const ServerProcess &s) { return "tcplink;127.0.0.1:" + std::to_string(s.port); }, {}},
        {"netbios", "cravish", "bench", [](const ServerProcess &) { return std::string("nblink;bench"); }, {}},
        {"parallel", "plombet", "1", [](const ServerProcess &) { return std::string("parlink;1"); }, {}},
        {"ipx", "hurvell", "bench", [](const ServerProcess &) { return std::string("ipxlink;bench"); }, {}},
    };
    constexpr size_t kLinks = sizeof links / sizeof links[0];
    std::string before = Load();
    for (int round = 0; round < kRounds; ++round)
        for (size_t i = 0; i < kLinks; ++i) {
            Link &l = links[(i + round) % kLinks];  // each link takes each place in turn
            l.rates.push_back(Measure(l, program, blob));
        }
    double tcp = Median(links[0].rates);
    for (Link &l : links) {
        double min = *std::min_element(l.rates.begin(), l.rates.end());
        std::printf("%-8s round trips per second: min %.0f, median %.0f, ratio to tcp %.2f\n", l.name, min,
                    Median(l.rates), tcp > 0 ? Median(l.rates) / tcp : 0);
    }
    std::printf("load before: %s; after: %s\n", before.c_str(), Load().c_str());
    std::system((std::string("rm -rf ") + dir).c_str());
    return 0;
}
