/* Code in a header: its lines belong to this file, not to the module. */
static int twice(int v)
{
    int r = v * 2;
    return r;
}
