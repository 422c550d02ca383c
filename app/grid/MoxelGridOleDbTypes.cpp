/*
 * Turns an OLE DB type number into the resbuf type of a grid value by searching a fixed table for
 * the number's low byte, with one fallback for bytes that the table lacks.
 */
#include "MoxelGridOleDbTypes.h"

namespace moxelgrid {

namespace {

struct TypeRow {
    BYTE type;
    short rbType;
};

// The data engine's type table, reduced to what the grid reads.
const TypeRow kTypes[] = {
    {130, 5059}, {129, 5062}, {3, 5010},   {11, 5052},  {7, 5059},   {1, 5019},   {2, 5003},   {4, 5093},
    {5, 5001},   {6, 5031},   {8, 5059},   {9, 5094},   {10, 5010},  {12, 5014},  {133, 5059}, {134, 5059},
    {13, 5094},  {14, 5059},  {17, 5090},  {16, 5090},  {18, 5055},  {19, 5056},  {20, 5031},  {21, 5006},
    {72, 5059},  {128, 5091}, {131, 5059}, {132, 5059}, {135, 5059}, {136, 5010}, {64, 5059},  {138, 5059},
    {139, 5059}, {141, 5059}, {143, 5059}, {145, 5059}, {146, 5059},
};

} // namespace

short oleDbResultType(DWORD oleType)
{
    const BYTE type = static_cast<BYTE>(oleType & 0xFF);
    // Tests the whole number, not the byte: 0x100 also has low byte 0 but goes on to the table,
    // matches nothing and gives 5059.
    if (!oleType)
        return 0;
    for (const TypeRow& row : kTypes)
        if (row.type == type)
            return row.rbType;
    return 5059;
}

} // namespace moxelgrid
