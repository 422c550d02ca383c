// Whether a value's text is a value of its DXF group's class as a whole. The value layer takes the
// digits it finds, so "abc" would be 0 and "1.0,x" a point without its Z: the patch reader refuses
// such a value in a patch line, and the patch writer refuses it in a grid cell, by this one rule.
#pragma once

#include "kvafx.h"

namespace kvdwg {

// True when [begin, end) (blanks around it aside) is a value of the group's class: a real, one to three
// reals of a point, a whole number in the range of the group's integer, a handle's hexadecimal digits;
// any text for a text or binary group. An empty text stands for a group without a value and fits.
bool valueFitsGroup(short code, const wchar_t* begin, const wchar_t* end);
bool valueFitsGroup(short code, const CString& text);

// Whether the group holds numbers (reals, points, integers): a grid keeps texts in handle and text
// groups by design (a handle as its text, a release 12 dimension style's group 5 as a block name),
// and only a number's text can be turned into a wrong value.
bool isNumericGroup(short code);

} // namespace kvdwg
