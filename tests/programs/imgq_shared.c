/* A library that defines a global of the same name as its program's, for
 * lookups qualified by the image. */
int shared_value = 222;

int shared_read(void) { return shared_value; }
