// gui-demo: a program under the GUI library for the tests.
//   gui-demo --string <id>...     prints each string of the resource block
//   gui-demo --menu <id>          prints the length of a MENU template
//   gui-demo --resources <file>   reads a separate resource file instead
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gui/gui.h"

namespace {

int demo_argc;
char **demo_argv;

void DemoMain() {
    for (int i = 1; i < demo_argc; ++i) {
        std::string arg = demo_argv[i];
        if (arg == "--string") {
            while (i + 1 < demo_argc && demo_argv[i + 1][0] != '-') {
                unsigned id = static_cast<unsigned>(std::strtoul(demo_argv[++i], nullptr, 10));
                char *text = GUILoadStringCopy(id);
                std::printf("%u [%s]\n", id, text);
                GUIFreeString(text);
            }
        } else if (arg == "--menu" && i + 1 < demo_argc) {
            void *data = nullptr;
            uint16_t length = 0;
            uint16_t id = static_cast<uint16_t>(std::strtoul(demo_argv[++i], nullptr, 10));
            if (GUILoadMenuResource(id, &data, &length)) {
                std::printf("menu %u: %u bytes\n", id, length);
                GUIFreeResource(data);
            } else {
                std::printf("menu %u: none\n", id);
            }
        }
    }
}

}  // namespace

int main(int argc, char **argv) {
    demo_argc = argc;
    demo_argv = argv;
    if (argc > 2 && std::strcmp(argv[1], "--resources") == 0 && !GUISetResourceFileName(argv[2])) {
        std::fprintf(stderr, "gui-demo: resource file name too long\n");
        return 2;
    }
    GUIApplication app;
    app.appMain = DemoMain;
    GUISetApplication(app);
    return GUIMain(argc, argv);
}
