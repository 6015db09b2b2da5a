/* The second file of the typed-expression program: a static of its own. */
static int hidden = 99;

int other_value(void) { return hidden; }
