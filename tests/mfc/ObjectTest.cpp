// Run-time classes, dynamic creation (also by name from another module) and the exceptions.
#include "kvafx.h"
#include "TestSupport.h"
#include <gtest/gtest.h>

namespace {

// Can be created through its run-time class, which needs the default constructor. KvDerived below
// is only DYNAMIC: it knows its name and base but has no way to be created.
class KvBase : public CObject {
    DECLARE_DYNCREATE(KvBase)
public:
    KvBase() = default;
};
IMPLEMENT_DYNCREATE(KvBase, CObject)

class KvDerived : public KvBase {
    DECLARE_DYNAMIC(KvDerived)
};
// The base named here is the link IsKindOf follows: KvDerived, KvBase, CObject.
IMPLEMENT_DYNAMIC(KvDerived, KvBase)

TEST(RuntimeClass, KindsAndCreation)
{
    KvDerived d;
    EXPECT_TRUE(d.IsKindOf(RUNTIME_CLASS(KvBase)));
    EXPECT_TRUE(d.IsKindOf(RUNTIME_CLASS(CObject)));
    EXPECT_FALSE(d.IsKindOf(RUNTIME_CLASS(CFile)));
    EXPECT_STREQ("KvDerived", d.GetRuntimeClass()->m_lpszClassName);
    EXPECT_FALSE(d.IsSerializable());
    EXPECT_EQ(nullptr, RUNTIME_CLASS(KvDerived)->CreateObject()); // not creatable
    CObject* o = CRuntimeClass::CreateObject("KvBase");
    ASSERT_NE(nullptr, o);
    EXPECT_EQ(RUNTIME_CLASS(KvBase), o->GetRuntimeClass());
    delete o;
    // Lookup also takes a wide name, although the class keeps its name as narrow characters.
    EXPECT_EQ(RUNTIME_CLASS(CStringArray), CRuntimeClass::FromName(L"CStringArray"));
    EXPECT_EQ(nullptr, CRuntimeClass::FromName("kvbase")); // names match exactly
    // An unknown name gives null, not an exception.
    EXPECT_EQ(nullptr, CRuntimeClass::CreateObject("NoSuchClass"));
    // The assignment inside the macro argument is intended: o points to d from here on, and the
    // next line uses it.
    EXPECT_EQ(nullptr, DYNAMIC_DOWNCAST(CFile, o = &d));
    EXPECT_EQ(&d, DYNAMIC_DOWNCAST(KvBase, o));
    // The object expression runs once, whatever the answer (a call such as GetNextView moves on).
    int calls = 0;
    auto next = [&]() -> CObject* { ++calls; return &d; };
    EXPECT_EQ(&d, DYNAMIC_DOWNCAST(KvBase, next()));
    EXPECT_EQ(nullptr, DYNAMIC_DOWNCAST(CFile, next()));
    // One call for the cast that succeeds and one for the cast that fails. A macro that named its
    // argument twice would count more.
    EXPECT_EQ(2, calls);
}

TEST(RuntimeClass, CreatedByNameFromAnotherModule)
{
    std::wstring dll = kvtest::binFolder() + L"..\\tests\\kvmfc_testclass.dll";
    // Unknown before the DLL is loaded, so the later lookup can only succeed through the module.
    EXPECT_EQ(nullptr, CRuntimeClass::FromName("KvTestShape"));
    HMODULE module = LoadLibraryW(dll.c_str());
    ASSERT_NE(nullptr, module) << GetLastError();
    auto corners = kvtest::procAddress<LONG (*)(CObject*)>(module, "KvTestShapeCorners");
    ASSERT_NE(nullptr, corners);
    CObject* shape = CRuntimeClass::CreateObject(L"KvTestShape");
    ASSERT_NE(nullptr, shape);
    EXPECT_EQ(4, corners(shape));
    EXPECT_EQ(1u, shape->GetRuntimeClass()->m_wSchema);

    // An archive written here loads back through the other module's class.
    CMemFile file;
    {
        // The inner scope ends the archive, which flushes it into file before the rewind.
        CArchive ar(&file, CArchive::store);
        ar << shape;
    }
    file.SeekToBegin();
    CObject* loaded = nullptr;
    {
        CArchive ar(&file, CArchive::load);
        // Loading finds the class by its stored name and makes a new object, which the caller owns
        // and deletes.
        ar >> loaded;
    }
    ASSERT_NE(nullptr, loaded);
    EXPECT_EQ(shape->GetRuntimeClass(), loaded->GetRuntimeClass());
    EXPECT_EQ(4, corners(loaded));
    // Both objects go before FreeLibrary, because their destructors are code inside the DLL.
    delete loaded;
    delete shape;
    FreeLibrary(module);
    // The class goes with its module.
    EXPECT_EQ(nullptr, CRuntimeClass::FromName("KvTestShape"));
}

int throwArchive()
{
    // Does not return, so the function needs no return statement.
    AfxThrowArchiveException(CArchiveException::badSchema, L"x.kvg");
}

TEST(Exceptions, MacrosOwnTheException)
{
    int cause = -1;
    TRY {
        throwArchive();
    }
    CATCH(CArchiveException, e) {
        cause = e->m_cause;
        e->Delete(); // harmless inside a macro block: END_CATCH frees it once
    }
    END_CATCH
    EXPECT_EQ(CArchiveException::badSchema, cause);

    bool outer = false;
    try {
        TRY {
            AfxThrowFileException(CFileException::diskFull);
        }
        // The type does not match a CFileException, so this block is passed over and AND_CATCH
        // gets it.
        CATCH(CArchiveException, e) {
            FAIL() << "wrong handler " << e->m_cause;
        }
        AND_CATCH(CFileException, e) {
            throw; // a plain rethrow hands the exception on, too
        }
        END_CATCH
    } catch (CFileException* e) {
        // e is still readable here, so the inner macro block must not free an exception that is
        // being rethrown. Deleting it is now this handler's job.
        outer = e->m_cause == CFileException::diskFull;
        e->Delete();
    }
    EXPECT_TRUE(outer);

    cause = -1;
    try {
        TRY {
            AfxThrowArchiveException(CArchiveException::endOfFile);
        }
        CATCH_ALL(e) {
            // Rethrows the same object with its real type. CATCH_ALL sees only a CException, yet
            // the outer handler for CArchiveException still matches.
            THROW_LAST();
        }
        END_CATCH_ALL
    } catch (CArchiveException* e) {
        cause = e->m_cause;
        e->Delete();
    }
    EXPECT_EQ(CArchiveException::endOfFile, cause);
}

TEST(Exceptions, MessagesAndCauses)
{
    wchar_t text[256];
    // Exceptions built on the stack, as here, are not thrown and need no Delete.
    CFileException fe(CFileException::fileNotFound, ERROR_FILE_NOT_FOUND, L"C:\\a.txt");
    ASSERT_TRUE(fe.GetErrorMessage(text, 256));
    EXPECT_NE(nullptr, wcsstr(text, L"C:\\a.txt was not found."));
    // Maps Win32 error codes to the portable causes that handlers compare.
    EXPECT_EQ(CFileException::accessDenied, CFileException::OsErrorToException(ERROR_ACCESS_DENIED));
    EXPECT_EQ(CFileException::sharingViolation, CFileException::OsErrorToException(ERROR_SHARING_VIOLATION));
    CArchiveException ae(CArchiveException::endOfFile, L"snap.kvg");
    ASSERT_TRUE(ae.GetErrorMessage(text, 256));
    EXPECT_STREQ(L"An attempt was made to access snap.kvg past its end.", text);
    COleDispatchException de(L"Bad index", 0, 1001);
    EXPECT_EQ(1001, de.m_wCode);
    ASSERT_TRUE(de.GetErrorMessage(text, 256));
    EXPECT_STREQ(L"Bad index", text);
    CException* any = new CMemoryException;
    // Process picks the HRESULT by the object's run-time type, since the pointer is only a
    // CException.
    EXPECT_EQ(E_OUTOFMEMORY, COleException::Process(any));
    any->Delete();
}

// A debug build stops at a failed assertion and names its place; VERIFY keeps its expression in
// every build.
TEST(ObjectDeathTest, AssertionsOfTheDebugBuild)
{
    int evaluated = 0;
    // The increment must happen in release builds too, and the check after it proves that it ran
    // exactly once.
    VERIFY(++evaluated == 1);
    EXPECT_EQ(evaluated, 1);
#ifdef _DEBUG
    const CObject* none = nullptr;
    // The statement runs in a child process, so the abort does not end the test program. evaluated
    // is 1, so the assertion fails, and the pattern expects this file's name with a line number in
    // parentheses.
    EXPECT_DEATH(ASSERT(evaluated == 2), "Assertion failed: .*ObjectTest\\.cpp\\(\\d+\\)");
    // A null pointer counts as invalid, so ASSERT_VALID stops before using the object.
    EXPECT_DEATH(ASSERT_VALID(none), "Assertion failed");
#endif
}

} // namespace
