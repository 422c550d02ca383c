// Small snapshot grids built directly from values: a column list from names and rows from cells.
#pragma once

#include <initializer_list>

#include "korvane.h"
#include "CiMoxelDwgEngine.h"

namespace kvdwg {

// One cell: a text, an empty cell, a handle number, a point or an integer of the given type code.
struct Cell {
    enum Kind { Text, Void, Handle, Point, Short } kind;
    const wchar_t* text = nullptr;
    unsigned __int64 id = 0;
    double x = 0, y = 0, z = 0;
    short i16 = 0;

    Cell(const wchar_t* t) : kind(t ? Text : Void), text(t) {}
    Cell(std::nullptr_t) : kind(Void) {}
    static Cell handle(unsigned __int64 v) { Cell c(nullptr); c.kind = Handle; c.id = v; return c; }
    static Cell point(double a, double b, double c3) { Cell c(nullptr); c.kind = Point; c.x = a; c.y = b; c.z = c3; return c; }
    static Cell integer(short v) { Cell c(nullptr); c.kind = Short; c.i16 = v; return c; }

    resbuf* make() const
    {
        resbuf* rb = nullptr;
        switch (kind) {
        case Text: rb = iads_newrb(RTSTR); rb->value.text = iads_strdup(text); break;
        case Void: rb = iads_newrb(RBVOID); break;
        case Handle: rb = iads_newrb(RTENAME); rb->value.i64 = static_cast<__int64>(id); break;
        case Point: rb = iads_newrb(RT3DPOINT); rb->value.point[0] = x; rb->value.point[1] = y; rb->value.point[2] = z; break;
        case Short: rb = iads_newrb(RTSHORT); rb->value.i16 = i16; break;
        }
        return rb;
    }
};

inline IRbl columns(std::initializer_list<const wchar_t*> names)
{
    IRbl cols;
    for (const wchar_t* name : names) {
        IRb desc(1, name, RTNONE);
        cols.append(desc);
    }
    return cols;
}

inline resbuf* rowChain(std::initializer_list<Cell> cells)
{
    resbuf* head = nullptr;
    resbuf* tail = nullptr;
    for (const Cell& c : cells) {
        resbuf* rb = c.make();
        if (tail)
            tail->next = rb;
        else
            head = rb;
        tail = rb;
    }
    return head;
}

inline void addRow(IRbl& rows, std::initializer_list<Cell> cells)
{
    resbuf* chain = rowChain(cells);
    rows.append(&chain);
}

} // namespace kvdwg
