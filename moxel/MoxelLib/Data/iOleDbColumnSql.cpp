// Column definitions in the dialect of the connected database. Names, type names and defaults come
// from grids and files: each is quoted, matched against the provider's list or refused here, so that
// none can change what the statement does.
#include "iOleDbColumnSql.h"

#include "CiMoxelOleDbEngine.h"
#include "CiMoxelRblUtil.h"
#include "iOleDbProvider.h"
#include "iOleDbTypeText.h"
#include "iOleDbTypes.h"

#include <cwctype>

namespace {

using P = iOleDbProvider;

constexpr unsigned kFixed = 0x10, kNullable = 0x20;
// kNullSet says that nullability was stated at all; without it nullClause writes nothing, whatever
// kNullable holds.
constexpr unsigned kKey = 0x02000000, kAuto = 0x04000000, kNullSet = 0x10000000, kUnique = 0x20000000;
constexpr short kName = 1, kType = 70, kSize = 93, kDefault = 410, kDescription = 412, kTypeName = 432;

// Digits of other scripts are refused, as these texts go into the statement unquoted.
bool isAsciiDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// A name reduced to ASCII letters, digits and "_", for the parts of constraint names.
CString plainName(const CString& name)
{
    CString plain(name);
    // One character becomes one "_", so different names can meet: "a b" and "a-b" both give "a_b".
    for (int i = 0; i < plain.GetLength(); i++) {
        const wchar_t c = plain[i];
        if (!(c < 0x80 && (iswalnum(c) || c == L'_'))) plain.SetAt(i, L'_');
    }
    return plain;
}

// The type name of a description, without its comment (" --" and after).
CString typeNameOf(const IRb& col)
{
    CString name(col.find(kTypeName));
    const int comment = name.Find(L" --");
    if (comment >= 0) name = name.Left(comment);
    name.Trim();
    return name;
}

// Splits "name(n[,m])" into the name and a normalised tail; false when the parentheses hold anything
// but one or two unsigned numbers.
bool splitTypeTail(const CString& text, CString* base, CString* tail)
{
    // Example: "decimal ( 10 , 2 )" gives the base "decimal" and the tail "(10,2)". Without
    // parentheses the whole text is the base and the tail is empty.
    const int open = text.Find(L'(');
    *base = open < 0 ? text : text.Left(open);
    base->TrimRight();
    tail->Empty();
    if (open < 0) return true;
    if (text.Right(1) != L")") return false;
    CString inner = text.Mid(open + 1, text.GetLength() - open - 2);
    CString numbers[2];
    int count = 0;
    // The bound includes the length itself so that an empty last piece is still looked at: "()"
    // and "(10,)" both reach the empty-number test and are refused. A third number is refused by
    // the count.
    for (int start = 0; start <= inner.GetLength() && count <= 2;) {
        int comma = inner.Find(L',', start);
        if (comma < 0) comma = inner.GetLength();
        CString n = inner.Mid(start, comma - start);
        n.Trim();
        if (n.IsEmpty() || count == 2) return false;
        for (int i = 0; i < n.GetLength(); i++)
            if (!isAsciiDigit(n[i])) return false;
        numbers[count++] = n;
        start = comma + 1;
    }
    *tail = L"(" + numbers[0] + (count == 2 ? L"," + numbers[1] : CString()) + L")";
    return true;
}

// Words of letters, digits and "_" between single blanks: the form a listed type name takes.
bool isWordsOnly(const CString& text)
{
    if (text.IsEmpty()) return false;
    for (int i = 0; i < text.GetLength(); i++) {
        const wchar_t c = text[i];
        const bool word = c < 0x80 && (iswalnum(c) || c == L'_');
        // A blank must follow a non-blank, so "double precision" passes and a doubled or leading
        // blank does not. A blank at the end would pass, but splitTypeTail has trimmed it already.
        if (!word && !(c == L' ' && i > 0 && text[i - 1] != L' ')) return false;
    }
    return true;
}

int findTypeName(const CStringArray* names, const CString& name)
{
    if (!names) return -1;
    for (int i = 0; i < names->GetSize(); i++)
        if (names->GetAt(i).CompareNoCase(name) == 0) return i;
    return -1;
}

// Whether text is a whole string literal in single quotes with inner quotes doubled; *value gets
// its content.
bool readQuoted(const CString& text, CString* value)
{
    const int n = text.GetLength();
    if (n < 2 || text[0] != L'\'' || text[n - 1] != L'\'') return false;
    value->Empty();
    // Example: 'it''s' gives it's, while 'a'b' is refused, because a lone inner quote would end
    // the literal early. Both quotes of a pair must lie inside the outer ones, so three quotes in
    // a row are refused too.
    for (int i = 1; i < n - 1; i++) {
        if (text[i] == L'\'') {
            if (i + 1 >= n - 1 || text[i + 1] != L'\'') return false;
            i++;
        }
        *value += text[i];
    }
    return true;
}

// The whole text must be used up and hold a digit before any exponent: "-1.5e3", ".5" and "5."
// pass; ".", "1e" and "0x10" do not. A text that passes goes into the statement unquoted, so
// loosening this widens what can get there.
bool isNumberText(const CString& text)
{
    int i = 0, digits = 0;
    const int n = text.GetLength();
    if (i < n && (text[i] == L'-' || text[i] == L'+')) i++;
    for (; i < n && isAsciiDigit(text[i]); i++) digits++;
    if (i < n && text[i] == L'.')
        for (i++; i < n && isAsciiDigit(text[i]); i++) digits++;
    if (!digits) return false;
    if (i < n && (text[i] == L'e' || text[i] == L'E')) {
        i++;
        if (i < n && (text[i] == L'-' || text[i] == L'+')) i++;
        const int start = i;
        for (; i < n && isAsciiDigit(text[i]); i++) {}
        if (i == start) return false;
    }
    return i == n;
}

// Expressions a default may be, beside literals: the current date and time in the forms the
// products know, and the provider's own texts for them.
bool isAllowedExpression(CString text)
{
    text.Trim();
    // Enclosing parentheses are peeled for the comparison: "((GETDATE()))" becomes "GETDATE()",
    // which starts with a letter and stops the loop. The caller still writes the text with its
    // parentheses.
    while (text.GetLength() > 2 && text[0] == L'(' && text.Right(1) == L")") {
        text = text.Mid(1, text.GetLength() - 2);
        text.Trim();
    }
    static const wchar_t* const allowed[] = {L"CURRENT_TIMESTAMP", L"CURRENT_DATE", L"CURRENT_TIME", L"LOCALTIMESTAMP",
                                             L"LOCALTIME", L"NOW()", L"CURRENT_TIMESTAMP()", L"GETDATE()",
                                             L"SYSDATE", L"SYSTIMESTAMP", L"DATE()", L"DATETIME()",
                                             L"DATETIME('now')", L"DATE('now')", L"TIME('now')"};
    for (const wchar_t* a : allowed)
        if (text.CompareNoCase(a) == 0) return true;
    // Read at each call rather than copied into the list above, since these texts belong to the
    // provider detected at the time.
    const CString* own[] = {&P::m_sDefaultCurrentDate, &P::m_sDefaultCurrentTime, &P::m_sDefaultCurrentTimestamp,
                            &P::m_sDefaultCurrentTimeStampOffset};
    for (const CString* o : own)
        if (!o->IsEmpty() && text.CompareNoCase(*o) == 0) return true;
    return false;
}

// One column on its way to SQL. quoted, typeText, defaultText and description are ready to be
// placed in a statement; name and oldDefault are raw, so name enters constraint names through
// plainName and oldDefault is just tested for being empty. The attribute builders may change
// typeText and defaultText.
struct Parts {
    unsigned flags = 0;
    DBTYPEENUM type = static_cast<DBTYPEENUM>(0);
    CString name, quoted, typeText, defaultText, description, oldDefault;
    bool typeChosenHasBlank = false;
};

CString nullClause(const Parts& p)
{
    if (!(p.flags & kNullSet)) return CString();
    return (p.flags & kNullable) ? L" NULL" : L" NOT NULL";
}

CString defaultClause(const Parts& p) { return L" DEFAULT " + p.defaultText; }

// A name or literal placed into a constraint entry's text, where "%" introduces a placeholder.
CString escapePct(const CString& text)
{
    // Example: a column named a%c is entered as a%%c, and expandEntry turns it back into a%c;
    // unescaped, the column list would appear in its place.
    CString out(text);
    out.Replace(L"%", L"%%");
    return out;
}

CString commentStatement(const Parts& p)
{
    return L"COMMENT ON COLUMN %t." + escapePct(p.quoted) + L" IS " + escapePct(p.description);
}

// A "PK" entry, or " PRIMARY KEY" inline when there is no list.
CString keyClause(CStringArray* list, const wchar_t* clause, const Parts& p)
{
    // The add fails just for a null list, which is when the key must stand inline. The column is
    // passed unescaped because expandEntry inserts the %c text without reading it again.
    return iOleDbConstraintAdd(L"PK", list, clause, p.quoted, nullptr) ? CString() : CString(L" PRIMARY KEY");
}

CString attributesMySql(Parts& p)
{
    CString a;
    const bool autoInc = (p.flags & kAuto) != 0;
    if (autoInc && CString(p.typeText).MakeLower().Find(L"auto_increment") < 0)
        a += L" AUTO_INCREMENT"; // without it the column takes no values of its own
    // MySQL accepts an AUTO_INCREMENT column only as a key, so the automatic flag brings the key
    // with it even when kKey is not set.
    if (autoInc || (p.flags & kKey)) a += L" PRIMARY KEY";
    if (!p.defaultText.IsEmpty()) a += defaultClause(p);
    if (!p.description.IsEmpty()) a += L" COMMENT " + p.description;
    if (p.defaultText.IsEmpty()) a += nullClause(p);
    return a;
}

CString attributesPostgre(Parts& p, CStringArray* list)
{
    CString a;
    // SERIAL already carries a default drawn from its sequence, and PostgreSQL refuses a second
    // one, so the column's own default is dropped before the clause below is chosen.
    if (p.flags & kAuto) {
        p.typeText = L"SERIAL";
        P::m_sSequenceUsedCol = p.name;
        p.defaultText.Empty();
    }
    if (p.flags & kKey) a += L" PRIMARY KEY";
    a += p.defaultText.IsEmpty() ? nullClause(p) : defaultClause(p);
    // The comment needs a statement of its own, so with a null list it is not written.
    if (!p.description.IsEmpty()) iOleDbConstraintAdd(L"DD", list, L"", L"", commentStatement(p));
    return a;
}

CString attributesSQLite(Parts& p, CStringArray* list)
{
    const bool autoInc = (p.flags & kAuto) != 0;
    const bool key = (p.flags & kKey) != 0;
    CString a, partA = autoInc ? L" AUTOINCREMENT" : L"", partB;
    bool noNull = false;
    if (key || autoInc) {
        // SQLite takes AUTOINCREMENT only directly on an inline primary key, so an automatic
        // column does not join the table's key entry. Its null clause is left out as well, as for
        // every key column here.
        noNull = true;
        if (autoInc || !iOleDbConstraintAdd(L"PK", list, L", PRIMARY KEY (%c)", p.quoted, nullptr))
            partB = L" PRIMARY KEY";
    } else if (p.flags & kUnique) {
        a += L" UNIQUE";
    }
    // Version 3 wants " PRIMARY KEY AUTOINCREMENT" in this order; for other versions the two parts
    // are swapped. Either part may be empty, for example when the key went into the list.
    a += P::m_bSQLiteVer == 3 ? partB + partA : partA + partB;
    if (!p.defaultText.IsEmpty()) a += defaultClause(p);
    else if (!noNull) a += nullClause(p);
    return a;
}

CString attributesVfp(Parts& p)
{
    CString a;
    if (p.flags & kAuto) p.typeText = L"I", a += L" AUTOINC";
    if (p.flags & kKey) a += L" PRIMARY KEY";
    else if (p.flags & kUnique) a += L" UNIQUE";
    if (!p.defaultText.IsEmpty()) {
        // A default that starts with a parenthesis is taken as already wrapped; 0 becomes "
        // DEFAULT (0) NOT NULL".
        const CString d = p.defaultText[0] == L'(' ? p.defaultText : L"(" + p.defaultText + L")";
        a += L" DEFAULT " + d + L" NOT NULL";
    } else if ((p.flags & kNullSet) && !(p.flags & kNullable)) {
        a += L" NOT NULL";
    }
    return a;
}

CString attributesAccess(Parts& p, CStringArray* list)
{
    CString a;
    if (p.flags & kAuto) p.typeText = L"COUNTER";
    if (p.flags & kKey)
        a += keyClause(list, L", CONSTRAINT [PrimaryKey] PRIMARY KEY (%c)", p);
    else if (p.flags & kUnique)
        a += L" CONSTRAINT " + P::sqlIdLiteral(plainName(p.name) + L"_UK", false) + L" UNIQUE";
    // The conditional covers the whole sum, so NOT NULL goes with a default alone; without one the
    // stated nullability decides.
    a += p.defaultText.IsEmpty() ? nullClause(p) : defaultClause(p) + L" NOT NULL";
    return a;
}

CString attributesOracle(Parts& p, bool alter, CStringArray* list)
{
    // The precision is the digit count of the largest value: 65535 needs 5, 4294967295 needs 10,
    // 18446744073709551615 needs 20. This replaces the chosen type text, also one that came from a
    // type name.
    switch (p.type) {
    case DBTYPE_I1: case DBTYPE_UI1: p.typeText = L"NUMERIC(3)"; break;
    case DBTYPE_I2: case DBTYPE_UI2: p.typeText = L"NUMERIC(5)"; break;
    case DBTYPE_I4: case DBTYPE_UI4: p.typeText = L"NUMERIC(10)"; break;
    case DBTYPE_I8: p.typeText = L"NUMERIC(19)"; break;
    case DBTYPE_UI8: p.typeText = L"NUMERIC(20)"; break;
    case DBTYPE_CY: p.typeText = L"NUMERIC(19,4)"; break;
    default: break;
    }
    CString a;
    // Oracle refuses to make a column nullable that already is, so an alteration leaves NULL out.
    // NOT NULL is still written.
    if (!p.defaultText.IsEmpty()) a += defaultClause(p);
    else if (!(alter && (p.flags & kNullable))) a += nullClause(p);
    if (p.flags & kKey) {
        a += keyClause(list, L", CONSTRAINT \"%u_PK\" PRIMARY KEY (%c)", p);
    } else if (p.flags & kUnique) {
        // The quoted name stands in the clause itself here, not behind %c, so it must be escaped.
        // Each unique column gets an entry and a constraint name of its own, unlike key columns,
        // which share one.
        const CString clause =
            L", CONSTRAINT \"%u" + plainName(p.name) + L"_UK\" UNIQUE (" + escapePct(p.quoted) + L")";
        if (!iOleDbConstraintAdd(L"UK", list, clause, p.quoted, nullptr)) a += L" UNIQUE";
    }
    // There is room for one column name, so the first automatic column noted keeps the place.
    if ((p.flags & kAuto) && P::m_sSequenceUsedCol.IsEmpty()) P::m_sSequenceUsedCol = p.name;
    if (!p.description.IsEmpty()) iOleDbConstraintAdd(L"DD", list, L"", L"", commentStatement(p));
    return a;
}

CString attributesGeneral(Parts& p, bool alter, CStringArray* list)
{
    CString a;
    if (p.flags & kKey) a += keyClause(list, L", PRIMARY KEY (%c)", p);
    else if (p.flags & kUnique) a += L" UNIQUE";
    // A type text with a blank, such as "int identity", may already say it, so IDENTITY is added
    // just to one-word types.
    if ((p.flags & kAuto) && !p.typeChosenHasBlank) a += L" IDENTITY";
    bool inlineDefault = false;
    if (!p.defaultText.IsEmpty()) {
        // An alteration with a list sets the default through a named constraint, since ALTER
        // COLUMN in SQL Server takes no DEFAULT clause. For table T and column "unit price" the
        // name is DF_T_unit_price. The same name lets a later alteration drop it, and the drop
        // must be entered before the add.
        if (!alter || !list) {
            a += defaultClause(p);
            inlineDefault = true;
        } else {
            const CString constraint = L"DF_%u_" + plainName(p.name);
            if (!p.oldDefault.IsEmpty())
                iOleDbConstraintAdd(L"DF", list, L"", L"", L"ALTER TABLE %t DROP CONSTRAINT " + constraint);
            iOleDbConstraintAdd(L"DF", list, L"", L"",
                                L"ALTER TABLE %t ADD CONSTRAINT " + constraint + L" DEFAULT " + escapePct(p.defaultText) +
                                    L" FOR " + escapePct(p.quoted));
        }
    }
    if (!p.description.IsEmpty() && !P::m_bMsSqlCe && !P::m_bMsSqlAzure)
        iOleDbConstraintAdd(L"DD", list, L"", L"",
                            L"sp_addextendedproperty 'MS_Description', " + escapePct(p.description) +
                                L", 'user', 'dbo', 'table', %t, 'column', " + escapePct(p.quoted));
    // A default that went into the list leaves the definition without one, so the nullability
    // still has to be stated here.
    if (!inlineDefault) a += nullClause(p);
    return a;
}

CString attributes(Parts& p, bool alter, CStringArray* list)
{
    // The first flag that is set decides, so the order of these tests matters when more than one
    // is on. Excel columns take no attributes; what matches no flag gets the general form.
    if (P::m_bMySql) return attributesMySql(p);
    if (P::m_bPostgre) return attributesPostgre(p, list);
    if (P::m_bSQLite) return attributesSQLite(p, list);
    if (P::m_bVfp) return attributesVfp(p);
    if (P::m_bExcel) return CString();
    if (P::m_bAccess) return attributesAccess(p, list);
    if (P::m_bOracle) return attributesOracle(p, alter, list);
    return attributesGeneral(p, alter, list);
}

// The type text of a column with a type name: the listed name as written with its checked tail.
// False, with the reason, for a name the provider does not list.
bool namedType(const CString& typeName, const CStringArray* names, const CArray<DBTYPEENUM>* types, Parts* p,
               int* match, CString* refusal)
{
    // The form is checked before the lookup, so that even without a list nothing but plain words
    // and a numeric tail gets into the statement.
    CString base, tail;
    if (!splitTypeTail(typeName, &base, &tail) || !isWordsOnly(base)) {
        *refusal = L"The type \"" + typeName + L"\" of column \"" + p->name + L"\" is not a type name.";
        return false;
    }
    *match = findTypeName(names, base);
    // With a null or empty list there is nothing to check against: a well-formed name is accepted,
    // match stays -1 and the type stays the one the description gave.
    if (*match < 0 && names && names->GetSize() > 0) {
        *refusal = L"The type \"" + typeName + L"\" of column \"" + p->name + L"\" is not a type of " +
                   (P::m_sDBMSDisplay.IsEmpty() ? CString(L"the data source") : P::m_sDBMSDisplay) + L".";
        return false;
    }
    if (*match >= 0 && types && *match < types->GetSize()) p->type = types->GetAt(*match);
    p->typeText = base + tail;
    return true;
}

} // namespace

// An empty result means either no default or a refused one; the two differ only in the refusal
// text, so a caller has to pass refusal and look at it.
CString iOleDbDefaultSql(const IRb& col, CString* refusal)
{
    CString text(col.find(kDefault));
    text.Trim();
    if (text.IsEmpty()) return text;
    CString value;
    if (isNumberText(text)) return text;
    // The content is taken out and quoted anew, so the literal follows the rules of the connected
    // database and not those of the grid's text.
    if (readQuoted(text, &value)) return P::sqlValLiteral(IRb(value), DBTYPE_WSTR, true, refusal);
    if (text.CompareNoCase(L"NULL") == 0 || text.CompareNoCase(L"TRUE") == 0 || text.CompareNoCase(L"FALSE") == 0 ||
        isAllowedExpression(text))
        return text;
    if (refusal)
        *refusal = L"The default \"" + text + L"\" of column \"" + CString(col.find(kName)) +
                   L"\" is neither a literal nor an allowed expression.";
    return CString();
}

CString iOleDbRbToColumnSql(const IRb& col, const IRb* oldCol, const CArray<DBTYPEENUM>* types,
                            const CStringArray* typeNames, const CArray<DBCOLUMNFLAGSENUM>* typeFlags,
                            const CDWordArray* typeSizes, const CStringArray* typeParams, CString* typeText,
                            CString* baseType, bool alter, CStringArray* constraints, CString* refusal)
{
    CString why;
    Parts p;
    p.type = static_cast<DBTYPEENUM>(static_cast<int>(col.find(kType)));
    p.flags = idbuColumnFlagsEx(col);
    p.name = CString(col.find(kName));
    p.quoted = P::sqlIdLiteral(p.name, false, &why);
    // Each later step runs only while why is empty, so the first reason is the one reported and no
    // step works on a refused part.
    if (!p.quoted.IsEmpty()) {
        p.defaultText = iOleDbDefaultSql(col, &why);
        if (why.IsEmpty()) {
            const CString description(col.find(kDescription));
            if (!description.IsEmpty()) p.description = P::sqlValLiteral(IRb(description), static_cast<DBTYPEENUM>(0), true, &why);
        }
    }
    if (oldCol) p.oldDefault = CString(oldCol->find(kDefault));

    const CString typeName = typeNameOf(col);
    int match = -1;
    CString base;
    if (why.IsEmpty() && !p.quoted.IsEmpty()) {
        if (!typeName.IsEmpty()) {
            // The result can be ignored, because a refusal also fills why, which is tested below.
            namedType(typeName, typeNames, types, &p, &match, &why);
        } else {
            match = iOleDbMatchType(col, types, typeNames, nullptr, typeFlags, typeSizes, typeParams);
            p.typeText = iOleDbTypeText(col, types, typeNames, typeFlags, typeSizes, typeParams, &base);
            if (match >= 0) p.type = types->GetAt(match);
        }
    }
    // This must stay ahead of attributes(), which adds to the constraint list and may note the
    // sequence column: a refused column leaves no entries behind.
    if (!why.IsEmpty() || p.quoted.IsEmpty()) {
        if (refusal) *refusal = why.IsEmpty() ? CString(L"A column without a name cannot be created.") : why;
        return CString();
    }
    // Taken before the attributes are built, since attributesGeneral reads it.
    p.typeChosenHasBlank = p.typeText.Find(L' ') >= 0;
    // Has to run before the type text is read below, because it may replace it, for example with
    // SERIAL or COUNTER.
    const CString attrs = attributes(p, alter, constraints);
    if (baseType) *baseType = typeName.IsEmpty() ? base : CString();
    if (typeText) *typeText = p.typeText + attrs;
    return p.quoted + L" " + p.typeText + attrs;
}

// The list is flat, four strings to an entry: tag, clause, column, statement. Readers step by
// four, so nothing may be added singly. False means that there is no list and the caller must
// write the clause inline.
bool iOleDbConstraintAdd(const wchar_t* tag, CStringArray* list, const wchar_t* clause, const wchar_t* column,
                         const wchar_t* statement)
{
    if (!list) return false;
    if (CString(tag) == L"PK") {
        for (int i = 0; i + 3 < list->GetSize(); i += 4) {
            if (list->GetAt(i).CompareNoCase(L"PK") != 0) continue;
            // A composite key keeps the first entry's clause and grows its column list: [A] and
            // then [B] give [A],[B], which later fills the one %c.
            if (clause) list->SetAt(i + 2, list->GetAt(i + 2) + L"," + column);
            if (statement) list->SetAt(i + 3, statement);
            return true;
        }
    }
    list->Add(tag ? tag : L"");
    list->Add(clause ? clause : L"");
    list->Add(column ? column : L"");
    list->Add(statement ? statement : L"");
    return true;
}

namespace {

// The entry's text with its placeholders filled in one pass, so that a filled-in name is never read
// as a placeholder itself: %c the column list, %u the plain table name, %t the quoted table, %% "%".
CString expandEntry(const CString& text, const CString& columns, const CString& plainTable, const CString& quotedTable)
{
    CString out;
    for (int i = 0; i < text.GetLength(); i++) {
        const wchar_t next = i + 1 < text.GetLength() ? text[i + 1] : 0;
        // A "%" before any other character, or at the end of the text, is copied as it stands.
        if (text[i] != L'%' || (next != L'c' && next != L'u' && next != L't' && next != L'%')) {
            out += text[i];
            continue;
        }
        // Example: "%%c" gives "%c", since both percent signs are used up here and the c is then
        // copied as an ordinary character.
        out += next == L'c' ? columns : next == L'u' ? plainTable : next == L't' ? quotedTable : CString(L"%");
        i++;
    }
    return out;
}

} // namespace

void CiMoxelOleDbEngine::constraintsSql(const CStringArray& list, const wchar_t* table, const CString& quotedTable,
                                        CString* clauses, CStringArray* statements)
{
    // The table's name only ever enters constraint names, reduced to a plain identifier.
    const CString plainTable = plainName(table);
    // Both outputs are optional. An entry may fill either or both; an empty statement is not
    // added.
    auto expand = [&](int i) {
        if (clauses) *clauses += expandEntry(list[i + 1], list[i + 2], plainTable, quotedTable);
        const CString statement = expandEntry(list[i + 3], list[i + 2], plainTable, quotedTable);
        if (statements && !statement.IsEmpty()) statements->Add(statement);
    };
    // The key clause comes first wherever its entry stands in the list, and one is enough because
    // iOleDbConstraintAdd merges key columns.
    for (int i = 0; i + 3 < list.GetSize(); i += 4)
        if (list[i] == L"PK") {
            expand(i);
            break;
        }
    // The rest keep their list order, on which the drop of an old default before the add of the
    // new one depends.
    for (int i = 0; i + 3 < list.GetSize(); i += 4)
        if (list[i] == L"DF" || list[i] == L"DD" || list[i] == L"UK") expand(i);
}

bool iOleDbColumnInfo(long* ordinal, CString* name, DBTYPEENUM* type, const IRb& col, eUpdateFlag mode)
{
    return CiMoxelRblUtil::ColumnDataInfo(ordinal, name, type, col, mode);
}

namespace {

// The column property set, defined here as the import libraries carry no property set GUIDs.
constexpr GUID kPropsetColumn = {0xc8b522b9, 0x5cf3, 0x11ce, {0xad, 0xe5, 0x00, 0xaa, 0x00, 0x44, 0x77, 0x3d}};
constexpr unsigned kLong = 0x80;
// iOleDbRbToColumndesc adds at most eight properties to a set. addProperty does not compare
// against this room, so it has to grow with them.
constexpr int kRoom = 10;

// The default as a value the provider writes as a literal: a number as its text, a quoted literal as
// its content. False for an expression or anything refused.
bool defaultValue(const IRb& col, VARIANT* value)
{
    CString text(col.find(kDefault));
    text.Trim();
    VariantInit(value);
    // No default is a success with the value left VT_EMPTY; the caller tests for that before
    // adding the property.
    if (text.IsEmpty()) return true;
    CString content;
    if (!isNumberText(text) && !readQuoted(text, &content)) return false;
    value->vt = VT_BSTR;
    value->bstrVal = SysAllocString(isNumberText(text) ? text : content);
    return true;
}

void addProperty(DBPROPSET* set, DBPROPID id, const VARIANT& value)
{
    DBPROP& p = set->rgProperties[set->cProperties++];
    p.dwPropertyID = id;
    p.dwOptions = DBPROPOPTIONS_OPTIONAL;
    // The variant is copied bit by bit, so a BSTR in it now belongs to the set and is cleared by
    // iOleDbFreeColumndesc; the caller must not clear its own copy.
    p.vValue = value;
}

void addTrue(DBPROPSET* set, DBPROPID id)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BOOL;
    v.boolVal = VARIANT_TRUE;
    addProperty(set, id, v);
}

} // namespace

bool iOleDbRbToColumndesc(DBCOLUMNDESC* desc, const IRb& col, CString* typeName, ULONG* descFlags)
{
    *desc = DBCOLUMNDESC{};
    VARIANT defaultItem;
    // Comes before any allocation, so a refused default leaves a zeroed description with nothing
    // to free.
    if (!defaultValue(col, &defaultItem)) return false;
    CString name(col.find(kTypeName));
    const int comment = name.Find(L" -- ");
    if (comment >= 0) name = name.Left(comment);
    DBTYPEENUM type = static_cast<DBTYPEENUM>(static_cast<int>(col.find(kType)));
    const long size = static_cast<long>(col.find(kSize));
    if (P::m_bAccess && type == DBTYPE_STR) type = DBTYPE_WSTR;
    // An Access short text holds at most 255 characters, so a size of 300 without a type name asks
    // for LongText. The line above has already turned narrow text into wide, so both kinds get
    // here.
    if (P::m_bAccess && type == DBTYPE_WSTR && name.IsEmpty() && size > 255) name = L"LongText";
    if (!name.IsEmpty()) desc->pwszTypeName = SysAllocString(name);
    if (typeName) *typeName = name;
    desc->ulColumnSize = static_cast<DBLENGTH>(size);
    iOleDbRbToDBID(&desc->dbcid, col);
    desc->wType = static_cast<DBTYPE>(type);
    desc->bPrecision = static_cast<BYTE>(static_cast<int>(col.find(280)) & 0xFF);
    desc->bScale = static_cast<BYTE>(static_cast<int>(col.find(281)) & 0xFF);

    DBPROPSET* set = static_cast<DBPROPSET*>(CoTaskMemAlloc(sizeof(DBPROPSET)));
    *set = DBPROPSET{};
    set->guidPropertySet = kPropsetColumn;
    set->rgProperties = static_cast<DBPROP*>(CoTaskMemAlloc(sizeof(DBPROP) * kRoom));
    // Zeroed because addProperty fills just the id, options and value; the status and column id
    // would otherwise hold leftover memory.
    memset(set->rgProperties, 0, sizeof(DBPROP) * kRoom);
    desc->rgPropertySets = set;
    desc->cPropertySets = 1;
    const unsigned flags = idbuColumnFlagsEx(col);
    if (flags & kAuto) addTrue(set, DBPROP_COL_AUTOINCREMENT);
    if (defaultItem.vt != VT_EMPTY) addProperty(set, DBPROP_COL_DEFAULT, defaultItem);
    const CString description(col.find(kDescription));
    if (!description.IsEmpty()) {
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_BSTR;
        v.bstrVal = SysAllocString(description);
        addProperty(set, DBPROP_COL_DESCRIPTION, v);
    }
    if (flags & kNullable) addTrue(set, DBPROP_COL_NULLABLE);
    if (flags & kFixed) addTrue(set, DBPROP_COL_FIXEDLENGTH);
    if (flags & kLong) addTrue(set, DBPROP_COL_ISLONG);
    if ((flags & kKey) && !col.bfind(451)) addTrue(set, DBPROP_COL_PRIMARYKEY);
    if (flags & kUnique) addTrue(set, DBPROP_COL_UNIQUE);
    // The type name and property bits are set only when there is something behind them, so the
    // provider is not told to read an absent name or an empty set.
    if (descFlags)
        *descFlags = DBCOLUMNDESCFLAGS_COLSIZE | DBCOLUMNDESCFLAGS_DBCID | DBCOLUMNDESCFLAGS_WTYPE |
                     DBCOLUMNDESCFLAGS_PRECISION | DBCOLUMNDESCFLAGS_SCALE |
                     (desc->pwszTypeName ? DBCOLUMNDESCFLAGS_TYPENAME : 0) |
                     (set->cProperties ? DBCOLUMNDESCFLAGS_PROPERTIES : 0);
    return true;
}

// Works on a zeroed description too: the loop does not run and the free calls accept null. The
// values are cleared before their array is freed, and the final reset allows a second call.
void iOleDbFreeColumndesc(DBCOLUMNDESC* desc)
{
    for (ULONG s = 0; s < desc->cPropertySets; ++s) {
        for (ULONG i = 0; i < desc->rgPropertySets[s].cProperties; ++i)
            VariantClear(&desc->rgPropertySets[s].rgProperties[i].vValue);
        CoTaskMemFree(desc->rgPropertySets[s].rgProperties);
    }
    CoTaskMemFree(desc->rgPropertySets);
    iOleDbFreeDBID(&desc->dbcid);
    SysFreeString(desc->pwszTypeName);
    *desc = DBCOLUMNDESC{};
}
