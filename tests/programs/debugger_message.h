/* For test programs: hands a request line to the debugger through the break
   marker: int 3, a short jump over the marker letters, and the text's far
   address on top of the stack. */
static void debugger_message(const char *text) {
    __asm__ volatile(
        "pushl %%ds\n\t"
        "pushl %0\n\t"
        "int3\n\t"
        "jmp 1f\n\t"
        ".ascii \"Ostavi\"\n"
        "1:\n\t"
        "addl $8, %%esp\n\t"
        :
        : "r"(text)
        : "memory");
}
