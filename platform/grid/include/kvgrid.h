// The grid control kit (korvane-grid.dll): include this for every class of the kit.
#pragma once

#include "kvgridctrl.h"
