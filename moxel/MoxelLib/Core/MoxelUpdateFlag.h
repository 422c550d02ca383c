// eUpdateFlag: the update mode of a data link, shared by the agent interface, the row operations and
// the data engine, so declared below all three.
#pragma once

// The update mode of a write-back: its low byte says how grid rows and table rows are paired (one key
// mode at a time), the higher bits which changes are made and where they go.
enum eUpdateFlag : int {
    ufPrimaryKey = 0x01,          // key: the primary key index, else the columns flagged as key
    ufUniqueColumn = 0x02,        // key: one unique or auto-increment column, or the named one
    ufUniqueIndex = 0x04,         // key: a unique index, or the named one
    ufBookmark = 0x08,            // key: the bookmark column (data ordinal 0)
    ufRowNumber = 0x10,           // no key: the n-th table row belongs to the n-th grid row
    ufKeyMask = 0xFF,             // the key mode; 0 chooses one automatically
    ufNoAppend = 0x100,           // grid rows without a table row are not appended
    ufNoUpdate = 0x200,           // matched rows are not updated
    ufAppendAll = 0x400,          // every grid row is appended; no key is needed
    ufDelete = 0x10000,           // table rows without a grid row are deleted
    ufNewTable = 0x20000,         // the table is created in this run
    ufAlterColumns = 0x40000,     // existing columns may be altered, renamed or dropped
    ufReplaceIndexes = 0x80000,   // indexes of the same name are made again
    ufDropColumns = 0x100000,     // columns that no grid column matches are dropped
    ufNoBookmarkOrdinal = 0x400000, // the bookmark's ordinal 0 reads as -2
    ufWrite = 0x1000000,          // changes go to the data source through a rowset
    ufPreview = 0x2000000,        // changes go to the preview lists
    ufScript = 0x4000000,         // changes go to SQL script lines
};
