/* Compiled from its own folder with a relative name, and with code from a
   header, for the tests of file names and mapped lines. */
#include "mapped.h"

int main(void)
{
    int a = twice(3);
    return a - 6;
}
