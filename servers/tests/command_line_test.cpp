// The servers' command line, trap file names and the TCP link's parameters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "servers/common/server.h"
#include "servers/tcp/tcp_link.h"

namespace {

// The showBox callbacks below capture nothing, so the texts they receive are gathered here. Each
// parse clears the list first, or a box from one row would count against the next.
std::vector<std::string> g_boxes;

struct Parsed {
    bool ok;
    ServerState s;
};

// Leaves the program pointer as ServerState sets it. Lines that need a program's usage text, such
// as "?", are parsed in the errors test, which supplies one.
Parsed Parse(const char *line) {
    Parsed p{false, {}};
    g_boxes.clear();
    p.s.showBox = [](const char *text) { g_boxes.push_back(text); };
    p.ok = ParseServerCommandLine(p.s, line);
    return p;
}

}  // namespace

TEST(ServerCommandLine, OptionsTrapSpecificationsAndTheLinkParameter) {
    // The trap column shows the normal form: '#' works like '=', the outer braces go, inner ones
    // stay, and a ';' joins file and parameter, so mytrap{a {b} c} becomes "mytrap;a {b} c".
    struct Row {
        const char *line;
        const char *trap;
        bool once;
        const char *link;
    } rows[] = {
        {"-T#mytrap{a {b} c}", "mytrap;a {b} c", false, ""},
        {"-TRAP = x.y\\z", "x.y\\z", false, ""},
        {"-trap=x 4000", "x", false, "4000"},
        {"-trap=scripted;/tmp/a.scr -o 4000", "scripted;/tmp/a.scr", true, "4000"},
        {"-tr=/opt/my-traps/t.so;a=1 -once", "/opt/my-traps/t.so;a=1", true, ""},
        {"-o", "", true, ""},
        {"-onceagain 77", "", false, "77"},  // a longer word is ignored
        {"  -Once\t{my link} rest ignored", "", true, "my link"},
        {"-trap=t ; {p q}", "t;p q", false, ""},
        {"5000 -once", "", false, "5000"},
        // A '/' word is options only when it is exactly options; else it is
        // the link parameter, a path and all.
        {"/t=x /once /tmp/link", "x", true, "/tmp/link"},
        {"/onceagain", "", false, "/onceagain"},
    };
    for (const Row &r : rows) {
        Parsed p = Parse(r.line);
        EXPECT_TRUE(p.ok) << r.line;
        EXPECT_EQ(p.s.trapSpec, r.trap) << r.line;
        EXPECT_EQ(p.s.once, r.once) << r.line;
        EXPECT_EQ(p.s.linkParameter, r.link) << r.line;
        EXPECT_EQ(p.s.version.remote, 1) << r.line;
        // The streamed text is evaluated only when the check fails, so front() is never called on
        // an empty list.
        EXPECT_TRUE(g_boxes.empty()) << r.line << ": " << g_boxes.front();
    }
}

TEST(ServerCommandLine, ErrorsAndTheAddedOptions) {
    // ok and box are independent: an unclosed brace is reported in a box, yet the parse still
    // succeeds.
    struct Row {
        const char *line;
        bool ok;
        const char *box;
    } rows[] = {
        {"- 4000", false, "Invalid command line: expecting an option"},
        {"-trap x", false, "Invalid command line: expecting equals sign"},
        {"?", false, "dostrix"},
        {"-trap={unclosed", true, "Invalid parameter: expecting '}'"},
    };
    for (const Row &r : rows) {
        // Declared before the Parsed that points to it, so it outlives that pointer within each
        // round.
        ServerProgram program{"t", "dostrix [-Trap=trap_file[;trap_parm]] [-Once] [service_or_port]", nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr};
        Parsed p{false, {}};
        g_boxes.clear();
        p.s.program = &program;
        p.s.showBox = [](const char *text) { g_boxes.push_back(text); };
        p.ok = ParseServerCommandLine(p.s, r.line);
        EXPECT_EQ(p.ok, r.ok) << r.line;
        // ASSERT leaves the test here, because front() on an empty list is undefined.
        ASSERT_FALSE(g_boxes.empty()) << r.line;
        EXPECT_NE(g_boxes.front().find(r.box), std::string::npos) << r.line << ": " << g_boxes.front();
        EXPECT_TRUE(p.s.errorShown);
    }
    // The one '}' closes the inner group, so the outer one is still open when the line runs out.
    Parsed unclosed = Parse("-trap={a {b}");
    EXPECT_EQ(unclosed.s.trapSpec, ";a {b}");  // the group ends at the end of the line

    Parsed added = Parse("-Bind=0.0.0.0 -AllowCommands 4000");
    EXPECT_TRUE(added.ok);
    EXPECT_EQ(added.s.bindAddress, "0.0.0.0");
    EXPECT_TRUE(added.s.allowCommands);
    EXPECT_EQ(added.s.linkParameter, "4000");
    EXPECT_FALSE(Parse("4000").s.allowCommands);  // commands stay refused by default
}

TEST(ServerTrapFile, ExtensionRule) {
    // Only the first ';' splits file from parameter, so "net;parm=1;b" keeps "parm=1;b" whole. A
    // dot in a directory name, as in /opt/t.d/trap, does not count as an extension.
    struct Row {
        const char *trap_text, *file, *parameter;
    } rows[] = {
        {"x", "x.so", ""},
        {"x.tr", "x.tr", ""},
        {"x.y\\z", "x.y\\z.so", ""},  // the backslash after the dot clears the mark
        {"/opt/t.d/trap", "/opt/t.d/trap.so", ""},
        {"trelm;allowcommands", "trelm.so", "allowcommands"},
        {"net;parm=1;b", "net.so", "parm=1;b"},
    };
    for (const Row &r : rows) {
        std::string parameter;
        EXPECT_EQ(ServerTrapFileName(r.trap_text, &parameter), r.file) << r.trap_text;
        EXPECT_EQ(parameter, r.parameter) << r.trap_text;
    }
}

TEST(TcpLinkParameters, PortsAndAddresses) {
    EXPECT_EQ(TcpLinkPort("4000"), 4000);
    EXPECT_EQ(TcpLinkPort(""), 3563);  // no "tcplink" service on this machine
    EXPECT_EQ(TcpLinkPort("0"), 3563);
    // No service has this name, so the digits are read up to the 'a': 1, then 12.
    EXPECT_EQ(TcpLinkPort("12ab"), 12);
    EXPECT_EQ(TcpLinkPort("nonsense"), 3563);
    EXPECT_EQ(TcpLinkPort("ssh"), 22);  // a service of /etc/services
    // The running value passes 65535 at the fifth digit, which gives -1 rather than a wrapped
    // port.
    EXPECT_EQ(TcpLinkPort("70000"), -1);

    // "::1" is refused because its first colon (index 0) is not its last (index 1). In
    // "[::1]:4000" the bracket closes at index 4, so the port starts at index 6. ":4000" has
    // nothing before the colon and keeps the default host.
    struct Row {
        const char *parameter;
        bool ok;
        const char *host, *port;
    } rows[] = {
        {"", true, "127.0.0.1", ""},
        {"4000", true, "127.0.0.1", "4000"},
        {"10.1.2.3:4000", true, "10.1.2.3", "4000"},
        {"box", true, "box", ""},
        {":4000", true, "127.0.0.1", "4000"},
        {"[::1]:4000", true, "::1", "4000"},
        {"::1", false, "", ""},
        {"[::1", false, "", ""},
    };
    for (const Row &r : rows) {
        std::string host, port;
        bool ok = TcpLinkSplitAddress(r.parameter, host, port);
        EXPECT_EQ(ok, r.ok) << r.parameter;
        if (!ok) continue;
        EXPECT_EQ(host, r.host) << r.parameter;
        EXPECT_EQ(port, r.port) << r.parameter;
    }
}
