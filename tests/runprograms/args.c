/* Prints its argument vector, each word in hexadecimal, so that any byte
   of a word (blanks, quotes, newlines) shows as it arrived. */
#include <stdio.h>

int main(int argc, char **argv)
{
    printf("argc=%d\n", argc);
    for (int i = 1; i < argc; i++) {
        printf("arg%d=", i);
        for (const unsigned char *p = (const unsigned char *)argv[i]; *p; p++)
            printf("%02x", *p);
        printf("\n");
    }
    return 0;
}
