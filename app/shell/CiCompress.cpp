// The block compressor: see CiCompress.h.
#include "CiCompress.h"
