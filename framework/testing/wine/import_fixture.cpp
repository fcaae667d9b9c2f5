// Two small DLLs for the import check's own test: the second imports the first, a DLL that
// is not part of Windows.
#if defined(BRIMHOLT_IMPORT_FIXTURE_DEPENDENCY)
extern "C" __declspec(dllexport) int brimholt_import_fixture_value() { return 7; }
#else
extern "C" __declspec(dllimport) int brimholt_import_fixture_value();
extern "C" __declspec(dllexport) int brimholt_import_fixture_entry() { return brimholt_import_fixture_value() + 1; }
#endif
