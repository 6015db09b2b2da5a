// The variables model on a real program, driven between commands the way
// the variable windows drive it: rows opened and read, compared with what
// gdb's print gives at the same stop; scopes followed across a step out of
// a block; a list that points back at itself opened far down.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "dig/ascii_case.h"
#include "dravik/h/brk_points.h"
#include "dravik/expr/type_display.h"
#include "dravik/expr/var_tree.h"
#include "dravik/h/ui_services.h"
#include "dravik/tests/debugger_process.h"

namespace {

class VarTreeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartDebuggerOn("vars"); }
    static void TearDownTestSuite() { FiniAll(); }
    static void Run(const std::string &line) { RunTypedCommand(line.c_str()); }
};

// A node as gdb prints a value: members "{a = 1, b = 2}", elements
// "{1, 2}", everything below opened first.
std::string Shown(VarNode *n, int depth) {
    std::string value = VarNodeValueText(n);
    // A character array shows as its string.
    if (depth == 0 || value[0] == '"' || !VarNodeExpand(n, 0, -1)) return value;
    VarNode *first = n->shown;
    // A pointer opens into its target: its value is the pointer's own.
    if (first != nullptr && first->kind == kVarTarget && first->next == nullptr) return value;
    std::string text = "{";
    for (VarNode *c = first; c != nullptr; c = c->next) {
        if (c != first) text += ", ";
        if (c->kind == kVarMember) text += std::string(c->text) + " = ";
        text += Shown(c, depth - 1);
    }
    return text + "}";
}

// gdb's "print" of each expression at the program's first stop at `where`,
// with its trailing zero characters of strings dropped.
std::vector<std::string> GdbPrints(const std::string &where, const std::vector<std::string> &exprs) {
    std::string cmd = "timeout 30 gdb -batch -nx -ex 'break " + where + "' -ex run";
    for (const std::string &e : exprs) cmd += " -ex 'print " + e + "'";
    std::string out = ShellOutput(cmd + " " + RunProgramPath("vars") + " 2>/dev/null");
    std::vector<std::string> values;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("$", 0) != 0) continue;
        std::string v = line.substr(line.find(" = ") + 3);
        for (size_t at; (at = v.find("\\000")) != std::string::npos;) v.erase(at, 4);
        // The symbol gdb names after a data address.
        for (size_t at; (at = v.find(" <")) != std::string::npos;) v.erase(at, v.find('>', at) - at + 1);
        values.push_back(v);
    }
    return values;
}

std::string Lower(std::string s) {
    for (char &c : s) c = text::AsciiLower(c);
    return s;
}

TEST_F(VarTreeTest, OpenedRowsGiveWhatGdbPrints) {
    Run("new/program " + RunProgramPath("vars"));
    Run("go blocks");
    std::vector<std::string> exprs = {"items", "*head", "*head->next->next", "ring[1]", "items[2].name"};
    std::vector<std::string> gdb = GdbPrints("blocks", exprs);
    ASSERT_EQ(gdb.size(), exprs.size());
    VarTree tree;
    VarTreeInit(&tree);
    // "*head" as the windows reach it: the pointer's target row.
    VarNode *items = VarTreeAddExpr(&tree, "items", false);
    EXPECT_EQ(Lower(Shown(items, 3)), Lower(gdb[0]));
    VarNode *head = VarTreeAddExpr(&tree, "head", false);
    ASSERT_TRUE(VarNodeExpand(head, 0, -1));
    VarNode *target = head->shown;
    ASSERT_EQ(target->kind, kVarTarget);
    // A pointer to a structure opens with the structure already open.
    EXPECT_TRUE(VarNodeIsOpen(target));
    std::string members = "{";
    for (VarNode *m = target->shown; m != nullptr; m = m->next)
        members += std::string(m == target->shown ? "" : ", ") + m->text + " = " + VarNodeValueText(m);
    EXPECT_EQ(Lower(members + "}"), Lower(gdb[1]));
    // Down the list: next, its target, next, its target.
    VarNode *next = target->shown->next;
    ASSERT_TRUE(VarNodeExpand(next, 0, -1));
    VarNode *second = next->shown;
    ASSERT_TRUE(VarNodeExpand(second->shown->next, 0, -1));
    VarNode *third = second->shown->next->shown;
    EXPECT_EQ(Lower(Shown(third, 1)), Lower(gdb[2]));
    EXPECT_STREQ(VarNodeFullExprText(third->shown, false), "head->next->next->value");
    EXPECT_STREQ(VarNodeFullExprText(third->shown, true), "value");
    VarNode *ring = VarTreeAddExpr(&tree, "ring[1]", false);
    EXPECT_EQ(Lower(Shown(ring, 1)), Lower(gdb[3]));
    EXPECT_EQ(VarNodeValueText(items->shown->next->next->shown), gdb[4]);
    EXPECT_STREQ(VarNodeFullExprText(items->shown->next->shown->next, false), "items[1].count");
    EXPECT_STREQ(VarNodeFullExprText(items->shown->next, true), "[1]");
    // Marks: an open array, a followed pointer, a closed structure.
    EXPECT_EQ(VarNodeTreeMark(items), kMarkOpen);
    EXPECT_EQ(VarNodeTreeMark(head), kMarkPointerOpen);
    VarNodeCollapse(items);
    EXPECT_EQ(VarNodeTreeMark(items), kMarkCanOpen);
    // Reopened, the same rows come back.
    VarNode *kept = items->saved;
    ASSERT_TRUE(VarNodeExpand(items, 0, -1));
    EXPECT_EQ(items->shown, kept);
    // A value that cannot be worked out is a stale row, not an error box.
    VarNode *bad = VarTreeAddExpr(&tree, "no_such_name", false);
    EXPECT_STREQ(VarNodeValueText(bad), "????????");
    VarTreeFini(&tree);
}

TEST_F(VarTreeTest, AssignedRowChangesTheProgram) {
    Run("new/program " + RunProgramPath("vars"));
    Run("go blocks");
    VarTree tree;
    VarTreeInit(&tree);
    VarNode *items = VarTreeAddExpr(&tree, "items", true);
    ASSERT_TRUE(VarNodeExpand(items->shown, 0, -1));
    VarNode *count = items->shown->shown->next;
    ASSERT_TRUE(VarNodeAssign(count, "41"));
    std::vector<std::string> changed;
    VarTreeRefreshRows(&tree, [](VarNode *n, size_t, void *data) {
        static_cast<std::vector<std::string> *>(data)->push_back(VarNodeFullExprText(n, false));
    }, &changed);
    EXPECT_STREQ(VarNodeValueText(count), "41");
    EXPECT_NE(std::find(changed.begin(), changed.end(), "items[0].count"), changed.end());
    VarTreeFini(&tree);
}

std::vector<std::string> Names(VarTree *tree) {
    std::vector<std::string> names;
    for (VarNode *n = tree->top; n != nullptr; n = n->next) names.push_back(n->text);
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(VarTreeTest, LocalsFollowTheBlocksAcrossSteps) {
    Run("new/program " + RunProgramPath("vars"));
    Run("go blocks");
    for (int i = 0; i < 4; ++i) Run("trace/source/over");  // outer += innermost, in the innermost block
    VarTree locals;
    VarTreeInit(&locals);
    ASSERT_TRUE(VarTreeUpdateScope(&locals, kVarScopeLocals));
    EXPECT_EQ(Names(&locals), (std::vector<std::string>{"base", "inner", "innermost", "outer"}));
    std::vector<std::string> gdb = GdbPrints("vars.c:46", {"base", "inner", "innermost", "outer"});
    std::vector<std::string> ours;
    for (const char *name : {"base", "inner", "innermost", "outer"})
        for (VarNode *n = locals.top; n != nullptr; n = n->next)
            if (std::string(n->text) == name) ours.push_back(VarNodeValueText(n));
    EXPECT_EQ(ours, gdb);
    EXPECT_FALSE(VarTreeUpdateScope(&locals, kVarScopeLocals));
    Run("trace/source/over");  // out of the innermost block
    ASSERT_TRUE(VarTreeUpdateScope(&locals, kVarScopeLocals));
    EXPECT_EQ(Names(&locals), (std::vector<std::string>{"base", "inner", "outer"}));
    // A new run in another routine.
    Run("new/program " + RunProgramPath("vars"));
    Run("go sum_list");
    ASSERT_TRUE(VarTreeUpdateScope(&locals, kVarScopeLocals));
    EXPECT_EQ(Names(&locals), (std::vector<std::string>{"list", "sum"}));
    VarTreeFini(&locals);
}

TEST_F(VarTreeTest, FileScopeAndLongArrays) {
    Run("new/program " + RunProgramPath("vars"));
    Run("go blocks");
    VarTree file;
    VarTreeInit(&file);
    ASSERT_TRUE(VarTreeUpdateScope(&file, kVarScopeFile));
    std::vector<std::string> names = Names(&file);
    for (const char *global : {"big", "head", "items", "ring", "stop_spinning", "total"})
        EXPECT_NE(std::find(names.begin(), names.end(), global), names.end()) << global;
    // The same module after a step: nothing to rebuild.
    Run("trace/source/over");
    EXPECT_FALSE(VarTreeUpdateScope(&file, kVarScopeFile));
    VarNode *big = nullptr;
    for (VarNode *n = file.top; n != nullptr; n = n->next)
        if (std::string(n->text) == "big") big = n;
    ASSERT_NE(big, nullptr);
    ASSERT_TRUE(VarNodeExpand(big, 0, -1));
    EXPECT_STREQ(VarLastError(), "Only 1000 array elements can be displayed at a time");
    size_t rows = 0;
    for (VarNode *e = big->shown; e != nullptr; e = e->next) ++rows;
    EXPECT_EQ(rows, 1000u);
    // A range of its own: the elements asked for, past the first thousand.
    VarNodeCollapse(big);
    VarTree watch;
    VarTreeInit(&watch);
    VarNode *tail = VarTreeAddExpr(&watch, "big", false);
    ASSERT_TRUE(VarNodeExpand(tail, 4990, 4999));
    EXPECT_STREQ(VarNodeFullExprText(tail->shown, false), "big[4990]");
    EXPECT_EQ(VarTreeShownCount(&watch), 11u);
    VarTreeFini(&watch);
    VarTreeFini(&file);
}

TEST_F(VarTreeTest, ListThatPointsBackEndsWithAnErrorNotAHang) {
    Run("new/program " + RunProgramPath("vars"));
    Run("go blocks");
    VarTree tree;
    VarTreeInit(&tree);
    VarNode *n = VarTreeAddExpr(&tree, "ring[0]", true);
    auto start = std::chrono::steady_clock::now();
    int levels = 0;
    for (; levels < 10000; ++levels) {
        VarNode *next = n->shown->next;  // value, next
        if (!VarNodeExpand(next, 0, -1)) break;
        n = next->shown;
        ASSERT_TRUE(VarNodeIsOpen(n));
    }
    EXPECT_LT(levels, 10000);
    EXPECT_GT(levels, 20);
    EXPECT_STREQ(VarLastError(), "Expression too complex to evaluate");
    // Each level alternates between the two elements.
    EXPECT_STREQ(VarNodeValueText(n->shown), levels % 2 == 0 ? "1" : "2");
    EXPECT_EQ(VarNodeFullExprText(n->shown, false), nullptr);
    EXPECT_STREQ(VarLastError(), "Expression is too long to evaluate");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    VarTreeFini(&tree);
}

TEST_F(VarTreeTest, TypeDisplaySettingsShapeTheRows) {
    Run("new/program " + RunProgramPath("vars"));
    Run("go blocks");
    // The own format names types only through its type-name symbols: the
    // records are found by those names.
    Run("set types {struct node {field value {ontop}} struct item {}}");
    VarTree tree;
    VarTreeInit(&tree);
    VarNode *ring = VarTreeAddExpr(&tree, "ring[1]", false);
    EXPECT_STREQ(VarNodeValueText(ring), "{ 2 }");
    VarNode *items = VarTreeAddExpr(&tree, "items", true);
    VarNode *first = items->shown;
    EXPECT_STREQ(VarNodeValueText(first), "(struct item)");
    ASSERT_TRUE(VarNodeExpand(first, 0, -1));
    VarNode *count = first->shown->next;
    VarNodeSetHexFormat(count, true);
    VarTreeInvalidate(&tree);
    EXPECT_STREQ(VarNodeValueText(count), "0x3");
    // Every node of the type follows its record.
    ASSERT_TRUE(VarNodeExpand(first->next, 0, -1));
    EXPECT_STREQ(VarNodeValueText(first->next->shown->next), "0x5");
    // Back to the radix in effect; the class filter is the type's.
    VarNodeSetHexFormat(count, false);
    VarTreeInvalidate(&tree);
    EXPECT_STREQ(VarNodeValueText(count), "3");
    EXPECT_TRUE(VarNodeDisplayIsStruct(first));
    VarNodeToggleClassFilter(first, kHidePrivate);
    EXPECT_TRUE(VarNodeTestClassFilter(first->next, kHidePrivate));
    VarNodeToggleClassFilter(first->next, kHidePrivate);
    EXPECT_FALSE(VarNodeTestClassFilter(first, kHidePrivate));
    VarTreeFini(&tree);
    VarTypeDisplayInit();
}

// The windows the model's actions open, as the user interface hears them.
struct Opened {
    std::vector<std::string> watches;
    std::vector<uint32_t> data, code;
};
Opened g_opened;

// gdb's hexadecimal address in a printed value ("(int *) 0x5655a1a0").
uint32_t GdbAddress(const std::string &value) {
    size_t at = value.rfind("0x");
    return at == std::string::npos ? 0 : static_cast<uint32_t>(std::stoul(value.substr(at), nullptr, 16));
}

TEST_F(VarTreeTest, WindowActionsOpenTheWindowsOfTheirValues) {
    Run("new/program " + RunProgramPath("vars"));
    Run("go blocks");
    std::vector<std::string> gdb = GdbPrints("blocks", {"&items[1]", "head", "&sum_list", "&total", "total", "&head"});
    ASSERT_EQ(gdb.size(), 6u);
    // Only the three window services are replaced, and put back after.
    UiServices saved{}, capture{};
    saved.AddWatchExpression = Ui().AddWatchExpression;
    saved.ShowDataAddress = Ui().ShowDataAddress;
    saved.ShowCodeAddress = Ui().ShowCodeAddress;
    capture.AddWatchExpression = [](const char *text) { g_opened.watches.push_back(text); };
    capture.ShowDataAddress = [](const AddressRecord &at) { g_opened.data.push_back(at.offset); };
    capture.ShowCodeAddress = [](const AddressRecord &at) { g_opened.code.push_back(at.offset); };
    InstallUiServices(capture);
    g_opened = Opened{};
    VarTree tree;
    VarTreeInit(&tree);
    VarNode *items = VarTreeAddExpr(&tree, "items", true);
    VarNode *second = items->shown->next;
    ASSERT_TRUE(VarNodeExpand(second, 0, -1));
    EXPECT_TRUE(VarNodeInspect(second->shown->next));
    EXPECT_TRUE(VarShowLocationInMemory(second));
    VarNode *head = VarTreeAddExpr(&tree, "head", false);
    EXPECT_TRUE(VarShowPointeeInMemory(head));
    EXPECT_TRUE(VarShowLocationInMemory(head));
    VarNode *routine = VarTreeAddExpr(&tree, "&sum_list", false);
    EXPECT_TRUE(VarShowPointeeCode(routine));
    // Nothing to show: a computed value has no location, an integer no target.
    VarNode *sum = VarTreeAddExpr(&tree, "total + 1", false);
    EXPECT_FALSE(VarShowLocationInMemory(sum));
    EXPECT_FALSE(VarShowPointeeInMemory(sum));
    InstallUiServices(saved);
    EXPECT_EQ(g_opened.watches, std::vector<std::string>{"items[1].count"});
    EXPECT_EQ(g_opened.data, (std::vector<uint32_t>{GdbAddress(gdb[0]), GdbAddress(gdb[1]), GdbAddress(gdb[5])}));
    EXPECT_EQ(g_opened.code, std::vector<uint32_t>{GdbAddress(gdb[2])});

    // What the popup asks of a row, in one evaluation each.
    struct Case {
        VarNode *node;
        bool pointer, aggregate, indexable, memory, followable;
    } cases[] = {
        {items, false, true, true, true, false},
        {second->shown->next, false, false, false, true, false},
        {head, true, false, true, true, true},
        {sum, false, false, false, false, false},
    };
    for (const Case &c : cases) {
        VarNodeFacts f;
        VarNodeExamine(c.node, &f);
        SCOPED_TRACE(VarNodeFullExprText(c.node, false));
        EXPECT_TRUE(f.evaluated);
        EXPECT_EQ(f.pointer, c.pointer);
        EXPECT_EQ(f.aggregate, c.aggregate);
        EXPECT_EQ(f.indexable, c.indexable);
        EXPECT_EQ(f.memory_location, c.memory);
        EXPECT_EQ(f.followable, c.followable);
    }
    int32_t low = -1, high = -1;
    EXPECT_TRUE(VarNodeIndexRange(items, &low, &high));
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 2);
    EXPECT_TRUE(VarNodeIndexRange(head, &low, &high));
    EXPECT_EQ(high, 0);
    EXPECT_FALSE(VarNodeIndexRange(sum, &low, &high));
    EXPECT_EQ(VarNodeDepth(second->shown->next, nullptr), 2u);

    // A break on a data row is a watch point on it; on a routine a break point.
    VarNode *total = VarTreeReplaceRootExpr(&tree, sum, "total");
    ASSERT_NE(total, nullptr);
    EXPECT_EQ(VarNodeValueText(total), gdb[4]);
    ASSERT_TRUE(VarNodeSetBreak(total));
    AddressRecord at{};
    at.offset = GdbAddress(gdb[3]);
    BreakPointRecord *watch = FindBreakPointByIndex(1);
    ASSERT_NE(watch, nullptr);
    EXPECT_EQ(watch->address.offset, at.offset);
    EXPECT_NE(watch->watch_type, kCodeBreakType);
    VarNode *code = VarTreeAddExpr(&tree, "sum_list", false);
    ASSERT_TRUE(VarNodeSetBreak(code));
    BreakPointRecord *brk = FindBreakPointByIndex(2);
    ASSERT_NE(brk, nullptr);
    EXPECT_EQ(brk->watch_type, kCodeBreakType);
    Run("break/clear *");
    VarTreeFini(&tree);
}

TEST_F(VarTreeTest, ANewProgramKeepsTheWatchedExpressions) {
    Run("new/program " + RunProgramPath("vars"));
    Run("go blocks");
    VarTree watch, locals;
    VarTreeInit(&watch);
    VarTreeInit(&locals);
    VarNode *items = VarTreeAddExpr(&watch, "items", true);
    ASSERT_TRUE(VarNodeExpand(items->shown, 0, -1));
    ASSERT_TRUE(VarTreeUpdateScope(&locals, kVarScopeLocals));
    // Kept children of a closed node are what memory can be had back from.
    VarNodeCollapse(items->shown);
    EXPECT_TRUE(VarTreeReleaseMemory(&watch));
    EXPECT_EQ(items->shown->saved, nullptr);
    EXPECT_FALSE(VarTreeReleaseMemory(&watch));
    Run("new/program " + RunProgramPath("vars"));
    VarTreeResetForProgram(&watch);
    VarTreeResetForProgram(&locals);
    EXPECT_EQ(locals.top, nullptr);
    ASSERT_EQ(watch.top, items);
    EXPECT_FALSE(VarNodeIsOpen(items));
    Run("go sum_list");
    ASSERT_TRUE(VarNodeExpand(items, 0, -1));
    VarNode *third = items->shown->next->next;
    ASSERT_TRUE(VarNodeExpand(third, 0, -1));
    EXPECT_STREQ(VarNodeValueText(third->shown), "\"plum\"");
    ASSERT_TRUE(VarTreeUpdateScope(&locals, kVarScopeLocals));
    EXPECT_EQ(Names(&locals), (std::vector<std::string>{"list", "sum"}));
    VarTreeFini(&watch);
    VarTreeFini(&locals);
}

}  // namespace
