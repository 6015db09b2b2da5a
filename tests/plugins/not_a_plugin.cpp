// A shared object without the start routine: it loads, "runs" and writes
// nothing, like a program that is not a plug-in.
extern "C" __attribute__((visibility("default"))) int not_a_plugin_marker() { return 7; }
