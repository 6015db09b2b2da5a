/* A library that the late program loads while it runs, for break points
 * set before the library is there. */
int lib_twice(int v) {
    int doubled = v * 2;
    return doubled;
}
