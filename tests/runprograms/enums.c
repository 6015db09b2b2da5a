/* Enumerations the converter must keep exact: a signed one, an unsigned one
   with its top bit set, and one whose constants need 8 bytes. */
enum sign { NEG = -2, POS = 3 };
enum wide { SMALL = 1, HUGE = 0x123456789ULL };
enum top { TOP = 0x80000000u };
enum sign s = NEG;
enum top t = TOP;
enum wide w = HUGE;

int main(void) { return s + (int)w + (int)t; }
