/*
 * Sets up the generic colouring engine for SQL. All the work is in the constructor: it gives the
 * base class the comment marks, string delimiter and operator characters, then the word lists,
 * each with the class its words are registered under. Functions go in twice, once as a word of the
 * function class and once as a name with its signature.
 */
#include "QSSqlFormater.h"

IMPLEMENT_DYNAMIC(CQSSqlFormater, CQSGenericFormater)

namespace {

// Adjacent literals join without a gap, so each piece but the last must end in a space; without it
// UNIQUE and PRIMARY would become UNIQUEPRIMARY.
const WCHAR kSqlKeywords[] =
    L"SELECT FROM WHERE INSERT INTO VALUES UPDATE SET DELETE CREATE TABLE DROP ALTER ADD COLUMN INDEX UNIQUE "
    L"PRIMARY KEY FOREIGN REFERENCES CONSTRAINT DEFAULT CHECK VIEW AS ON JOIN INNER LEFT RIGHT FULL OUTER CROSS "
    L"GROUP BY ORDER HAVING ASC DESC DISTINCT TOP LIMIT OFFSET UNION ALL EXISTS CASE WHEN THEN ELSE END BEGIN "
    L"COMMIT ROLLBACK TRANSACTION GO DATABASE RENAME TO WITH IDENTITY AUTOINCREMENT "
    L"INT INTEGER SMALLINT BIGINT TINYINT REAL FLOAT DOUBLE DECIMAL NUMERIC MONEY CHAR VARCHAR NCHAR NVARCHAR "
    L"TEXT NTEXT DATE TIME DATETIME TIMESTAMP BIT BINARY VARBINARY BLOB CLOB BOOLEAN";

const WCHAR kSqlOperatorWords[] = L"AND OR NOT IN IS LIKE BETWEEN ANY SOME";

const WCHAR kSqlConstants[] = L"NULL TRUE FALSE";

struct SqlNameRow {
    LPCWSTR name;
    LPCWSTR description;
};

const SqlNameRow kSqlFunctions[] = {
    {L"AVG", L"AVG(expression)"},
    {L"CAST", L"CAST(expression AS type)"},
    {L"COALESCE", L"COALESCE(expression1, expression2, [...])"},
    {L"COUNT", L"COUNT(* | expression)"},
    {L"LOWER", L"LOWER(string)"},
    {L"MAX", L"MAX(expression)"},
    {L"MIN", L"MIN(expression)"},
    {L"NULLIF", L"NULLIF(expression1, expression2)"},
    {L"ROUND", L"ROUND(number, digits)"},
    {L"SUBSTRING", L"SUBSTRING(string, start, length)"},
    {L"SUM", L"SUM(expression)"},
    {L"TRIM", L"TRIM(string)"},
    {L"UPPER", L"UPPER(string)"},
};

} // namespace

CQSSqlFormater::CQSSqlFormater()
{
    SetCaseSensitive(FALSE);
    SetLineComment(L"--");
    SetBlockComment(L"/*", L"*/");
    // Quoted identifiers ("name", [name]) are names, not literals: only '...' is a string.
    SetStringDelimiters(L"'");
    SetOperators(L"+-*/%=<>!|&^~,;");
    SetIdentifierChars(L"@#");
    AddWords(kSqlKeywords, QSTC_KEYWORD);
    AddWords(kSqlOperatorWords, QSTC_OPERATOR);
    AddWords(kSqlConstants, QSTC_CONSTANT);
    // One row feeds both tables, so a function added here can't be registered without its
    // description.
    for (const SqlNameRow& row : kSqlFunctions) {
        AddWord(row.name, QSTC_FUNCTION);
        AddName(row.name, row.description);
    }
}
