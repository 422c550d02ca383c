// The engine's own type tables per database product, used when the engine works from a connection
// string alone, and the choice of the table in force.
#include "iOleDbProvider.h"
#include "OleDbTypeArrays.h"

// Points at the first row of one of the constant arrays below and owns nothing, so it must not be
// freed. Null is the sign that no table is in force, and GetDataTypes tests exactly that. It
// changes only together with the list of preferred names, in installProviderTypes.
const iOleDbProviderType* iOleDbProvider::m_pProviderTypes = nullptr;
// Holds names such as "bytea|varchar|". The bar after the last name too lets a search for a name
// plus its bar treat each entry alike. Several tables set no B flag on their rows, MySQL,
// PostgreSQL and SQLite among them, so for those products this list is the only mark of
// preference.
CString iOleDbProvider::m_sProviderTypesBestMatch;

namespace providertypes {

// The short names keep each table row on one line. A row has F, L or neither, not both: neither
// means a variable length with a limit, as in varchar with 8000.
constexpr unsigned F = DBCOLUMNFLAGS_ISFIXEDLENGTH;
// Marks the long types, such as text, image or Memo. Their size column holds the upper limit of
// the type, often 2147483647, so it is no guide for allocating a buffer.
constexpr unsigned L = DBCOLUMNFLAGS_ISLONG;
// Shares the flags field with the DBCOLUMNFLAGS values, so the bit must stay clear of those that
// OLE DB defines. Depending on the table it marks either a type that can be auto-increment, such
// as "int" in kMsSql, or a separate type name that is, such as "int identity" in kMsSqlOdbc.
constexpr unsigned A = 0x04000000; // ISAUTOINCREMENT
// Marks the preferred row where several rows share a type. In kMsSql, type 6 has smallmoney and
// money, and only money carries it. Combined flags are plain sums of bits: F | A | B is 0x10 +
// 0x04000000 + 0x08000000 = 0x0C000010.
constexpr unsigned B = 0x08000000; // BEST_MATCH
// GetDataTypes hands flags on unchanged, so this bit reaches callers like the others. The ACE
// table's "Long" row has A in its place.
constexpr unsigned V = 0x40000000; // kept on Access's "Long" only

// Rows with their numbers as the tables below write them.
struct Row : iOleDbProviderType {
    // Builds the closing {} of each table. Type 0 stops the walk in GetDataTypes, and the texts
    // are empty strings rather than null pointers.
    constexpr Row() : iOleDbProviderType{DBTYPEENUM(0), L"", 0, L"", DBCOLUMNFLAGSENUM(0)} {}
    // Takes plain numbers because an int does not convert to DBTYPEENUM by itself and because F |
    // A yields an unsigned, not a DBCOLUMNFLAGSENUM. The size is unsigned since the PostgreSQL
    // "lo" row needs 4294967292, which is above the signed 32-bit range. Row must not gain data
    // members: the tables are walked through a pointer to its base, which steps by the size of the
    // base.
    constexpr Row(int type, const wchar_t* name, unsigned size, const wchar_t* params, unsigned flags)
        : iOleDbProviderType{DBTYPEENUM(type), name, size, params, DBCOLUMNFLAGSENUM(flags)}
    {
    }
};

// SQL Server, 30 rows.
const Row kMsSql[] = {
    {2, L"smallint", 5u, L"", F | A | B},
    {3, L"int", 10u, L"", F | A | B},
    {4, L"real", 7u, L"", F | B},
    {5, L"float", 15u, L"", F | B},
    {6, L"smallmoney", 10u, L"", F},
    {6, L"money", 19u, L"", F | B},
    {11, L"bit", 1u, L"", F | B},
    {12, L"sql_variant", 16u, L"", F | B},
    {17, L"tinyint", 3u, L"", F | A | B},
    {20, L"bigint", 19u, L"", F | A | B},
    {72, L"uniqueidentifier", 16u, L"", F | B},
    {128, L"binary", 8000u, L"length", F},
    {128, L"timestamp", 8u, L"", F},
    {128, L"image", 2147483647u, L"", L},
    {128, L"varbinary", 8000u, L"max length", B},
    {129, L"char", 8000u, L"length", F},
    {129, L"text", 2147483647u, L"", L},
    {129, L"varchar", 8000u, L"max length", B},
    {130, L"date", 10u, L"", 0},
    {130, L"time", 16u, L"", 0},
    {130, L"datetime2", 27u, L"", 0},
    {130, L"datetimeoffset", 34u, L"", 0},
    {130, L"nchar", 4000u, L"length", F},
    {130, L"ntext", 1073741823u, L"", L},
    {130, L"xml", 1073741823u, L"", L},
    {130, L"nvarchar", 4000u, L"max length", B},
    {131, L"decimal", 38u, L"precision,scale", F | A},
    {131, L"numeric", 38u, L"precision,scale", F | A | B},
    {135, L"smalldatetime", 16u, L"", F},
    {135, L"datetime", 23u, L"", F | B},
    {},
};

// SQL Server Native Client, 30 rows.
const Row kMsSqlNative[] = {
    {2, L"smallint", 5u, L"", F | A | B},
    {3, L"int", 10u, L"", F | A | B},
    {4, L"real", 7u, L"", F | B},
    {5, L"float", 15u, L"", F | B},
    {6, L"money", 19u, L"", F | B},
    {6, L"smallmoney", 10u, L"", F},
    {11, L"bit", 1u, L"", F | B},
    {12, L"sql_variant", 16u, L"", F | B},
    {17, L"tinyint", 3u, L"", F | A | B},
    {20, L"bigint", 19u, L"", F | A | B},
    {72, L"uniqueidentifier", 16u, L"", F | B},
    {128, L"image", 2147483647u, L"", L},
    {128, L"varbinary", 8000u, L"max length", B},
    {128, L"binary", 8000u, L"length", F},
    {128, L"timestamp", 8u, L"", F},
    {129, L"char", 8000u, L"length", F},
    {129, L"varchar", 8000u, L"max length", B},
    {129, L"text", 2147483647u, L"", L},
    {130, L"ntext", 1073741823u, L"", L},
    {130, L"nvarchar", 4000u, L"max length", B},
    {130, L"nchar", 4000u, L"length", F},
    {131, L"decimal", 38u, L"precision,scale", F | A},
    {131, L"numeric", 38u, L"precision,scale", F | A | B},
    {133, L"date", 10u, L"", F | B},
    {135, L"smalldatetime", 16u, L"", F},
    {135, L"datetime2", 27u, L"scale", F | B},
    {135, L"datetime", 23u, L"", F},
    {141, L"xml", 0u, L"", L | B},
    {145, L"time", 16u, L"scale", F | B},
    {146, L"datetimeoffset", 34u, L"scale", F | B},
    {},
};

// SQL Server Compact, 18 rows.
const Row kMsSqlCe[] = {
    {2, L"smallint", 5u, L"", F | B},
    {3, L"int", 10u, L"", F | A | B},
    {4, L"real", 7u, L"", F | B},
    {5, L"float", 15u, L"", F | B},
    {6, L"money", 19u, L"", F | B},
    {11, L"bit", 2u, L"", F | B},
    {17, L"tinyint", 3u, L"", F | B},
    {20, L"bigint", 19u, L"", F | B},
    {72, L"uniqueidentifier", 16u, L"", F | B},
    {128, L"varbinary", 8000u, L"max length", B},
    {128, L"binary", 8000u, L"length", F},
    {128, L"image", 1073741823u, L"", L},
    {130, L"nvarchar", 4000u, L"max length", B},
    {130, L"nchar", 4000u, L"length", F},
    {130, L"ntext", 536870911u, L"", L},
    {131, L"numeric", 38u, L"precision,scale", F | B},
    {135, L"datetime", 23u, L"", F | B},
    {128, L"rowversion", 8u, L"", F | A | B},
    {},
};

// SQL Server through ODBC, 37 rows.
const Row kMsSqlOdbc[] = {
    {128, L"datetimeoffset", 34u, L"scale", 0},
    {128, L"time", 16u, L"scale", 0},
    {128, L"xml", 0u, L"", 0},
    {128, L"sql_variant", 8000u, L"", 0},
    {72, L"uniqueidentifier", 36u, L"", F},
    {130, L"ntext", 1073741823u, L"", L},
    {130, L"nvarchar", 4000u, L"max length", 0},
    {130, L"sysname", 128u, L"", 0},
    {130, L"nchar", 4000u, L"length", F},
    {11, L"bit", 1u, L"", F},
    {17, L"tinyint", 3u, L"", F},
    {17, L"tinyint identity", 3u, L"", F | A},
    {20, L"bigint", 19u, L"", F},
    {20, L"bigint identity", 19u, L"", F | A},
    {128, L"image", 2147483647u, L"", L},
    {128, L"varbinary", 8000u, L"max length", 0},
    {128, L"binary", 8000u, L"length", F},
    {128, L"timestamp", 8u, L"", F},
    {129, L"text", 2147483647u, L"", L},
    {129, L"char", 8000u, L"length", F},
    {131, L"numeric", 38u, L"precision,scale", F},
    {131, L"numeric() identity", 38u, L"precision", F | A},
    {131, L"decimal", 38u, L"precision,scale", F},
    {6, L"money", 19u, L"", F},
    {6, L"smallmoney", 10u, L"", F},
    {131, L"decimal() identity", 38u, L"precision", F | A},
    {3, L"int", 10u, L"", F},
    {3, L"int identity", 10u, L"", F | A},
    {2, L"smallint", 5u, L"", F},
    {2, L"smallint identity", 5u, L"", F | A},
    {5, L"float", 15u, L"", F},
    {4, L"real", 7u, L"", F},
    {133, L"date", 10u, L"", F},
    {135, L"datetime2", 27u, L"scale", F},
    {135, L"datetime", 23u, L"", F},
    {135, L"smalldatetime", 16u, L"", F},
    {129, L"varchar", 8000u, L"max length", 0},
    {},
};

// Azure SQL, 30 rows.
const Row kMsSqlAzure[] = {
    {2, L"smallint", 5u, L"", F | A | B},
    {3, L"int", 10u, L"", F | A | B},
    {4, L"real", 7u, L"", F | B},
    {5, L"float", 15u, L"", F | B},
    {6, L"money", 19u, L"", F | B},
    {6, L"smallmoney", 10u, L"", F},
    {11, L"bit", 1u, L"", F | B},
    {12, L"sql_variant", 16u, L"", F | B},
    {17, L"tinyint", 3u, L"", F | A | B},
    {20, L"bigint", 19u, L"", F | A | B},
    {72, L"uniqueidentifier", 16u, L"", F | B},
    {128, L"image", 2147483647u, L"", L},
    {128, L"varbinary", 8000u, L"max length", B},
    {128, L"binary", 8000u, L"length", F},
    {128, L"timestamp", 8u, L"", F},
    {129, L"char", 8000u, L"length", F},
    {129, L"varchar", 8000u, L"max length", B},
    {129, L"text", 2147483647u, L"", L},
    {130, L"ntext", 1073741823u, L"", L},
    {130, L"nvarchar", 4000u, L"max length", B},
    {130, L"nchar", 4000u, L"length", F},
    {131, L"decimal", 38u, L"precision,scale", F | A},
    {131, L"numeric", 38u, L"precision,scale", F | A | B},
    {133, L"date", 10u, L"", F | B},
    {135, L"smalldatetime", 16u, L"", F},
    {135, L"datetime2", 27u, L"scale", F | B},
    {135, L"datetime", 23u, L"", F},
    {141, L"xml", 0u, L"", L | B},
    {145, L"time", 16u, L"scale", F | B},
    {146, L"datetimeoffset", 34u, L"scale", F | B},
    {},
};

// Access (Jet), 13 rows.
const Row kAccess[] = {
    {2, L"Short", 5u, L"", F | B},
    {3, L"Long", 10u, L"", F | B | V},
    {4, L"Single", 7u, L"", F | B},
    {5, L"Double", 15u, L"", F | B},
    {6, L"Currency", 19u, L"", F | B},
    {7, L"DateTime", 8u, L"", F | B},
    {11, L"Bit", 2u, L"", F | B},
    {17, L"Byte", 3u, L"", F | B},
    {72, L"GUID", 16u, L"", F | B},
    {128, L"LongBinary", 1073741823u, L"", L},
    {128, L"VarBinary", 255u, L"max length", B},
    {130, L"LongText", 536870910u, L"", L},
    {130, L"VarChar", 255u, L"max length", B},
    {},
};

// Access (ACE), 15 rows.
const Row kAce[] = {
    {2, L"Short", 5u, L"", F | B},
    {3, L"Long", 10u, L"", F | A | B},
    {4, L"Single", 7u, L"", F | B},
    {5, L"Double", 15u, L"", F | B},
    {6, L"Currency", 19u, L"", F | B},
    {7, L"DateTime", 8u, L"", F | B},
    {11, L"Bit", 2u, L"", F | B},
    {17, L"Byte", 3u, L"", F | B},
    {72, L"GUID", 16u, L"", F | B},
    {128, L"BigBinary", 4000u, L"", 0},
    {128, L"LongBinary", 1073741823u, L"", L},
    {128, L"VarBinary", 510u, L"max length", B},
    {130, L"LongText", 536870910u, L"", L},
    {130, L"VarChar", 255u, L"max length", B},
    {131, L"Decimal", 28u, L"precision,scale", F | B},
    {},
};

// ACE through ODBC, 16 rows.
const Row kAceOdbc[] = {
    {72, L"GUID", 36u, L"", F},
    {130, L"LONGCHAR", 1073741823u, L"", L},
    {130, L"VARCHAR", 255u, L"length", 0},
    {130, L"CHAR", 255u, L"length", F},
    {11, L"BIT", 1u, L"", F},
    {17, L"BYTE", 3u, L"", F},
    {128, L"LONGBINARY", 1073741823u, L"", L},
    {128, L"VARBINARY", 510u, L"length", 0},
    {128, L"BINARY", 510u, L"length", F},
    {6, L"CURRENCY", 19u, L"", F},
    {3, L"INTEGER", 10u, L"", F},
    {3, L"COUNTER", 10u, L"", F | A},
    {2, L"SMALLINT", 5u, L"", F},
    {4, L"REAL", 7u, L"", F},
    {5, L"DOUBLE", 15u, L"", F},
    {135, L"DATETIME", 19u, L"", F},
    {},
};

// Excel and SharePoint, 15 rows.
const Row kExcel[] = {
    {2, L"Short", 5u, L"", F | B},
    {3, L"Long", 10u, L"", F | A | B},
    {4, L"Single", 7u, L"", F | B},
    {5, L"Double", 15u, L"", F | B},
    {6, L"Currency", 19u, L"", F | B},
    {7, L"DateTime", 8u, L"", F | B},
    {11, L"Bit", 2u, L"", F | B},
    {17, L"Byte", 3u, L"", F | B},
    {72, L"GUID", 16u, L"", F | B},
    {128, L"BigBinary", 4000u, L"", 0},
    {128, L"LongBinary", 1073741823u, L"", L},
    {128, L"VarBinary", 255u, L"max length", B},
    {130, L"LongText", 536870910u, L"", L},
    {130, L"VarChar", 255u, L"max length", B},
    {131, L"Decimal", 28u, L"precision,scale", F | B},
    {},
};

// Visual FoxPro through ACE, 6 rows.
const Row kVfpAce[] = {
    {11, L"Logical", 1u, L"", F},
    {128, L"OleObject", 1073741823u, L"", L},
    {129, L"Memo", 1073741824u, L"", L},
    {5, L"Numeric", 15u, L"", F},
    {133, L"Date", 10u, L"", F},
    {129, L"Char", 254u, L"length", 0},
    {},
};

// Visual FoxPro, 33 rows.
const Row kVfp[] = {
    {3, L"I", 10u, L"", F | B},
    {131, L"F", 20u, L"width, decimal places", F | B},
    {131, L"N", 20u, L"width, decimal places", F},
    {5, L"B", 15u, L"decimal places", F | B},
    {6, L"Y", 19u, L"", F | B},
    {7, L"D", 10u, L"", F | B},
    {133, L"D", 10u, L"", F | B},
    {135, L"T", 19u, L"", F | B},
    {11, L"L", 1u, L"", F | B},
    {128, L"G", 2147483647u, L"", L},
    {129, L"M", 2147483647u, L"", L},
    {129, L"C", 254u, L"length", F},
    {129, L"V", 254u, L"max length", B},
    {128, L"W", 2147483647u, L"", L},
    {128, L"Q", 254u, L"max length", B},
    {3, L"Int", 10u, L"", F | B},
    {3, L"Integer", 10u, L"", F | B},
    {131, L"Float", 20u, L"width, decimal places", F | B},
    {131, L"Num", 20u, L"width, decimal places", F},
    {131, L"Numeric", 20u, L"width, decimal places", F},
    {5, L"Double", 15u, L"decimal places", F | B},
    {6, L"Currency", 19u, L"", F | B},
    {7, L"Date", 10u, L"", F | B},
    {133, L"Date", 10u, L"", F | B},
    {135, L"DateTime", 19u, L"", F | B},
    {11, L"Logical", 1u, L"", F | B},
    {128, L"General", 2147483647u, L"", L},
    {129, L"Memo", 2147483647u, L"", L},
    {129, L"Char", 254u, L"length", F},
    {129, L"Character", 254u, L"length", F},
    {129, L"Varchar", 254u, L"max length", B},
    {128, L"Blob", 2147483647u, L"", L},
    {128, L"Varbinary", 254u, L"max length", B},
    {},
};

// MySQL, 52 rows.
const Row kMySql[] = {
    {11, L"bit", 1u, L"", F},
    {16, L"tinyint", 3u, L"", F},
    {17, L"tinyint unsigned", 3u, L"", F},
    {16, L"tinyint auto_increment", 3u, L"", F | A},
    {17, L"tinyint unsigned auto_increment", 3u, L"", F | A},
    {20, L"bigint", 19u, L"", F},
    {21, L"bigint unsigned", 20u, L"", F},
    {20, L"bigint auto_increment", 19u, L"", F | A},
    {21, L"bigint unsigned auto_increment", 20u, L"", F | A},
    {128, L"long varbinary", 16777215u, L"", L},
    {128, L"blob", 65535u, L"", L},
    {128, L"longblob", 2147483647u, L"", L},
    {128, L"tinyblob", 255u, L"", 0},
    {128, L"mediumblob", 16777215u, L"", L},
    {128, L"varbinary", 255u, L"length", 0},
    {128, L"binary", 255u, L"length", F},
    {129, L"long varchar", 16777215u, L"", L},
    {129, L"text", 65535u, L"", L},
    {129, L"mediumtext", 16777215u, L"", L},
    {129, L"longtext", 2147483647u, L"", L},
    {129, L"tinytext", 255u, L"", 0},
    {129, L"char", 255u, L"length", F},
    {131, L"numeric", 19u, L"precision,scale", F},
    {131, L"decimal", 19u, L"precision,scale", F},
    {3, L"integer", 10u, L"", F},
    {19, L"integer unsigned", 10u, L"", F},
    {3, L"int", 10u, L"", F},
    {19, L"int unsigned", 10u, L"", F},
    {3, L"mediumint", 7u, L"", F},
    {19, L"mediumint unsigned", 8u, L"", F},
    {3, L"integer auto_increment", 10u, L"", F | A},
    {19, L"integer unsigned auto_increment", 10u, L"", F | A},
    {3, L"int auto_increment", 10u, L"", F | A},
    {19, L"int unsigned auto_increment", 10u, L"", F | A},
    {3, L"mediumint auto_increment", 7u, L"", F | A},
    {19, L"mediumint unsigned auto_increment", 8u, L"", F | A},
    {2, L"smallint", 5u, L"", F},
    {18, L"smallint unsigned", 5u, L"", F},
    {2, L"smallint auto_increment", 5u, L"", F | A},
    {18, L"smallint unsigned auto_increment", 5u, L"", F | A},
    {5, L"double", 15u, L"", F},
    {5, L"double auto_increment", 15u, L"", F | A},
    {4, L"float", 7u, L"", F},
    {4, L"float auto_increment", 7u, L"", F | A},
    {5, L"double", 15u, L"", F},
    {5, L"double auto_increment", 15u, L"", F | A},
    {133, L"date", 10u, L"", F},
    {134, L"time", 8u, L"", F},
    {2, L"year", 4u, L"", F},
    {135, L"datetime", 21u, L"", F},
    {135, L"timestamp", 14u, L"", F},
    {129, L"varchar", 255u, L"length", 0},
    {},
};

// PostgreSQL, 22 rows.
const Row kPostgre[] = {
    {20, L"int8", 19u, L"", F},
    {11, L"char", 1u, L"", F},
    {129, L"char", 255u, L"max. length", F},
    {128, L"date", 10u, L"", 0},
    {133, L"date", 10u, L"", F},
    {131, L"numeric", 28u, L"precision, scale", F},
    {5, L"float8", 15u, L"", F},
    {5, L"float8", 15u, L"", F},
    {3, L"int4", 10u, L"", F},
    {128, L"lo", 4294967292u, L"", L},
    {129, L"text", 8190u, L"", 0},
    {131, L"numeric", 28u, L"precision, scale", F},
    {4, L"float4", 7u, L"", F},
    {2, L"int2", 5u, L"", F},
    {128, L"time", 8u, L"", 0},
    {128, L"timestamptz", 26u, L"", 0},
    {134, L"time", 8u, L"", F},
    {135, L"timestamptz", 26u, L"", F},
    {16, L"int2", 5u, L"", F},
    {128, L"bytea", 255u, L"", 0},
    {129, L"varchar", 255u, L"max. length", 0},
    {72, L"uuid", 37u, L"", F},
    {},
};

// SQLite, 21 rows.
const Row kSQLite[] = {
    {130, L"wtext", 65536u, L"length", L},
    {130, L"longwvarchar", 65536u, L"length", L},
    {130, L"wvarchar", 255u, L"length", 0},
    {130, L"wchar", 255u, L"length", F},
    {11, L"bit", 1u, L"", F},
    {16, L"tinyint", 3u, L"", F},
    {20, L"bigint", 19u, L"", F},
    {128, L"longvarbinary", 65536u, L"", L},
    {128, L"varbinary", 255u, L"", 0},
    {129, L"longvarchar", 65536u, L"length", L},
    {129, L"text", 65536u, L"length", L},
    {129, L"char", 255u, L"length", F},
    {3, L"integer", 9u, L"", F},
    {2, L"smallint", 5u, L"", F},
    {5, L"float", 7u, L"", F},
    {5, L"numeric", 15u, L"", F},
    {5, L"double", 15u, L"", F},
    {133, L"date", 10u, L"", F},
    {134, L"time", 8u, L"", F},
    {135, L"timestamp", 32u, L"", F},
    {129, L"varchar", 255u, L"length", 0},
    {},
};

// Oracle provider, 9 rows.
const Row kOracle[] = {
    {5, L"FLOAT", 15u, L"", F | B},
    {128, L"LONG RAW", 2147483647u, L"", L},
    {128, L"RAW", 2000u, L"max length", B},
    {129, L"CHAR", 2000u, L"length", F},
    {129, L"LONG", 2147483647u, L"", L},
    {129, L"VARCHAR2", 4000u, L"max length", B},
    {131, L"NUMBER", 38u, L"precision,scale", F | B},
    {135, L"DATE", 19u, L"", F | B},
    {139, L"NUMBER", 38u, L"", B},
    {},
};

// Oracle provider through ODBC, 8 rows.
const Row kOracleOdbc[] = {
    {128, L"LONG RAW", 2147483647u, L"", L},
    {128, L"RAW", 255u, L"max length", 0},
    {129, L"LONG", 2147483647u, L"", L},
    {129, L"CHAR", 255u, L"max length", F},
    {131, L"NUMBER", 38u, L"precision,scale", F},
    {5, L"FLOAT", 15u, L"", F},
    {135, L"DATE", 19u, L"", F},
    {129, L"VARCHAR2", 2000u, L"max length", 0},
    {},
};

// Oracle driver, 20 rows.
const Row kOracleDriver[] = {
    {130, L"CHAR", 2000u, L"length", F},
    {135, L"DATE", 19u, L"", F | B},
    {5, L"FLOAT", 8u, L"", F | B},
    {131, L"NUMBER", 38u, L"precision, scale", F | B},
    {139, L"NUMBER", 38u, L"", B},
    {130, L"VARCHAR2", 4000u, L"max length", B},
    {130, L"LONG", 2147483647u, L"", L},
    {128, L"LONG RAW", 2147483647u, L"", L},
    {128, L"RAW", 2000u, L"max length", B},
    {128, L"BLOB", 2147483647u, L"", L},
    {130, L"CLOB", 2147483647u, L"", L},
    {128, L"BFILE", 2147483647u, L"", L},
    {130, L"NCLOB", 2147483647u, L"", L},
    {130, L"NCHAR", 2000u, L"length", F},
    {130, L"NVARCHAR2", 4000u, L"max length", B},
    {135, L"TIMESTAMP", 29u, L"", F | B},
    {135, L"TIMESTAMP WITH TIME ZONE", 29u, L"", F | B},
    {135, L"TIMESTAMP WITH LOCAL TIME ZONE", 29u, L"", F | B},
    {130, L"INTERVAL YEAR TO MONTH", 14u, L"", B},
    {130, L"INTERVAL DAY TO SECOND", 30u, L"", B},
    {},
};

// Oracle driver through ODBC, 16 rows.
const Row kOracleDriverOdbc[] = {
    {128, L"BLOB", 2147483647u, L"", L},
    {128, L"LONG RAW", 2147483647u, L"", L},
    {128, L"BFILE", 2147483647u, L"", L},
    {128, L"RAW", 2000u, L"max length", 0},
    {129, L"CLOB", 2147483647u, L"", L},
    {129, L"LONG", 2147483647u, L"", L},
    {129, L"CHAR", 2000u, L"max length", F},
    {131, L"DECIMAL", 38u, L"precision,scale", F},
    {4, L"BINARY_FLOAT", 7u, L"", F},
    {5, L"BINARY_DOUBLE", 15u, L"", F},
    {5, L"DOUBLE PRECISION", 15u, L"", F},
    {135, L"DATE", 19u, L"", F},
    {129, L"VARCHAR2", 4000u, L"max length", 0},
    {130, L"NCHAR", 1000u, L"max length", F},
    {130, L"NVARCHAR2", 2000u, L"max length", 0},
    {130, L"NCLOB", 2147483647u, L"", L},
    {},
};
} // namespace providertypes

using namespace providertypes;

// Turns the product flags into the table and the preferred names, so it has to run after detection
// has set the flags and again whenever they change. The tests are separate ifs, not an else chain:
// several flags may be set, and the last match wins. The table and the list are overridden
// independently, so a branch that sets only the table keeps the list of an earlier branch. With no
// flag set the result is null and an empty list, which also clears the previous product's choice.
void oledbtypes::installProviderTypes()
{
    using P = iOleDbProvider;
    // Tested in this order: a later product overrides an earlier one recognised at the same time.
    const Row* table = nullptr;
    // Starts empty, so a product whose branch sets no list, such as Azure without m_bMsSql, ends
    // with none.
    CString best;
    if (P::m_bMsSql) {
        table = kMsSql;
        // Also serves the Native Client, Compact, ODBC and Azure tables when m_bMsSql is set with
        // them, since the next tests replace the table only. It matters most over ODBC, where the
        // rows carry no B flag: there "money" is what separates money from smallmoney, both of
        // type 6.
        best = L"int|money|varbinary|varchar|nvarchar|datetime2|";
    }
    // Must follow the plain SQL Server test to replace its table. The two differ in the newer
    // types: date, time, datetime2 and datetimeoffset are all type 130 in kMsSql, but 133, 145,
    // 135 and 146 here.
    if (P::m_bMsSqlNative) table = kMsSqlNative;
    // Replaces the Native Client table when both flags are set. The Compact table has its own
    // limits, such as 1073741823 for image instead of 2147483647, and no char, varchar or text
    // rows.
    if (P::m_bMsSqlCe) table = kMsSqlCe;
    // Needs both flags, because m_bOdbc alone says only how the source is reached, not which
    // product it is. It comes after the Native Client test, so a native ODBC connection gets this
    // table, where auto-increment types are rows of their own, such as "bigint identity".
    if (P::m_bMsSql && P::m_bOdbc) table = kMsSqlOdbc;
    // Does not depend on m_bMsSql. Over ODBC it uses the same rows as any other SQL Server, so
    // only the other route needs the Azure table.
    if (P::m_bMsSqlAzure) table = P::m_bOdbc ? kMsSqlOdbc : kMsSqlAzure;
    if (P::m_bAccess) {
        table = kAccess;
        // Names the variable-length rows, so that LongBinary and LongText are not taken for
        // ordinary columns. The table spells them VarBinary and VarChar, so a comparison with this
        // list has to ignore case.
        best = L"varbinary|varchar|";
    }
    // Comes after the Access test to replace the Jet table when both flags are set, while the
    // Access list stays in force. Over ODBC the names change as well: the auto-increment type is
    // then "COUNTER", a separate row beside "INTEGER", instead of a flag on "Long".
    if (P::m_bACE) table = P::m_bOdbc ? kAceOdbc : kAce;
    // Must come after the ACE test, since a workbook or SharePoint list opened through ACE may
    // have both flags set. Example: Access, ACE and Excel together select kAccess, then kAce, then
    // kExcel, and end with the list "varbinary|varchar|". The route makes no difference here: the
    // same table serves ODBC too.
    if (P::m_bExcel || P::m_bSharePoint) table = kExcel;
    if (P::m_bVfp) {
        // Reads m_bACE a second time because the FoxPro types seen through ACE are a short set of
        // six, with names such as "OleObject", while the other table lists both the one-letter
        // names and the long ones.
        table = P::m_bACE ? kVfpAce : kVfp;
        // Drops a list left by an earlier branch. With m_bAccess set as well, "varbinary|varchar|"
        // would otherwise remain, although kVfpAce has neither name.
        best.Empty();
    }
    // From here on each product sets both the table and the list, except the Oracle driver at the
    // end, so nothing of an earlier match is left over.
    if (P::m_bMySql) {
        table = kMySql;
        // None of the rows has the B flag, so the names decide between rows of one type: "int"
        // among integer, int and mediumint (type 3), "decimal" over numeric (131), "datetime" over
        // timestamp (135) and "tinyblob" among the binary rows (128).
        best = L"int|varchar|datetime|tinyblob|decimal|";
    }
    if (P::m_bPostgre) {
        table = kPostgre;
        // Type 128 also covers date, time, timestamptz and lo in this table, so without "bytea" in
        // the list a binary column could be matched to a date name. "varchar" does the same for
        // type 129, shared with char and text.
        best = L"bytea|varchar|";
    }
    if (P::m_bSQLite) {
        table = kSQLite;
        // One name for each kind of text: "wvarchar" for the rows of type 130 and "varchar" for
        // those of type 129. Both have a size of 255 and no L flag, unlike the 65536 rows beside
        // them.
        best = L"wvarchar|varchar|";
    }
    if (P::m_bOracle) {
        table = P::m_bOdbc ? kOracleOdbc : kOracle;
        // The names are lower case while the tables write VARCHAR2, so an exact comparison would
        // find nothing. "nvarchar2" has no row in the two tables chosen here; it takes effect when
        // the next test switches to a driver table, which lists NVARCHAR2.
        best = L"varchar2|nvarchar2|";
    }
    // Tested last, so it wins over every other product. It sets no names itself and relies on
    // m_bOracle being set too for the Oracle list. Unlike kOracle, this table has the LOB,
    // TIMESTAMP and INTERVAL types.
    if (P::m_bOracleDriver) table = P::m_bOdbc ? kOracleDriverOdbc : kOracleDriver;
    // Both results are written once, after all the tests, so the intermediate choices never reach
    // the shared members. The implicit conversion from Row to its base keeps the address of the
    // first row.
    P::m_pProviderTypes = table;
    P::m_sProviderTypesBestMatch = best;
}

// Copies the table in force into parallel arrays: index i in each one given describes the same
// row. Rows are neither sorted nor merged, so names can repeat and are no unique key: kVfp lists
// "D" as types 7 and 133, and kPostgre has "float8" twice. The answer reflects the last call of
// installProviderTypes, as no detection is started here.
bool iOleDbProvider::GetDataTypes(CArray<DBTYPEENUM>* types, CStringArray* names, CStringArray* localNames,
                                  CArray<DBCOLUMNFLAGSENUM>* flags, CDWordArray* sizes, CStringArray* params)
{
    // Comes before anything is emptied, so on false the caller's arrays still hold what they held
    // before.
    if (!m_pProviderTypes) return false;
    const oledbtypes::TypeArrays out{types, names, localNames, flags, sizes, params};
    // Has to run before the loop, which only appends. Without it a second call with the same
    // arrays would leave the old rows in front of the new ones.
    out.empty();
    // There is no row count: the walk ends at the type 0 row, so a table without its closing {}
    // would be read past its end. For kOracleOdbc the loop adds 8 entries and stops at the ninth
    // row. The values go out in a different order from the fields of the struct, with flags before
    // size and params, so take care when adding a field.
    for (const iOleDbProviderType* row = m_pProviderTypes; row->type != 0; ++row)
        out.add(row->type, row->name, CString(), row->flags, row->size, row->params);
    return true;
}
