/* A main whose frame gcc realigns: its parameters are found through the
   stack pointer it saved, its locals through EBP. */
#include <stdio.h>

int main(int argc, char **argv)
{
    int count = argc * 10;
    unsigned mask = 0xdeadbeefu;
    int *where = &count;
    printf("argv=%p argv0=%p where=%p\n", (void *)argv, (void *)argv[0], (void *)where);
    fflush(stdout);
    return *where + (int)mask > 0; /* stop: here (line 12) */
}
