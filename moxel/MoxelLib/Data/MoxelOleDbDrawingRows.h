// Whether the rows the data engine aligns are a drawing's, for the library's own sources.
#pragma once

namespace kvdata {

// Drawing-engine calls under way that hand their grids to the data engine.
extern int nDrawingRows;

// The rows are a drawing's: the drawing engine is aligning, or the current agent is the drawing agent.
bool isDrawingAgent();

// The grids the drawing engine hands to the data engine are drawing grids, whichever agent is current.
struct DrawingRowsScope {
    DrawingRowsScope() { ++nDrawingRows; }
    ~DrawingRowsScope() { --nDrawingRows; }
    DrawingRowsScope(const DrawingRowsScope&) = delete;
    DrawingRowsScope& operator=(const DrawingRowsScope&) = delete;
};

} // namespace kvdata
