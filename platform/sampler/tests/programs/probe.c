/* A small 32-bit program whose headers the tests read. */
int main(void) { return 0; }
