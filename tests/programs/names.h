/* An inline routine of a header: its lines belong to this file, not to the
   module that includes it. */
static inline int twice(int v)
{
    int r = v * 2;
    return r;
}
