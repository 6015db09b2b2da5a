// The message formatter: one routine with %-directives that know the
// debugger's own types (tokens, addresses, symbols, file-layer error words).
//
//   %% %c %s %t %d %u %U %o %e %A %a %l %p %S   (no flags, widths or precisions)
//
// Unlike a C varargs formatter it is bounded and type-checked: every call
// gives the output size, and the arguments travel as FormatArg values, so a
// message text whose directives do not match its arguments prints what it
// can and never reads a wrong argument. An unknown directive letter is
// dropped with its '%'; a lone '%' at the end is copied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

struct AddressRecord;

// The argument of %t: a counted text that need not be zero-terminated.
struct CountedChars {
    const char *text = nullptr;
    size_t length = 0;
};

// The argument of %e: a 16-bit error word of the file layer.
struct ErrorWord {
    uint16_t word = 0;
};

// The argument of %S: a symbol handle of the debug-information readers.
struct SymbolArg {
    const void *handle = nullptr;
};

struct FormatArg {
    enum class Kind : uint8_t { Text, Counted, Signed, Unsigned, Address, Error, Symbol };
    Kind kind;
    union {
        const char *text;
        CountedChars counted;
        int64_t s;
        uint64_t u;
        const AddressRecord *address;
        uint16_t error;
        const void *symbol;
    };

    FormatArg(const char *t) : kind(Kind::Text), text(t) {}
    FormatArg(char *t) : kind(Kind::Text), text(t) {}
    FormatArg(CountedChars c) : kind(Kind::Counted), counted(c) {}
    FormatArg(std::string_view v) : kind(Kind::Counted), counted{v.data(), v.size()} {}
    FormatArg(char c) : kind(Kind::Unsigned), u(static_cast<unsigned char>(c)) {}
    FormatArg(int v) : kind(Kind::Signed), s(v) {}
    FormatArg(long v) : kind(Kind::Signed), s(v) {}
    FormatArg(long long v) : kind(Kind::Signed), s(v) {}
    FormatArg(short v) : kind(Kind::Signed), s(v) {}
    FormatArg(unsigned v) : kind(Kind::Unsigned), u(v) {}
    FormatArg(unsigned long v) : kind(Kind::Unsigned), u(v) {}
    FormatArg(unsigned long long v) : kind(Kind::Unsigned), u(v) {}
    FormatArg(unsigned short v) : kind(Kind::Unsigned), u(v) {}
    FormatArg(const AddressRecord &a) : kind(Kind::Address), address(&a) {}
    FormatArg(ErrorWord e) : kind(Kind::Error), error(e.word) {}
    FormatArg(SymbolArg s) : kind(Kind::Symbol), symbol(s.handle) {}
};

// Formats into buffer (size bytes, size >= 1) and returns a pointer to the
// terminating zero it writes; output that does not fit is cut.
char *FormatStringV(char *buffer, size_t size, const char *format, const FormatArg *args, size_t count);

template <class... Args>
char *FormatString(char *buffer, size_t size, const char *format, const Args &...args) {
    const FormatArg list[sizeof...(Args) + 1] = {FormatArg(args)..., FormatArg(0)};
    return FormatStringV(buffer, size, format, list, sizeof...(Args));
}

// Copies a zero-terminated text and returns a pointer to the copied zero;
// null (and nothing copied) when either pointer is null.
char *StrCopyEnd(const char *source, char *target);
// The same within a bound: target_end points one past the last usable byte.
char *StrCopyEndBounded(const char *source, char *target, const char *target_end);
// Removes blanks at the end in place; returns a pointer to the new zero.
char *TrimTrailingBlanks(char *text);

// Conversions that belong to other parts of the debugger: address and symbol
// texts, the file layer's error texts. Each writes at most size - 1
// characters plus a zero into out and returns the number of characters.
// Null slots use plain defaults (a segment:offset address in hexadecimal, the
// file layer's text of the error word, an empty symbol name).
struct FormatConversions {
    // directive is one of 'A', 'a', 'l', 'p'.
    size_t (*AddressText)(char directive, const AddressRecord &address, char *out, size_t size);
    size_t (*ErrorText)(uint16_t error_word, char *out, size_t size);
    size_t (*SymbolName)(const void *symbol_handle, char *out, size_t size);
};
FormatConversions &FormatConversionHooks();
