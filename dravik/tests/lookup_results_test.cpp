/*
 * Tests how PickLookupResult cuts a list of lookup results down to one, and how the rows offered
 * to the user read. MakeList builds a linked list whose handles carry ids, and the fakes installed
 * in SetUp turn these ids into addresses, names and images, with g_fakes as the shared table. A
 * test builds its list first and then calls Pick, which may edit list_ in place and notes a
 * failure in failed_.
 */
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dravik/engine/lookup_results.h"
#include "engine_fixture.h"

namespace {

// A fake result: the handle bytes hold an id; ids map to an address (0 for
// a failing location, 1 for the null address).
struct Fake {
    int id;
    uint32_t offset;
};
// The lambdas in SetUp capture nothing, so they reach the test's data through these globals; -1
// rows means that no dialog was opened.
std::vector<Fake> g_fakes;
int g_dialog_rows = -1;
int g_dialog_answer = 0;

int IdOf(DipSymHandle *sym) {
    int id;
    std::memcpy(&id, sym, sizeof id);
    return id;
}

// Goes from the last id to the first and puts each entry in front, so the list keeps the order of
// the argument. It overwrites g_fakes, so only the ids of the latest list have addresses.
SymLookupResultEntry *MakeList(std::vector<Fake> fakes) {
    g_fakes = fakes;
    SymLookupResultEntry *head = nullptr;
    for (size_t i = fakes.size(); i-- > 0;) {
        auto *e = static_cast<SymLookupResultEntry *>(std::calloc(1, sizeof(SymLookupResultEntry) + 16));
        e->next = head;
        std::memcpy(SymLookupResultHandle(e), &fakes[i].id, sizeof(int));
        head = e;
    }
    return head;
}

std::vector<int> Ids(SymLookupResultEntry *list) {
    std::vector<int> ids;
    for (; list != nullptr; list = list->next) ids.push_back(IdOf(SymLookupResultHandle(list)));
    return ids;
}

class LookupResultsTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Copied before the fakes go in, so that TearDown can put the former services back.
        saved_ = LookupResultServiceTable();
        LookupResultServices &s = LookupResultServiceTable();
        s.SymLocation = [](DipSymHandle *sym, LocationContext *, LocationList *out) -> DipStatus {
            for (const Fake &f : g_fakes) {
                if (f.id != IdOf(sym)) continue;
                if (f.offset == 0) return 0x4001;
                out->count = 1;
                out->piece[0].kind_offset = 0;
                // With {3, 0x2000} the address is 0x2000 with 0x23 as its second field; with {4,
                // 1} both are 0.
                out->piece[0].address = {f.offset == 1 ? 0u : f.offset, static_cast<uint16_t>(f.offset == 1 ? 0 : 0x23), 0};
            }
            return kDipOk;
        };
        s.SymName = [](DipSymHandle *sym, LocationContext *, uint8_t kind, char *buf, uint16_t size) -> uint16_t {
            std::string name = kind == 3 && IdOf(sym) == 2 ? "" : "sym" + std::to_string(IdOf(sym)) + "_k" + std::to_string(kind);
            snprintf(buf, size, "%s", name.c_str());
            return static_cast<uint16_t>(name.size());
        };
        s.ImageQualifier = [](DipSymHandle *sym) { return IdOf(sym) == 3 ? "libc.so.6" : ""; };
        UiServices ui{};
        ui.ChooseSymbolDialog = [](LookupResultRecord *, int rows) {
            g_dialog_rows = rows;
            return g_dialog_answer;
        };
        ui.ShowErrorBox = [](const char *text) { TestShown().errors.push_back(text); };
        InstallUiServices(ui);
        g_dialog_rows = -1;
    }
    void TearDown() override {
        LookupResultServiceTable() = saved_;
        LookupSwitchState() = {};
        DIPFreeLookupResults(&list_);
        EngineTest::TearDown();
    }
    // picked stays null if the call fails before it returns, so failed_ is what tells an error.
    SymLookupResultEntry *Pick() {
        SymLookupResultEntry *picked = nullptr;
        failed_ = SpawnCall([&] { picked = PickLookupResult(&list_, &context_); }) != 0;
        return picked;
    }
    LookupResultServices saved_;
    SymLookupResultEntry *list_ = nullptr;
    LocationContext context_;
    bool failed_ = false;
};

TEST_F(LookupResultsTest, SameAddressTwiceIsOneResultWithoutDialog) {
    list_ = MakeList({{1, 0x1000}, {2, 0x1000}});
    SymLookupResultEntry *picked = Pick();
    EXPECT_FALSE(failed_);
    EXPECT_EQ(picked, list_);
    EXPECT_EQ(Ids(list_), (std::vector<int>{1}));
    EXPECT_EQ(g_dialog_rows, -1);
}

TEST_F(LookupResultsTest, NullAddressesAreDroppedAndNothingLeftIsAnError) {
    list_ = MakeList({{1, 1}});
    Pick();
    EXPECT_TRUE(failed_);
    EXPECT_EQ(list_, nullptr);
    EXPECT_EQ(Errors().back(), "Cannot read symbol value.");
    LookupSwitchState().quiet_evaluation = true;
    list_ = MakeList({{1, 0x1000}});
    Pick();
    EXPECT_TRUE(failed_);
}

TEST_F(LookupResultsTest, SeveralResultsAreChosenByTheUser) {
    list_ = MakeList({{1, 0x1000}, {2, 0}, {3, 0x2000}, {4, 1}});
    // Rows count from 0: id 4 has the null address and is dropped, which leaves 1, 2 and 3, so row
    // 2 is id 3.
    g_dialog_answer = 2;
    Pick();
    EXPECT_FALSE(failed_);
    EXPECT_EQ(g_dialog_rows, 3);  // the one without a location stays a candidate
    EXPECT_EQ(Ids(list_), (std::vector<int>{3}));

    // MakeList does not free the list it replaces, so the old one goes first.
    DIPFreeLookupResults(&list_);
    list_ = MakeList({{1, 0x1000}, {3, 0x2000}});
    g_dialog_answer = -1;
    size_t shown = Errors().size();
    Pick();
    EXPECT_TRUE(failed_);
    EXPECT_EQ(Errors().size(), shown);  // a cancelled choice is a silent error

    DIPFreeLookupResults(&list_);
    list_ = MakeList({{5, 0x1000}, {3, 0x2000}});
    LookupSwitchState().eval_in_window = true;
    // The picks above opened the dialog, so the count is set back to show that this one takes the
    // first result without asking.
    g_dialog_rows = -1;
    Pick();
    EXPECT_EQ(Ids(list_), (std::vector<int>{5}));
    EXPECT_EQ(g_dialog_rows, -1);
}

TEST_F(LookupResultsTest, RowTexts) {
    list_ = MakeList({{1, 0x1000}, {2, 0x2000}, {3, 0x3000}});
    LookupResultRecord record{&context_, list_};
    EXPECT_STREQ(LookupResultText(&record, 0), "sym1_k3");
    EXPECT_STREQ(LookupResultText(&record, 1), "sym2_k1");  // no demangled name: the source name
    EXPECT_STREQ(LookupResultText(&record, 2), "sym3_k3 [libc.so.6]");
    EXPECT_STREQ(LookupResultText(&record, 3), "");
}

}  // namespace
