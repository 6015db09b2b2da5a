// Overlay sections against the scripted trap's Overlays service: the
// section table, the loaded-section walk, section and real forms, loading
// a section, tables the trap describes wrongly, break points that go in
// only while their section is loaded, and the instruction pointer.
#include <cstring>
#include <string>
#include <vector>

#include "hosting/mad_manager.h"
#include "dig/plugin_frame.h"
#include "dravik/engine/overlays.h"
#include "dravik/engine/trap_stop_cache.h"
#include "dravik/h/brk_points.h"
#include "dravik/h/mstate.h"
#include "dravik/tests/trap_fixture.h"
#include "hosting/plugin_start.h"
#include "platform/task/task.h"

namespace {

std::vector<std::string> g_errors;

class Overlays : public TrapTest {
protected:
    void SetUp() override {
        TrapTest::SetUp();
        UiServices s{};
        s.ShowErrorBox = [](const char *text) { g_errors.push_back(text); };
        InstallUiServices(s);
        g_errors.clear();
        DropSectionTable();
        InitMachineStates();
    }
    void TearDown() override {
        DropSectionTable();
        FiniMachineStates();
        TrapTest::TearDown();
    }
};

const char *kService = "reply 04 \"Overlays\" 00 => d:0 d:5\n";

// Eight sections (a state of 4 bytes): 1 at 0x1000 for 0x20 paragraphs, 2 at
// 0x1010 overlapping it, 3 at 0x2000; the others unknown to the trap.
// Sections 2 and 3 are loaded: 2 at its base, 3 at 0x3000. The walk first
// names a section the table does not have.
std::string Table() {
    return std::string(kService) +
           "reply 05 d:5 00 => w:4\n"
           "reply 05 d:5 01 w:1 => w:0x1000 d:0x200\n"
           "reply 05 d:5 01 w:2 => w:0x1010 d:0x100\n"
           "reply 05 d:5 01 w:3 => w:0x2000 d:0x100\n"
           "reply 05 d:5 01 => w:0 d:0\n"
           "reply 05 d:5 02 => 06 00 00 00\n"
           "reply 05 d:5 06 d:0 w:0 => 01 d:0x50000000 w:99\n"
           "reply 05 d:5 06 d:0x50000000 w:99 => 01 d:0x30000000 w:3\n"
           "reply 05 d:5 06 d:0x30000000 w:3 => 01 d:0x10100000 w:2\n"
           "reply 05 d:5 06 => 00 z:6\n";
}

AddressRecord Real(uint16_t segment) { return AddressRecord{0x44, segment, 0}; }

// An architecture whose instruction pointer is one address kept here, as
// the plug-in would hand it over: in real form.
AddressRecord g_ip;
uint16_t SpecialGet(uint16_t, const MadRegisterBlock *, AddressRecord *out) {
    *out = g_ip;
    return 1;
}
void SpecialSet(uint16_t, MadRegisterBlock *, const AddressRecord *a) { g_ip = *a; }
MadRoutineTable g_arch;
PluginFrame g_frame;
const MadRoutineTable *LoadArch(MadStatus *s, const MadHostTable *) { return MadFrameLoad(&g_arch, s); }
void UnloadArch() { PostPluginQuit(g_frame); }
int StartArch(const char *tail, const TaskServices *services) {
    return RunPluginTask(g_frame, tail, services, reinterpret_cast<void *>(LoadArch), reinterpret_cast<void *>(UnloadArch));
}

// Sections 1 and 3 have code the trap reads back; breaks answer their old
// contents.
std::string TableWithCode() { return Table() + "reply 0a => 90\nreply 18 => d:0x90\n"; }

bool Sent(const std::string &requests, const char *line) { return requests.find(line) != std::string::npos; }

}  // namespace

TEST_F(Overlays, SectionFormAndRealFormFollowTheLoadedSections) {
    StartScripted(Table());
    InitTrapServices();
    LoadSectionTable();
    ASSERT_EQ(OverlayStateSize(), 4);
    ASSERT_EQ(SectionCount(), 8u);
    uint16_t base, end, displacement;
    ASSERT_TRUE(SectionInfo(1, &base, &end, &displacement));
    EXPECT_EQ(base, 0x1000);
    EXPECT_EQ(end, 0x1020);
    ASSERT_TRUE(SectionInfo(4, &base, &end, &displacement));
    EXPECT_EQ(base, 0);  // unknown: matches no address
    EXPECT_EQ(end, 0);
    EXPECT_FALSE(SectionInfo(9, &base, &end, &displacement));

    EXPECT_TRUE(SectionLoaded(0, kOverlayTrapState));
    EXPECT_FALSE(SectionLoaded(1, kOverlayTrapState));
    EXPECT_TRUE(SectionLoaded(2, kOverlayTrapState));
    EXPECT_TRUE(SectionLoaded(3, kOverlayTrapState));
    EXPECT_TRUE(SectionLoaded(9, kOverlayTrapState));  // above the count
    ASSERT_TRUE(SectionInfo(3, &base, &end, &displacement));
    EXPECT_EQ(displacement, 0x1000);  // loaded at 0x3000

    struct Row {
        uint16_t real;
        uint16_t section, segment;
    } rows[] = {
        {0x3005, 0x8003, 0x2005},  // section 3 loaded away from its base
        {0x1015, 0x8002, 0x1015},  // 1 holds it too, but only 2 is loaded
        {0x1005, 0x8000, 0x1005},  // section 1 is not loaded: no section
        {0x5000, 0x8000, 0x5000},
    };
    for (const Row &r : rows) {
        AddressRecord a = Real(r.real);
        AddrRealToSection(&a);
        EXPECT_EQ(a.section, r.section) << std::hex << r.real;
        EXPECT_EQ(a.segment, r.segment) << std::hex << r.real;
        AddrSectionToReal(&a);
        EXPECT_EQ(a.segment, r.real) << std::hex << r.real;
        // Section 0 stays in section form; a found section comes back in
        // real form, its number kept.
        EXPECT_EQ(a.section, r.section == 0x8000 ? 0x8000 : r.section & 0x7FFF) << std::hex << r.real;
    }

    // By the machine state's own state, sections 1 and 2 loaded: the
    // lower-numbered of two overlapping sections wins.
    uint8_t *state = MachineOverlayState();
    ASSERT_NE(state, nullptr);
    state[0] = 0x03;
    AddressRecord a = Real(0x1015);
    AddrFindSection(&a, kOverlayMachineState);
    EXPECT_EQ(a.section, 0x8001);
    EXPECT_EQ(a.segment, 0x1015);
}

TEST_F(Overlays, LoadingASectionWritesAStateWithItsBitOnly) {
    StartScripted(Table());
    InitTrapServices();
    LoadSectionTable();
    ClearTranscript();
    LoadSection(2);  // loaded already: nothing is written
    EXPECT_EQ(Requests().find("05 05 00 00 00 03"), std::string::npos) << Requests();
    LoadSection(1);
    EXPECT_NE(Requests().find("05 05 00 00 00 03 01 00 00 00\n"), std::string::npos) << Requests();
    ClearTranscript();
    // The machine state's own state goes back before the program runs.
    MachineOverlayState()[0] = 0x06;
    WriteOverlayState();
    EXPECT_NE(Requests().find("05 05 00 00 00 03 06 00 00 00\n"), std::string::npos) << Requests();
}

// Each step of the history keeps which sections were loaded: undo brings
// the older state back and redo the newer, and the state the program is
// given before it runs is the one of the step in view.
TEST_F(Overlays, EachHistoryStepKeepsItsOwnOverlayState) {
    StartScripted(Table());
    InitTrapServices();
    InitMachineStates();
    LoadSectionTable();
    ReadOverlayState();
    ASSERT_EQ(MachineOverlayState()[0], 0x06);
    ASSERT_TRUE(BeginStateChange(kStepExecution));
    MachineOverlayState()[0] = 0x01;  // the step loaded section 1 only
    EXPECT_TRUE(SectionLoaded(1, kOverlayMachineState));
    MoveUndoPosition(-1);
    EXPECT_EQ(MachineOverlayState()[0], 0x06);
    EXPECT_FALSE(SectionLoaded(1, kOverlayMachineState));
    ClearTranscript();
    WriteOverlayState();
    EXPECT_NE(Requests().find("05 05 00 00 00 03 06 00 00 00\n"), std::string::npos) << Requests();
    MoveUndoPosition(1);
    EXPECT_EQ(MachineOverlayState()[0], 0x01);
    // A step that changed nothing else but the sections is not collapsed.
    ASSERT_TRUE(BeginStateChange(kStepExecution));
    MachineOverlayState()[0] = 0x04;
    CollapseUnchangedState();
    EXPECT_EQ(UndoStepCount(), 2);
}

// Memory read at a section-form address: a section not loaded is loaded
// first, and the trap is asked at the section's real segment.
TEST_F(Overlays, MemoryOfASectionIsReadWhereTheSectionLies) {
    StartScripted(Table());
    InitTrapServices();
    LoadSectionTable();
    ClearTranscript();
    uint8_t bytes[2];
    // Section 3 lies at 0x3000 (the trap's state is read once to know it).
    ReadProgramMemory(AddressRecord{0x10, 0x2000, 0x8003}, bytes, sizeof bytes);
    std::string requests = Requests();
    EXPECT_TRUE(requests.ends_with("\n0a 10 00 00 00 00 30 02 00\n")) << requests;
    EXPECT_EQ(requests.find("05 05 00 00 00 03"), std::string::npos) << requests;
    ClearTranscript();
    ReadProgramMemory(AddressRecord{0x10, 0x1000, 0x8001}, bytes, sizeof bytes);  // section 1, not loaded
    requests = Requests();
    size_t load = requests.find("05 05 00 00 00 03 01 00 00 00\n");
    ASSERT_NE(load, std::string::npos) << requests;
    EXPECT_NE(requests.find("0a 10 00 00 00 00 10 02 00\n", load), std::string::npos) << requests;
    ClearTranscript();
    ReadProgramMemory(AddressRecord{0x10, 0x2b, 0}, bytes, sizeof bytes);  // real form: as it is
    EXPECT_EQ(Requests(), "0a 10 00 00 00 2b 00 02 00\n");
}

TEST_F(Overlays, WithoutOverlaysAddressesStayAsTheyAre) {
    StartScripted("");
    InitTrapServices();
    LoadSectionTable();
    EXPECT_EQ(OverlayStateSize(), 0);
    EXPECT_TRUE(SectionLoaded(0, kOverlayTrapState));
    EXPECT_FALSE(SectionLoaded(1, kOverlayTrapState));
    AddressRecord a = Real(0x1234);
    AddrRealToSection(&a);
    EXPECT_EQ(a, Real(0x1234));
    AddrFindSection(&a, kOverlayTrapState);
    EXPECT_EQ(a.section, 0x8000);
    EXPECT_EQ(a.segment, 0x1234);
    AddrSectionToReal(&a);
    EXPECT_EQ(a.section, 0x8000);
    a.section = 0x8005;
    EXPECT_FALSE(TranslateOverlayReturn(&a));
    EXPECT_EQ(a.section, 0x8000);  // the number cleared, the form kept
    EXPECT_EQ(MachineOverlayState(), nullptr);
    ClearTranscript();
    EXPECT_FALSE(InOverlayMachinery(Real(0x1234)));
    EXPECT_EQ(Requests(), "");  // a trace step costs no request
}

TEST_F(Overlays, ATableOutOfRangeIsRefusedWithAMessage) {
    struct Row {
        std::string rules;
        const char *reason;
    } rows[] = {
        {"reply 05 d:5 00 => w:2\n", "its state holds no section bitmap"},
        {"reply 05 d:5 00 => w:5000\n", "it has more sections than an address can number"},
        {"reply 05 d:5 00 => w:4\nreply 05 d:5 01 w:1 => w:0x1000 d:0x100\n"
         "reply 05 d:5 01 w:2 => w:0xFFF0 d:0x1000\nreply 05 d:5 01 => w:0 d:0\n",
         "section 2 lies past the end of the segment space"},
    };
    for (const Row &r : rows) {
        StopTrap();
        DropSectionTable();
        g_errors.clear();
        StartScripted(std::string(kService) + r.rules);
        InitTrapServices();
        LoadSectionTable();
        EXPECT_EQ(OverlayStateSize(), 0) << r.reason;
        EXPECT_EQ(SectionCount(), 0u) << r.reason;
        ASSERT_EQ(g_errors.size(), 1u) << r.reason;
        EXPECT_EQ(g_errors[0], std::string("The trap's overlay table is not valid: ") + r.reason);
        // The program is debugged without overlays.
        AddressRecord a = Real(0x1000);
        AddrRealToSection(&a);
        EXPECT_EQ(a, Real(0x1000));
    }
}

// A break in a section the machine state has not loaded is not written (the
// code there is some other section's), nor cleared, nor taken as hit; once
// the section is loaded it goes in at the section's real segment.
TEST_F(Overlays, BreakPointsGoInOnlyWhileTheirSectionIsLoaded) {
    StartScripted(TableWithCode());
    InitTrapServices();
    LoadSectionTable();
    ReadOverlayState();  // as at the program's load: the walk places section 3
    InitBreakPoints();
    const char *kInSection1 = "18 10 00 00 00 00 10\n";
    const char *kInSection3 = "18 10 00 00 00 00 30\n";  // 3 lies at 0x3000
    ASSERT_NE(SetBreakPointAt(AddressRecord{0x10, 0x1000, 0x8001}), nullptr);
    ASSERT_NE(SetBreakPointAt(AddressRecord{0x10, 0x2000, 0x8003}), nullptr);
    MachineOverlayState()[0] = 0x04;  // section 3 only
    ClearTranscript();
    InsertBreakPoints(true);
    std::string requests = Requests();
    EXPECT_TRUE(Sent(requests, kInSection3)) << requests;
    EXPECT_FALSE(Sent(requests, kInSection1)) << requests;
    for (BreakPointRecord *bp = BreakPointList(); bp != nullptr; bp = bp->next)
        EXPECT_EQ((bp->flags1 & kBrkInserted) != 0, AddrSectionNumber(bp->address) == 3);
    RemoveBreakPoints();
    SendHeldBreakClears();
    requests = Requests();
    EXPECT_FALSE(Sent(requests, "19 10 00 00 00 00 10")) << requests;

    MachineOverlayState()[0] = 0x05;  // the program loaded section 1 as well
    ClearTranscript();
    InsertBreakPoints(true);
    requests = Requests();
    EXPECT_TRUE(Sent(requests, kInSection1)) << requests;
    RemoveBreakPoints();
    RemoveAllBreakPoints();
    SendHeldBreakClears();
}

// Setting the instruction pointer into a section that is not loaded has the
// trap load it and keeps the resulting state as the machine state's; the
// register readers give it back in section form.
TEST_F(Overlays, TheInstructionPointerLoadsItsSectionAndReadsInSectionForm) {
    g_arch = *MADFallbackTable();
    g_arch.reg_special_get = SpecialGet;
    g_arch.reg_special_set = SpecialSet;
    platform::RegisterStaticModule("ipkeeper.so", StartArch);
    ASSERT_EQ(MADRegister(kMadArchX86, "ipkeeper", "Keeper"), 0);
    MADSelectArch(kMadArchX86);
    ASSERT_EQ(LoadMadByType(kMadArchX86), 0);
    // Once section 1 is loaded (the written state asks for it), the trap
    // reports it at 0x4000.
    std::string script = Table();
    auto replace = [&](const std::string &from, const std::string &to) { script.replace(script.find(from), from.size(), to); };
    replace("reply 05 d:5 02 => 06 00 00 00\n", "once 05 d:5 02 => 06 00 00 00\nonce 05 d:5 02 => 06 00 00 00\n"
                                                "reply 05 d:5 02 => 07 00 00 00\n");
    replace("reply 05 d:5 06 => 00", "reply 05 d:5 06 d:0x10100000 w:2 => 01 d:0x40000000 w:1\nreply 05 d:5 06 => 00");
    StartScripted(script);
    InitTrapServices();
    InitMachineStates();
    LoadSectionTable();
    ReadOverlayState();
    ASSERT_EQ(MachineOverlayState()[0], 0x06);
    ClearTranscript();
    SetCurrentIP(AddressRecord{0x20, 0x1000, 0x8001});
    std::string requests = Requests();
    EXPECT_TRUE(Sent(requests, "05 05 00 00 00 03 06 00 00 00\n")) << requests;  // the state's own first
    EXPECT_TRUE(Sent(requests, "05 05 00 00 00 03 01 00 00 00\n")) << requests;  // then the load
    EXPECT_EQ(MachineOverlayState()[0], 0x07);
    EXPECT_EQ(g_ip, (AddressRecord{0x20, 0x4000, 0x0001}));  // the plug-in gets the real segment
    EXPECT_EQ(CurrentIPAddress(), (AddressRecord{0x20, 0x1000, 0x8001}));
    g_ip = AddressRecord{0x20, 0x3008, 0};
    EXPECT_EQ(CurrentIPAddress(), (AddressRecord{0x20, 0x2008, 0x8003}));
    // Outside every section: section form with section 0.
    g_ip = AddressRecord{0x20, 0x7000, 0};
    EXPECT_EQ(CurrentSPAddress(), (AddressRecord{0x20, 0x7000, 0x8000}));
    FiniMachineStates();
    MADFiniAll();
}

// Where a trace step ends: an overlay vector (its routine comes back in
// section form) and the manager's return into an overlay are the overlay
// machinery, where the trace runs on; the program's own code is not.
TEST_F(Overlays, TraceStepsRunOnThroughTheOverlayMachinery) {
    StartScripted(Table() +
                  "reply 05 d:5 04 d:0x10 w:0x1000 => d:0x80 w:0x3000\n"
                  "reply 05 d:5 05 d:0x30 w:0x5000 => d:0x40 w:0x3000\n"
                  "reply 05 d:5 04 => d:0x50 w:0x6000\n"  // as asked: no vector
                  "reply 05 d:5 05 => d:0x50 w:0x6000\n");
    InitTrapServices();
    LoadSectionTable();
    ReadOverlayState();
    AddressRecord vector{0x10, 0x1000, 0};
    ASSERT_TRUE(TranslateOverlayVector(&vector));
    EXPECT_EQ(vector, (AddressRecord{0x80, 0x2000, 0x8003}));
    EXPECT_TRUE(InOverlayMachinery(AddressRecord{0x10, 0x1000, 0}));
    EXPECT_TRUE(InOverlayMachinery(AddressRecord{0x30, 0x5000, 0}));
    EXPECT_FALSE(InOverlayMachinery(AddressRecord{0x50, 0x6000, 0}));
}
