// The default data properties of a new data column.
#include "MoxelColumnListOwner.h"
#include "irb.h"

namespace moxeldlg {

// A variable-length Unicode text column that may be written and may be null, until the user picks
// the provider's type: DBTYPE_WSTR, 255 characters, DBCOLUMNFLAGS_WRITE | ISNULLABLE | MAYBENULL.
void setDataColumnDefaults(IRb* column)
{
    column->set(IRb((short)130), 70);
    column->set(IRb(255L), 93);
    column->set(IRb((long)(0x4 | 0x20 | 0x40)), 91);
}

} // namespace moxeldlg
