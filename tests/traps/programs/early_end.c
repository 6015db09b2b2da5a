/* Linked against a library that ends it (or that is missing) before main. */
int main(void) { return 0; }
