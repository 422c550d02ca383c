// idbuSetColumnDefaults: a column description completed so that it can be bound or created.
#include "CiMoxelOleDbEngine.h"

#include "iOleDbTypes.h"

namespace {

const short kDefaultsType = 70, kDefaultsOrdinal = 90, kDefaultsFlags = 91, kDefaultsSize = 93;
const short kDefaultsPrecision = 280, kDefaultsScale = 281;
const unsigned kDefaultsIsBookmark = 0x1, kDefaultsIsFixed = 0x10, kDefaultsIsLong = 0x80;

// The flag bits a stored type sets and clears (0 counts as text); false for a type not accepted.
bool typeFlagRule(int type, unsigned* set, unsigned* clear, bool* textSize)
{
    *set = *clear = 0;
    *textSize = false;
    switch (type) {
    case 0: case 129: case 130:
        *textSize = true;
        return true;
    case 1: case 2: case 3: case 4: case 5: case 6: case 10: case 11:
    case 16: case 17: case 18: case 19: case 20: case 21:
    case 64: case 72: case 132: case 133: case 134: case 135: case 136: case 138:
        *set = kDefaultsIsFixed;
        *clear = kDefaultsIsLong;
        return true;
    case 7:
        *clear = kDefaultsIsLong;
        return true;
    case 8: case 9: case 12: case 13:
        return true;
    case 14: case 131: case 139:
        *set = kDefaultsIsFixed;
        return true;
    case 128:
        *set = kDefaultsIsLong;
        *clear = kDefaultsIsFixed;
        return true;
    default:
        return false;
    }
}

} // namespace

// Both refusals come before the first change, so on false the description is as it was passed in;
// the steps after them cannot fail.
bool idbuSetColumnDefaults(IRb* column, bool dropPrecisionScale)
{
    const int stored = column->bfind(kDefaultsType) ? static_cast<int>(column->find(kDefaultsType)) : 0;
    // A missing or zero type is treated as 130, wide text, and the last step stores that 130, so a
    // later reader finds a usable type.
    const int effective = stored == 0 ? 130 : stored;
    const IOLEDBINFO* info = iOleDbTypeGetInfo(static_cast<DBTYPEENUM>(effective), true);
    if (!info || effective > 139)
        return false;
    const long ordinal = column->bfind(kDefaultsOrdinal) ? static_cast<long>(column->find(kDefaultsOrdinal)) : -1;
    const unsigned oldFlags =
        column->bfind(kDefaultsFlags) ? static_cast<unsigned>(static_cast<long>(column->find(kDefaultsFlags))) : 0;
    unsigned set = 0, clear = 0;
    bool textSize = false;
    if (!typeFlagRule(stored, &set, &clear, &textSize))
        return false;
    // OLE DB keeps ordinal 0 for the bookmark column, so the ordinal decides this bit, not the old
    // flags. A missing ordinal counts as -1 and clears it.
    unsigned flags = ordinal == 0 ? (oldFlags | kDefaultsIsBookmark) : (oldFlags & ~kDefaultsIsBookmark);
    // Example: type 3 at ordinal 2 with flags 0x81 loses the bookmark bit (0x80), gains 0x10
    // (0x90) and drops 0x80, leaving 0x10.
    flags = (flags | set) & ~clear;
    // A size that is present stays, even a zero one; 50 is for text that has none.
    if (textSize && !column->bfind(kDefaultsSize))
        column->set(IRb(50L), kDefaultsSize);
    if (dropPrecisionScale && !(info->typeFlags & itfPrecision)) {
        column->del(kDefaultsScale);
        column->del(kDefaultsPrecision);
    }
    column->set(IRb(ordinal), kDefaultsOrdinal);
    // A description without flags whose result is 0 gets no flags entry.
    if (flags != oldFlags)
        column->set(IRb(static_cast<long>(flags)), kDefaultsFlags);
    column->set(IRb(static_cast<short>(effective)), kDefaultsType);
    return true;
}
