// Reading a 32-bit program's DWARF into the front end's records: units and
// their line rows, routines with their frames, parameters, locals and
// blocks, data symbols, and the routines the symbol table adds.
#include "tools/dbginfo/dwarf_front.h"

#include <dwarf.h>
#include <fcntl.h>
#include <gelf.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <set>
#include <utility>

namespace dwarf_front {

// Every drop is counted under its reason; one the user would notice is also listed by name, so a
// parameter x of f with a constant value adds "f.x: a constant value" to missed.
void Drops::Note(const std::string &reason, const std::string &what, bool user_would_miss) {
    ++counts[reason];
    if (user_would_miss) missed.push_back(what + ": " + reason);
}

// The integrating lookup follows a specification or abstract origin, so a definition that carries
// no name of its own yields its declaration's. A missing attribute and one that is no string both
// give "", which callers take as nameless.
std::string AttrString(Dwarf_Die *die, int name) {
    Dwarf_Attribute attr;
    if (!dwarf_attr_integrate(die, name, &attr)) return "";
    const char *s = dwarf_formstring(&attr);
    return s ? s : "";
}

// When the attribute is absent, *out keeps what the caller put there. Callers rely on this for
// their defaults, such as the 4-byte storage unit of a bit field or virtuality "none".
bool AttrUnsigned(Dwarf_Die *die, int name, Dwarf_Word *out) {
    Dwarf_Attribute attr;
    return dwarf_attr_integrate(die, name, &attr) && dwarf_formudata(&attr, out) == 0;
}

// die and out may be the same object, as when qualifiers are peeled in place: the attribute is
// fetched before out is written. False also for an entry without a type, such as a pointer to
// void.
bool TypeOf(Dwarf_Die *die, Dwarf_Die *out) {
    Dwarf_Attribute attr;
    return dwarf_attr_integrate(die, DW_AT_type, &attr) && dwarf_formref_die(&attr, out) != nullptr;
}

namespace {

// Bounds the recursion through blocks, namespaces and placed pieces, and the number of scopes put
// before a name.
constexpr int kMaxScopeDepth = 32;
constexpr int kEsp = 4, kEbp = 5;  // DWARF's numbers of the x86 registers
// Variables compares a location's reason with this text to decide whether to split the variable
// into pieces, so no other failure may use the same words.
constexpr char kListWhy[] = "a location list";

// One range of a location list: the variable where that location holds.
struct Piece {
    // A copy of the variable whose location is the one translated for this range, not for the
    // whole scope.
    Variable var;
    // Half-open: low is inside the range, high is the first address after it.
    uint32_t low, high;
};

// The entry that declares this one: the declaration it completes, else its
// abstract origin; false when it has neither.
bool Declaration(Dwarf_Die *die, Dwarf_Die *out) {
    Dwarf_Attribute attr;
    // The specification is tried first, so a definition that has both leads to the declaration it
    // completes.
    for (int name : {DW_AT_specification, DW_AT_abstract_origin})
        if (dwarf_attr(die, name, &attr) && dwarf_formref_die(&attr, out) != nullptr) return true;
    return false;
}

bool ScopeTag(int tag) {
    return tag == DW_TAG_namespace || tag == DW_TAG_class_type || tag == DW_TAG_structure_type ||
           tag == DW_TAG_union_type;
}

// The declaration inside a class that a definition completes (a member
// function or a static member), through the abstract instance of an
// inlined or cloned one; 0 when it is no member.
Dwarf_Off ClassDeclaration(Dwarf_Die *die) {
    // Follows at most four abstract origins in search of a specification. The offset returned is
    // the key under which IndexClassMembers files the routine or storage, and it must equal the
    // offset of the class's child entry that MethodOf and Data look up.
    Dwarf_Die d = *die, next;
    Dwarf_Attribute attr;
    for (int depth = 0; depth < 4; ++depth) {
        if (dwarf_attr(&d, DW_AT_specification, &attr) && dwarf_formref_die(&attr, &next) != nullptr) {
            Dwarf_Die *scopes = nullptr;
            int n = dwarf_getscopes_die(&next, &scopes);
            // The first scope is the entry itself and the second its parent, so fewer than two
            // scopes means there is no enclosing class to find.
            int tag = n > 1 ? dwarf_tag(&scopes[1]) : 0;
            free(scopes);
            bool in_class = tag == DW_TAG_class_type || tag == DW_TAG_structure_type || tag == DW_TAG_union_type;
            // 0 can stand for "no member" because a unit header, not an entry, lies at offset 0 of
            // the section.
            return in_class ? dwarf_dieoffset(&next) : 0;
        }
        if (!dwarf_attr(&d, DW_AT_abstract_origin, &attr) || dwarf_formref_die(&attr, &next) == nullptr) return 0;
        d = next;
    }
    return 0;
}

}  // namespace

std::string QualifiedName(Dwarf_Die *die) {
    std::string name = AttrString(die, DW_AT_name);
    if (name.empty()) return name;
    // The scopes are those of the declaration, which C++ places inside its
    // namespace or class.
    Dwarf_Die decl = *die, next;
    // A definition written outside its class sits at unit or namespace level, where its own
    // parents would lose the class name; the walk therefore starts from the declaration.
    for (int depth = 0; depth < 4 && Declaration(&decl, &next); ++depth) decl = next;
    Dwarf_Die *scopes = nullptr;
    int n = dwarf_getscopes_die(&decl, &scopes);
    // Index 0 is the entry itself. The rest run from the innermost scope outwards, and each name
    // is put in front: f becomes C::f, then N::C::f. Scopes that are neither namespace nor class,
    // such as the unit, add nothing.
    for (int i = 1; i < n && i < kMaxScopeDepth; ++i) {
        if (!ScopeTag(dwarf_tag(&scopes[i]))) continue;
        std::string scope = AttrString(&scopes[i], DW_AT_name);
        name = (scope.empty() ? std::string("(anonymous namespace)") : scope) + "::" + name;
    }
    // libdw allocates the scope array for the caller; when the lookup fails the pointer is still
    // null, which free accepts.
    free(scopes);
    return name;
}

bool EnumIsSigned(Dwarf_Die *die) {
    Dwarf_Die base;
    Dwarf_Word encoding = 0;
    // An underlying type with an encoding settles the question, whatever the constants are.
    if (TypeOf(die, &base) && AttrUnsigned(&base, DW_AT_encoding, &encoding))
        return encoding == DW_ATE_signed || encoding == DW_ATE_signed_char;
    // Without an underlying type the compiler writes a negative constant as
    // a signed number.
    Dwarf_Die child;
    if (dwarf_child(die, &child) == 0) do {
            Dwarf_Attribute attr;
            Dwarf_Sword value = 0;
            // The signed form alone proves nothing, since a positive constant may use it too; one
            // value below zero is needed.
            if (dwarf_tag(&child) == DW_TAG_enumerator && dwarf_attr(&child, DW_AT_const_value, &attr) &&
                dwarf_whatform(&attr) == DW_FORM_sdata && dwarf_formsdata(&attr, &value) == 0 && value < 0)
                return true;
        } while (dwarf_siblingof(&child, &child) == 0);
    return false;
}

// Gives one entry for each dimension, in the order the subranges are listed. 0 stands for a
// dimension whose size is absent or is no constant.
std::vector<uint32_t> ArrayCounts(Dwarf_Die *die) {
    std::vector<uint32_t> counts;
    Dwarf_Die child;
    if (dwarf_child(die, &child) == 0) do {
            // In a do-while loop, continue goes to the condition, so the step to the next sibling
            // still runs.
            if (dwarf_tag(&child) != DW_TAG_subrange_type) continue;
            Dwarf_Word upper = 0, count = 0;
            // An upper bound is inclusive: int a[10] has bound 9 and gives 10. A bound of -1,
            // stored as all ones, wraps to a count of 0.
            if (AttrUnsigned(&child, DW_AT_count, &count)) counts.push_back(static_cast<uint32_t>(count));
            else if (AttrUnsigned(&child, DW_AT_upper_bound, &upper)) counts.push_back(static_cast<uint32_t>(upper + 1));
            else counts.push_back(0);
        } while (dwarf_siblingof(&child, &child) == 0);
    return counts;
}

namespace {

// Fills the program unit by unit. ReadUnit must have run for all units before SymbolTableRoutines,
// which takes the routines already recorded as the code that is covered. Read initialises the
// members by position, so their order matters.
struct Reader {
    Program &program;
    // From the debug file's own frame section. It belongs to the Dwarf handle and may be null.
    Dwarf_CFI *cfi = nullptr;
    // From the exception-handling frames of the ELF file, the fallback when the other gives no
    // usable rule. Read releases it once all units are done.
    Dwarf_CFI *eh_cfi = nullptr;

    // The frame rule of the call-frame information at one address; `end`
    // gets the end of the range it holds for.
    FrameRule RuleAt(uint32_t addr, uint32_t *end) {
        FrameRule rule;
        *end = addr + 1;
        // The first source with a rule that is understood wins. If neither has one, the kind stays
        // unknown and *end is still past addr, so that FrameOf can move on.
        for (Dwarf_CFI *c : {cfi, eh_cfi}) {
            if (c == nullptr) continue;
            Dwarf_Frame *frame = nullptr;
            if (dwarf_cfi_addrframe(c, addr, &frame) != 0) continue;
            Dwarf_Addr start = 0, stop = 0;
            bool signal = false;
            // A stop at or before addr is ignored, since it would make FrameOf stand still.
            if (dwarf_frame_info(frame, &start, &stop, &signal) >= 0 && stop > addr) *end = static_cast<uint32_t>(stop);
            Dwarf_Op *ops = nullptr;
            size_t n = 0;
            if (dwarf_frame_cfa(frame, &ops, &n) == 0) {
                // A register-plus-offset rule comes as DW_OP_bregx (register,
                // offset); an expression as its own operations.
                int reg = -1;
                int32_t offset = 0;
                // The register is the first operand and the offset the second; in the breg0 to
                // breg31 forms the register is part of the opcode and the offset is the first
                // operand.
                if (n >= 1 && ops[0].atom == DW_OP_bregx) {
                    reg = static_cast<int>(ops[0].number);
                    offset = static_cast<int32_t>(ops[0].number2);
                } else if (n >= 1 && ops[0].atom >= DW_OP_breg0 && ops[0].atom <= DW_OP_breg31) {
                    reg = ops[0].atom - DW_OP_breg0;
                    offset = static_cast<int32_t>(ops[0].number);
                }
                // The CFA is EBP plus a constant. After the usual push of EBP and copy of ESP into
                // it, that constant is 8: the saved EBP and the return address, four bytes each.
                if (n == 1 && reg == kEbp) {
                    rule.kind = FrameRule::kFramePointer;
                    rule.cfa_from_ebp = offset;
                } else if (n == 2 && reg == kEbp && ops[1].atom == DW_OP_deref) {
                    // The CFA is not at a fixed distance from EBP but stored in the stack slot at
                    // EBP plus offset, as in a routine that realigns its stack. Users of this rule
                    // have to read that slot first.
                    rule.kind = FrameRule::kRealigned;
                    rule.slot = offset;
                } else if (n == 1 && reg == kEsp) {
                    // The distance from ESP is not kept, because it changes as the routine pushes
                    // and pops.
                    rule.kind = FrameRule::kNoFramePointer;
                }
            }
            // The operations belong to the frame, so it can be freed only after the last look at
            // ops.
            free(frame);
            if (rule.kind != FrameRule::kUnknown) return rule;
        }
        return rule;
    }

    // The routine's frame once set up: the first rule through EBP from its
    // body on (where it starts moves the body there), else whether it
    // counts from ESP.
    FrameRule FrameOf(Routine &r) {
        // Remembers the latest rule that does not go through EBP, returned when no EBP rule turns
        // up before the end of the routine.
        FrameRule seen;
        // Steps from one rule's range to the next. If the body starts at 0x1001 under an ESP rule
        // that ends at 0x1003, where an EBP rule begins, the second step returns that rule and
        // moves the body to 0x1003.
        for (uint32_t at = r.body, end = 0; at < r.high; at = end) {
            FrameRule rule = RuleAt(at, &end);
            if (rule.kind == FrameRule::kFramePointer || rule.kind == FrameRule::kRealigned) {
                r.body = std::max(r.body, at);
                return rule;
            }
            if (rule.kind != FrameRule::kUnknown) seen = rule;
            // RuleAt gives an end past the address, but cut to 32 bits it can wrap to 0 at the top
            // of the address space; without this test the loop would start over.
            if (end <= at) break;
        }
        return seen;
    }

    // The reason travels with the location: Variables reports it, or for kListWhy turns to the
    // ranges of the list.
    static VarLocation None(const std::string &why) {
        VarLocation l;
        l.why = why;
        return l;
    }

    // One expression of the routine's scope.
    static VarLocation Translate(const Dwarf_Op *ops, size_t n, const Routine &r, Dwarf_Die *routine_die) {
        VarLocation l;
        if (n == 0) return None("an empty location");
        const Dwarf_Op &op = ops[0];
        // Operands are unsigned 64-bit words; cutting to 32 bits and reading as signed brings back
        // a negative offset such as -8.
        int32_t number = static_cast<int32_t>(op.number);
        if (n > 1) return Computed(ops, n, r, routine_die);
        if (op.atom == DW_OP_addr) {
            l.kind = VarLocation::kStatic;
            l.address = static_cast<uint32_t>(op.number);
        } else if (op.atom >= DW_OP_reg0 && op.atom <= DW_OP_reg7) {
            // The value is in the register itself, unlike the register-based kind below, where it
            // is in memory at the register plus an offset.
            l.kind = VarLocation::kRegister;
            l.reg = static_cast<uint8_t>(op.atom - DW_OP_reg0);
        } else if (op.atom == DW_OP_breg5 && r.frame.kind != FrameRule::kNoFramePointer) {
            // EBP counts as the frame unless the call-frame rule says the routine counts from ESP;
            // there it is an ordinary register and the next branch takes it. An unknown rule still
            // counts as a frame.
            l.kind = VarLocation::kFrame;
            l.offset = number;
        } else if (op.atom >= DW_OP_breg0 && op.atom <= DW_OP_breg7) {
            l.kind = VarLocation::kRegisterBased;
            l.reg = static_cast<uint8_t>(op.atom - DW_OP_breg0);
            l.offset = number;
        } else if (op.atom == DW_OP_fbreg) {
            return FrameBased(number, r, routine_die);
        } else {
            return None("a location the format cannot express");
        }
        return l;
    }

    // Pushes the frame's CFA.
    static bool PushCfa(const Routine &r, std::vector<AddressOp> *out) {
        // Pushes nothing and returns false both for a routine that counts from ESP and for one
        // whose rule is unknown.
        if (r.frame.kind == FrameRule::kFramePointer) out->push_back({AddressOp::kFrame, r.frame.cfa_from_ebp});
        else if (r.frame.kind == FrameRule::kRealigned) out->push_back({AddressOp::kFrameIndirect, r.frame.slot});
        else return false;
        return true;
    }

    // Several operations: an address computed from the frame, registers,
    // constants, sums and reads. A value that is itself the variable's
    // (DW_OP_stack_value), pieces and subtraction have no form here.
    static VarLocation Computed(const Dwarf_Op *ops, size_t n, const Routine &r, Dwarf_Die *routine_die) {
        // Rewrites the expression one operation at a time for a stack evaluator; one operation
        // without a form here rejects the whole. With a frame base of the CFA and the CFA at EBP +
        // 8, fbreg -20, deref, plus_uconst 4 becomes frame -12, read 4, constant 4, add.
        VarLocation l;
        l.kind = VarLocation::kComputed;
        auto &out = l.ops;
        for (size_t i = 0; i < n; ++i) {
            const Dwarf_Op &op = ops[i];
            int64_t number = static_cast<int64_t>(op.number);
            if (op.atom == DW_OP_addr) {
                out.push_back({AddressOp::kStatic, number});
            } else if (op.atom >= DW_OP_breg0 && op.atom <= DW_OP_breg7) {
                if (op.atom == DW_OP_breg5 && r.frame.kind != FrameRule::kNoFramePointer) {
                    out.push_back({AddressOp::kFrame, static_cast<int32_t>(op.number)});
                } else {
                    // A register plus an offset is a single operation in DWARF but three here: the
                    // register's value, the constant and their sum.
                    out.push_back({AddressOp::kRegisterValue, op.atom - DW_OP_breg0});
                    out.push_back({AddressOp::kConstant, static_cast<int32_t>(op.number)});
                    out.push_back({AddressOp::kAdd, 0});
                }
            } else if (op.atom == DW_OP_fbreg || op.atom == DW_OP_call_frame_cfa) {
                // An fbreg operand is resolved through the routine's frame base, as for a lone
                // fbreg; call_frame_cfa pushes the CFA itself and needs no base.
                VarLocation base = op.atom == DW_OP_fbreg ? FrameBased(static_cast<int32_t>(op.number), r, routine_die)
                                                          : VarLocation{};
                if (op.atom == DW_OP_call_frame_cfa) {
                    if (!PushCfa(r, &out)) return None("a routine without a frame pointer");
                } else if (base.kind == VarLocation::kFrame) {
                    out.push_back({AddressOp::kFrame, base.offset});
                } else if (base.kind == VarLocation::kFrameIndirect) {
                    // Reads the CFA from its slot first and adds the offset afterwards; the two
                    // numbers cannot be merged as they can with a plain EBP frame.
                    out.push_back({AddressOp::kFrameIndirect, base.slot});
                    out.push_back({AddressOp::kConstant, base.offset});
                    out.push_back({AddressOp::kAdd, 0});
                } else {
                    // The base is a failure with its own reason; returning it drops the operations
                    // collected so far.
                    return base;
                }
            } else if (op.atom == DW_OP_plus_uconst) {
                out.push_back({AddressOp::kConstant, number});
                out.push_back({AddressOp::kAdd, 0});
            } else if (op.atom == DW_OP_plus) {
                out.push_back({AddressOp::kAdd, 0});
            } else if (op.atom >= DW_OP_lit0 && op.atom <= DW_OP_lit31) {
                out.push_back({AddressOp::kConstant, op.atom - DW_OP_lit0});
            } else if (op.atom == DW_OP_const1u || op.atom == DW_OP_const2u || op.atom == DW_OP_const4u ||
                       op.atom == DW_OP_const1s || op.atom == DW_OP_const2s || op.atom == DW_OP_const4s ||
                       op.atom == DW_OP_constu || op.atom == DW_OP_consts) {
                out.push_back({AddressOp::kConstant, number});
            } else if (op.atom == DW_OP_deref) {
                // The program is 32-bit, so a plain deref reads four bytes.
                out.push_back({AddressOp::kRead, 4});
            } else if (op.atom == DW_OP_deref_size && (op.number == 1 || op.number == 2 || op.number == 4)) {
                out.push_back({AddressOp::kRead, number});
            } else if (op.atom == DW_OP_stack_value) {
                // What was computed is the variable's value and not its address, so the operations
                // before it are of no use as a location.
                return None("a value computed in place of a location");
            } else {
                return None("a location the format cannot express");
            }
        }
        return l;
    }

    // Turns an offset from the routine's frame base into one from EBP, or from the CFA kept in a
    // slot. It depends on r.frame, which Subprogram sets before any variable is read.
    static VarLocation FrameBased(int32_t offset, const Routine &r, Dwarf_Die *routine_die) {
        Dwarf_Attribute attr;
        Dwarf_Op *base = nullptr;
        size_t n = 0;
        if (routine_die == nullptr || !dwarf_attr_integrate(routine_die, DW_AT_frame_base, &attr) ||
            dwarf_getlocation(&attr, &base, &n) != 0 || n != 1)
            return None("a frame base the format cannot express");
        VarLocation l;
        if (base[0].atom == DW_OP_breg5 || base[0].atom == DW_OP_reg5) {
            l.kind = VarLocation::kFrame;
            // A base of breg5 brings its own displacement, while reg5 means EBP as it is.
            l.offset = offset + (base[0].atom == DW_OP_breg5 ? static_cast<int32_t>(base[0].number) : 0);
            return l;
        }
        if (base[0].atom != DW_OP_call_frame_cfa) return None("a frame base the format cannot express");
        switch (r.frame.kind) {
        case FrameRule::kFramePointer:
            l.kind = VarLocation::kFrame;
            // The CFA is itself a fixed distance from EBP, so the two add up: -20 with the CFA at
            // EBP + 8 gives EBP - 12.
            l.offset = offset + r.frame.cfa_from_ebp;
            return l;
        case FrameRule::kRealigned:
            l.kind = VarLocation::kFrameIndirect;
            // Slot and offset stay apart because the slot's content is known only when the program
            // runs.
            l.slot = r.frame.slot;
            l.offset = offset;
            return l;
        case FrameRule::kNoFramePointer: return None("a routine without a frame pointer");
        default: return None("a routine without call-frame information");
        }
    }

    // Compares opcodes and both operands, which is enough to tell whether two ranges of a list put
    // the variable in the same place.
    static bool SameOps(const Dwarf_Op *a, size_t na, const Dwarf_Op *b, size_t nb) {
        if (na != nb) return false;
        for (size_t i = 0; i < na; ++i)
            if (a[i].atom != b[i].atom || a[i].number != b[i].number || a[i].number2 != b[i].number2) return false;
        return true;
    }

    // A location list holds when one expression covers the whole scope.
    VarLocation Location(Dwarf_Die *die, const Routine &r, Dwarf_Die *routine_die, uint32_t low, uint32_t high) {
        Dwarf_Attribute attr;
        // Without a location the variable is still described, and the reason tells a constant from
        // a variable that was optimized out.
        if (!dwarf_attr(die, DW_AT_location, &attr)) {
            if (dwarf_hasattr(die, DW_AT_const_value)) return None("a constant value");
            return None("no location (optimized out)");
        }
        Dwarf_Op *ops = nullptr;
        size_t n = 0;
        // This call succeeds for a single expression and fails for a location list, which the rest
        // of the method handles.
        if (dwarf_getlocation(&attr, &ops, &n) == 0) return Translate(ops, n, r, routine_die);
        std::vector<std::pair<Dwarf_Addr, Dwarf_Addr>> ranges;
        Dwarf_Op *first = nullptr;
        size_t first_n = 0;
        Dwarf_Addr base = 0, start = 0, end = 0;
        ptrdiff_t at = 0;
        while ((at = dwarf_getlocations(&attr, at, &base, &start, &end, &ops, &n)) > 0) {
            if (first == nullptr) {
                first = ops;
                first_n = n;
            } else if (!SameOps(first, first_n, ops, n)) {
                // Two different places in one scope: the reason sends Variables to ListPieces.
                return None(kListWhy);
            }
            ranges.emplace_back(start, end);
        }
        if (first == nullptr) return None("an empty location list");
        // Sorted by start, the ranges can be joined in one pass. For a scope 0x100 to 0x140, the
        // ranges 0x100-0x120 and 0x120-0x140 move covered to 0x120 and then 0x140; if the second
        // began at 0x128, covered would stay at 0x120.
        std::sort(ranges.begin(), ranges.end());
        Dwarf_Addr covered = low;
        for (auto &[s, e] : ranges)
            if (s <= covered && e > covered) covered = e;
        // One expression with a gap is treated like differing ones, so the variable is shown just
        // where its location holds.
        if (covered < high) return None(kListWhy);
        return Translate(first, first_n, r, routine_die);
    }

    // The pieces of the routine being read, placed once its blocks are known.
    std::vector<Piece> pieces_;

    // Each range of a location list with a location the format holds
    // becomes a piece; the others are left out.
    void ListPieces(Dwarf_Die *die, const Variable &v, const Routine &r, Dwarf_Die *routine_die) {
        Dwarf_Attribute attr;
        if (!dwarf_attr(die, DW_AT_location, &attr)) return;
        Dwarf_Addr base = 0, start = 0, end = 0;
        Dwarf_Op *ops = nullptr;
        size_t n = 0;
        ptrdiff_t at = 0;
        bool left_out = false;
        while ((at = dwarf_getlocations(&attr, at, &base, &start, &end, &ops, &n)) > 0) {
            // Starts as a copy of the variable, whose location at this point is only the list
            // failure, and gets the range's own translation on the next line.
            Piece p{v, static_cast<uint32_t>(start), static_cast<uint32_t>(end)};
            p.var.location = Translate(ops, n, r, routine_die);
            // A range that cannot be translated marks the variable as partly lost; an empty range
            // is skipped without a mark.
            if (p.var.location.kind == VarLocation::kNone) left_out = true;
            else if (p.low < p.high) pieces_.push_back(p);
        }
        // Ranges left out are something the user would miss. A list translated in full is only
        // counted, since nothing is lost.
        if (left_out) program.drops.Note("ranges of location lists the format cannot express", r.name + "." + v.name, true);
        else program.drops.Note("location lists written as blocks", r.name + "." + v.name, false);
    }

    // A variable of a location list lives in blocks of its own, one for each
    // stretch of code where the same variables hold: inside the innermost
    // real block of each stretch, so that blocks still nest.
    static void PlacePieces(Block *b, const std::vector<Piece> &pieces, int depth) {
        // Works on copies of the pieces clipped to this block, so the caller's list stays whole
        // for the sibling blocks.
        std::vector<Piece> here;
        for (Piece p : pieces) {
            p.low = std::max(p.low, b->low);
            p.high = std::min(p.high, b->high);
            if (p.low < p.high) here.push_back(p);
        }
        if (here.empty() || depth > kMaxScopeDepth) return;
        std::vector<Piece> rest = here;
        // The loop covers the blocks read from the DWARF. Stretches are appended to the same
        // vector after it, which also keeps the reference c valid inside the loop.
        size_t children = b->blocks.size();
        for (size_t i = 0; i < children; ++i) {
            Block &c = b->blocks[i];
            // The child takes whatever part of the pieces lies inside it; what remains in rest is
            // placed directly in this block.
            PlacePieces(&c, here, depth + 1);
            std::vector<Piece> outside;
            for (const Piece &p : rest) {
                if (p.high <= c.low || p.low >= c.high) {
                    outside.push_back(p);
                    continue;
                }
                // Cuts the child's range out of the piece. A piece 0x10-0x40 around a child
                // 0x20-0x30 leaves 0x10-0x20 and 0x30-0x40.
                if (p.low < c.low) outside.push_back({p.var, p.low, c.low});
                if (p.high > c.high) outside.push_back({p.var, c.high, p.high});
            }
            rest = std::move(outside);
        }
        // Every start and end, sorted and without duplicates. With x in 0x10-0x30 and y in
        // 0x20-0x40 the cuts are 0x10, 0x20, 0x30 and 0x40, which gives three blocks: x, then x
        // and y, then y.
        std::set<uint32_t> cuts;
        for (const Piece &p : rest) {
            cuts.insert(p.low);
            cuts.insert(p.high);
        }
        for (auto it = cuts.begin(); it != cuts.end() && std::next(it) != cuts.end(); ++it) {
            Block stretch;
            stretch.low = *it;
            stretch.high = *std::next(it);
            // No piece begins or ends inside a stretch, so a piece covers it fully or not at all.
            for (const Piece &p : rest)
                if (p.low <= stretch.low && p.high >= stretch.high) stretch.variables.push_back(p.var);
            // A gap between two pieces gives a stretch without variables, which needs no block.
            if (!stretch.variables.empty()) b->blocks.push_back(std::move(stretch));
        }
    }

    // Reads the direct children of one scope. The flag parameters is true just for the routine's
    // own scope; the bounds of block decide whether a location list covers it, so they have to be
    // set before the call.
    void Variables(Dwarf_Die *scope, Routine &r, Dwarf_Die *routine_die, Block *block, bool parameters) {
        Dwarf_Die child;
        if (dwarf_child(scope, &child) != 0) return;
        do {
            int tag = dwarf_tag(&child);
            bool parm = tag == DW_TAG_formal_parameter;
            if (tag != DW_TAG_variable && !parm) continue;
            Variable v;
            v.die = child;
            v.name = AttrString(&child, DW_AT_name);
            v.parameter = parm;
            if (v.name.empty()) continue;
            if (dwarf_hasattr(&child, DW_AT_declaration)) continue;  // an extern declared inside
            v.location = Location(&child, r, routine_die, block->low, block->high);
            // Recorded before the location is judged, so a named parameter stays in the list even
            // when it has no usable location.
            if (parm && parameters) r.parameters.push_back(v);
            // Such a variable does not go into this block; its pieces wait in pieces_ until
            // PlacePieces knows all the blocks.
            if (v.location.kind == VarLocation::kNone && v.location.why == kListWhy) {
                ListPieces(&child, v, r, routine_die);
                continue;
            }
            if (v.location.kind == VarLocation::kNone)
                program.drops.Note(v.location.why, r.name + "." + v.name, true);
            // A variable without a location is kept as well, together with its reason.
            block->variables.push_back(v);
        } while (dwarf_siblingof(&child, &child) == 0);
    }

    void Blocks(Dwarf_Die *die, Routine &r, Dwarf_Die *routine_die, Block *parent, int depth) {
        Dwarf_Die child;
        // Past the depth limit the inner blocks are left out, and their variables with them.
        if (depth > kMaxScopeDepth || dwarf_child(die, &child) != 0) return;
        do {
            if (dwarf_tag(&child) != DW_TAG_lexical_block) continue;
            Dwarf_Addr low, high;
            // Low and high pc are missing when a block has a list of ranges instead.
            if (dwarf_lowpc(&child, &low) != 0 || dwarf_highpc(&child, &high) != 0) {
                // A block split in pieces keeps its locals in the enclosing scope.
                Variables(&child, r, routine_die, parent, false);
                Blocks(&child, r, routine_die, parent, depth + 1);
                continue;
            }
            Block b;
            b.low = static_cast<uint32_t>(low);
            b.high = static_cast<uint32_t>(high);
            Variables(&child, r, routine_die, &b, false);
            Blocks(&child, r, routine_die, &b, depth + 1);
            // The block is added once its own variables and inner blocks are complete, since it is
            // moved into the parent here.
            parent->blocks.push_back(std::move(b));
        } while (dwarf_siblingof(&child, &child) == 0);
    }

    // The routine's code range: its low and high pc, or the range of its
    // ranges list that holds its entry (the other pieces get the symbol
    // table's names).
    static bool CodeRange(Dwarf_Die *die, uint32_t *low, uint32_t *high) {
        // Returns false for an entry without code, such as a declaration or the abstract instance
        // of an inlined routine, and Subprogram then skips it.
        Dwarf_Addr lo, hi;
        if (dwarf_lowpc(die, &lo) == 0 && dwarf_highpc(die, &hi) == 0) {
            *low = static_cast<uint32_t>(lo);
            *high = static_cast<uint32_t>(hi);
            return hi > lo;
        }
        Dwarf_Addr entry = 0, base, start, end;
        bool has_entry = dwarf_entrypc(die, &entry) == 0;
        ptrdiff_t at = 0;
        while ((at = dwarf_ranges(die, at, &base, &start, &end)) > 0) {
            // Without a known entry the first range is taken. With one, a range that does not hold
            // it, such as a part moved elsewhere, is passed over.
            if (has_entry && (entry < start || entry >= end)) continue;
            *low = static_cast<uint32_t>(start);
            *high = static_cast<uint32_t>(end);
            return end > start;
        }
        return false;
    }

    // Takes the second distinct address with a line row as the end of the routine's set-up: with
    // rows at 0x1000, 0x1006 and 0x1010 and low 0x1000, the body starts at 0x1006. The rows need
    // no order. If no row lies strictly inside, the body is low itself.
    static uint32_t BodyOf(const Unit &u, uint32_t low, uint32_t high) {
        uint32_t body = high;
        for (const LineRow &row : u.rows)
            if (row.addr > low && row.addr < high) body = std::min(body, row.addr);
        return body == high ? low : body;
    }

    void Subprogram(Dwarf_Die *die, size_t unit) {
        Routine r;
        if (!CodeRange(die, &r.low, &r.high)) return;
        r.name = QualifiedName(die);
        if (r.name.empty()) return;
        r.linkage = AttrString(die, DW_AT_linkage_name);
        r.external = dwarf_hasattr_integrate(die, DW_AT_external) != 0;
        r.has_die = true;
        r.die = *die;
        // The order matters from here on: FrameOf searches from the body and may move it, and
        // translating the variables' locations needs the frame.
        r.body = BodyOf(program.units[unit], r.low, r.high);
        r.frame = FrameOf(r);
        r.scope.low = r.low;
        r.scope.high = r.high;
        // Pieces left from the routine read before must not reach this one.
        pieces_.clear();
        Variables(die, r, die, &r.scope, true);
        Blocks(die, r, die, &r.scope, 0);
        // Has to wait until Blocks has built the tree, because pieces go into the innermost block
        // that holds them.
        PlacePieces(&r.scope, pieces_, 0);
        MemberFunction(die, &r);
        // The index is the size before the push on the next line, so the two lines must stay in
        // this order.
        program.units[unit].routines.push_back(program.routines.size());
        program.routines.push_back(std::move(r));
    }

    // A member function: the declaration in its class, and its object with
    // the `this` parameter that points to it.
    static void MemberFunction(Dwarf_Die *die, Routine *r) {
        // Set for static member functions too, which then leave at the test below because they
        // have no object pointer.
        r->declaration = ClassDeclaration(die);
        Dwarf_Die object_class;
        if (!ObjectClassOf(die, &object_class)) return;
        for (const Variable &v : r->parameters) {
            // The object is recorded only when the parameter named this was read; without it
            // has_object is not set, even though the class is known.
            if (v.name != "this") continue;
            r->has_object = true;
            r->object.object_class = object_class;
            r->object.pointer = v;
            return;
        }
    }

    void DataVariable(Dwarf_Die *die, size_t unit) {
        Dwarf_Attribute attr;
        Dwarf_Op *ops;
        size_t n;
        // Accepts just a variable at one fixed address. Declarations, constants and thread-local
        // variables have no such location. The tests run in order, so ops and n are read only
        // after the call that sets them succeeded.
        if (!dwarf_attr(die, DW_AT_location, &attr) || dwarf_getlocation(&attr, &ops, &n) != 0 || n != 1 ||
            ops[0].atom != DW_OP_addr)
            return;
        DataSymbol d;
        d.die = *die;
        d.name = QualifiedName(die);
        d.address = static_cast<uint32_t>(ops[0].number);
        d.external = dwarf_hasattr_integrate(die, DW_AT_external) != 0;
        // Links the storage of a static member to its declaration in the class; 0 for ordinary
        // data.
        d.declaration = ClassDeclaration(die);
        if (!d.name.empty()) program.units[unit].data.push_back(d);
    }

    // Routines and data of a unit, and of the namespaces inside it.
    void Members(Dwarf_Die *scope, size_t unit, int depth) {
        // Goes down into namespaces but not into classes or routines, so a static variable local
        // to a routine does not become a data symbol here.
        Dwarf_Die child;
        if (depth > kMaxScopeDepth || dwarf_child(scope, &child) != 0) return;
        do {
            int tag = dwarf_tag(&child);
            if (tag == DW_TAG_subprogram) Subprogram(&child, unit);
            else if (tag == DW_TAG_variable) DataVariable(&child, unit);
            else if (tag == DW_TAG_namespace) Members(&child, unit, depth + 1);
        } while (dwarf_siblingof(&child, &child) == 0);
    }

    static std::string Language(Dwarf_Die *cu) {
        Dwarf_Word lang = 0;
        AttrUnsigned(cu, DW_AT_language, &lang);
        switch (lang) {
        case DW_LANG_C_plus_plus:
        case DW_LANG_C_plus_plus_11:
        case DW_LANG_C_plus_plus_14: return "cpp";
        case DW_LANG_Fortran77:
        case DW_LANG_Fortran90:
        case DW_LANG_Fortran95: return "fortran";
        // Any other language code, and a unit that names none, counts as C.
        default: return "c";
        }
    }

    void ReadUnit(Dwarf_Die *cu) {
        Unit u;
        u.die = *cu;
        std::string name = AttrString(cu, DW_AT_name), dir = AttrString(cu, DW_AT_comp_dir);
        // A relative source name is joined to the compilation directory: a.cc in /src becomes
        // /src/a.cc. Absolute names, and names without a directory, stay as they are.
        u.path = (!name.empty() && name[0] != '/' && !dir.empty()) ? dir + "/" + name : name;
        u.language = Language(cu);
        Dwarf_Lines *lines = nullptr;
        size_t count = 0;
        if (dwarf_getsrclines(cu, &lines, &count) == 0) {
            for (size_t i = 0; i < count; ++i) {
                Dwarf_Line *l = dwarf_onesrcline(lines, i);
                Dwarf_Addr addr;
                int line;
                bool end = false;
                dwarf_lineaddr(l, &addr);
                dwarf_lineno(l, &line);
                dwarf_lineendsequence(l, &end);
                const char *file = dwarf_linesrc(l, nullptr, nullptr);
                if (end || line <= 0) continue;
                // Names relative to the compilation directory, as the unit's own.
                std::string path = file ? file : "";
                if (!path.empty() && path[0] != '/' && !dir.empty()) path = dir + "/" + path;
                u.rows.push_back({static_cast<uint32_t>(addr), path, line});
            }
        }
        // The unit, rows included, must be in the program before its members are read: Subprogram
        // and DataVariable reach it by its index.
        program.units.push_back(std::move(u));
        Members(cu, program.units.size() - 1, 0);
    }

    // Code the DWARF gives no routine for (pieces of a split routine, clones
    // a compiler made) gets one from the symbol table, in the unit whose
    // ranges hold it.
    void SymbolTableRoutines(Dwarf *dw, Elf *elf) {
        std::set<uint32_t> starts;
        for (const Routine &r : program.routines) starts.insert(r.low);
        std::vector<std::pair<uint32_t, uint32_t>> covered;
        for (const Routine &r : program.routines) covered.emplace_back(r.low, r.high);
        Elf_Scn *scn = nullptr;
        while ((scn = elf_nextscn(elf, scn)) != nullptr) {
            GElf_Shdr sh;
            // Tests the entry size for zero because the count below divides by it.
            if (gelf_getshdr(scn, &sh) == nullptr || sh.sh_type != SHT_SYMTAB || sh.sh_entsize == 0) continue;
            Elf_Data *data = elf_getdata(scn, nullptr);
            if (data == nullptr) continue;
            size_t count = sh.sh_size / sh.sh_entsize;
            for (size_t i = 0; i < count; ++i) {
                GElf_Sym sym;
                if (gelf_getsym(data, static_cast<int>(i), &sym) == nullptr) continue;
                // A symbol must be a function that is defined here and has a size; without a size
                // its range would be empty.
                if (GELF_ST_TYPE(sym.st_info) != STT_FUNC || sym.st_size == 0 || sym.st_shndx == SHN_UNDEF) continue;
                uint32_t low = static_cast<uint32_t>(sym.st_value), high = static_cast<uint32_t>(sym.st_value + sym.st_size);
                bool inside = false;
                // Checking the start against all known ranges also skips a symbol that points into
                // the middle of a routine.
                for (auto &[a, b] : covered) inside = inside || (low >= a && low < b);
                if (inside || starts.count(low)) continue;
                Dwarf_Die cu;
                if (dwarf_addrdie(dw, low, &cu) == nullptr) continue;  // not the program's own code
                const char *name = elf_strptr(elf, sh.sh_link, sym.st_name);
                if (name == nullptr || *name == '\0') continue;
                size_t unit = 0;
                // The entry found is a fresh copy, so the unit is recognised by its offset in the
                // debug information.
                for (; unit < program.units.size(); ++unit)
                    if (dwarf_dieoffset(&program.units[unit].die) == dwarf_dieoffset(&cu)) break;
                if (unit == program.units.size()) continue;
                Routine r;
                r.low = low;
                r.high = high;
                r.name = name;
                // Weak symbols count as external along with global ones.
                r.external = GELF_ST_BIND(sym.st_info) != STB_LOCAL;
                r.body = BodyOf(program.units[unit], low, high);
                r.scope.low = low;
                r.scope.high = high;
                program.drops.Note("routines known from the symbol table only (no types or locals)", name, false);
                // From now on this code is covered, so a second symbol for the same address is
                // skipped and the first name stands.
                starts.insert(low);
                covered.emplace_back(low, high);
                program.units[unit].routines.push_back(program.routines.size());
                program.routines.push_back(std::move(r));
            }
        }
    }
};

// The 1-based number, among the loadable segments, of the first executable
// one; 1 when the headers cannot be read.
uint16_t CodeSegmentNumber(Elf *elf) {
    size_t count = 0;
    if (elf == nullptr || elf_getphdrnum(elf, &count) != 0) return 1;
    // Counts loadable segments alone: with a read-only one first and the code second, the result
    // is 2, whatever other headers lie between them.
    uint16_t loadable = 0;
    for (size_t i = 0; i < count; ++i) {
        GElf_Phdr ph;
        if (gelf_getphdr(elf, static_cast<int>(i), &ph) == nullptr || ph.p_type != PT_LOAD) continue;
        ++loadable;
        if (ph.p_flags & PF_X) return loadable;
    }
    // Also the answer when no loadable segment is executable.
    return 1;
}

// The routines and static storage of class members, by their declarations
// (the first routine of a declaration that has several: constructors the
// compiler emitted twice share one).
void IndexClassMembers(Program *program) {
    // emplace leaves an existing key alone, which is what keeps the first routine. The map holds
    // indices, which stay valid as the vector grows. ClassOf looks members up here, so Read has to
    // finish before it is called.
    for (size_t i = 0; i < program->routines.size(); ++i)
        if (program->routines[i].declaration != 0) program->routine_of_declaration.emplace(program->routines[i].declaration, i);
    for (const Unit &u : program->units)
        for (const DataSymbol &d : u.data)
            if (d.declaration != 0) program->static_of_declaration.emplace(d.declaration, d.address);
}

}  // namespace

// On success the caller owns *dwarf and *fd and gives them to Close. On failure *error is set,
// *dwarf is not written, and *fd holds no open file.
bool Read(const char *path, Program *program, Dwarf **dwarf, int *fd, std::string *error) {
    *fd = open(path, O_RDONLY | O_CLOEXEC);
    if (*fd < 0) {
        *error = std::string("cannot open ") + path;
        return false;
    }
    Dwarf *dw = dwarf_begin(*fd, DWARF_C_READ);
    if (!dw) {
        close(*fd);
        *error = std::string("no DWARF in ") + path;
        return false;
    }
    *dwarf = dw;
    Elf *elf = dwarf_getelf(dw);
    program->code_segment = CodeSegmentNumber(elf);
    // Either source of call-frame information may be null; RuleAt skips it.
    Reader reader{*program, dwarf_getcfi(dw), elf != nullptr ? dwarf_getcfi_elf(elf) : nullptr, {}};
    Dwarf_Off off = 0, next;
    size_t header;
    // Walks the units by offset until there are no more or one cannot be read. The unit's entry
    // comes right after its header, hence off + header.
    while (dwarf_nextcu(dw, off, &next, &header, nullptr, nullptr, nullptr) == 0) {
        Dwarf_Die cu;
        if (dwarf_offdie(dw, off + header, &cu)) reader.ReadUnit(&cu);
        off = next;
    }
    // Follows the loop because a symbol counts as new only if no unit described its code.
    if (elf != nullptr) reader.SymbolTableRoutines(dw, elf);
    IndexClassMembers(program);
    // Only this one is released here; the other goes with the Dwarf handle.
    if (reader.eh_cfi != nullptr) dwarf_cfi_end(reader.eh_cfi);
    return true;
}

// The handle goes first, as it may still use the descriptor. The entries kept in the program's
// records refer to the handle's data, so they must not be used with libdw after this.
void Close(Dwarf *dwarf, int fd) {
    dwarf_end(dwarf);
    close(fd);
}

}  // namespace dwarf_front
