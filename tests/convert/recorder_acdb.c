/* Stands in for a DLL of AutoCAD's folder that the drawing library imports. */
__declspec(dllexport) int kvconv_acdb_answer(void)
{
    return 42;
}
