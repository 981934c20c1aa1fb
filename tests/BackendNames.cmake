# Fails when a name of the SQLite backend (its types, its handle, PRAGMA, rowid,
# sqlite_master) or of the PostgreSQL one (its types, libpq's) appears in a C++ source outside the backends' own folders (db/sqlite/,
# db/postgres/): everything else works on any backend through db/Database.h.
#
# Included by the top-level CMakeLists.txt, it only names the sources it checks (so
# that the build reruns it when one changes); run with -P and -DSOURCE_DIR=<the
# repository> it checks them. The build runs it as the target backend_names, which the
# layers depend on, so a name that comes back fails the build; CTest runs it too.
set(backend_checked_globs
  app/*.cpp app/*.h db/*.cpp db/*.h passes/*.cpp passes/*.h
  tools/*.cpp tools/*.h bench/*.cpp bench/*.h tests/*.cpp tests/*.h)
set(backend_folders db/sqlite/ db/postgres/)

# Known exceptions, each "file|reason".
set(backend_known_exceptions
  "db/DatabaseFactory.cpp|the factory: the one place that opens a backend by its type"
  # Tests that prepare or inspect the SQLite file behind what they test.
  "tests/support/Fixture.h|the test fixture is an SQLite file"
  "tests/support/Fixture.cpp|the test fixture is an SQLite file, made and filled through SQLite"
  "tests/support/PgTestDatabase.h|hands out a session of the private PostgreSQL cluster"
  "tests/support/PgTestDatabase.cpp|makes and drops the test's schema on the private PostgreSQL cluster"
  "tests/db/PostgresBackendTest.cpp|tests the PostgreSQL backend itself"
  "tests/db/PostgresConflictTest.cpp|provokes deadlocks between PostgreSQL sessions"
  "tests/e2e/PgRunTest.cpp|plays the other programs of a PostgreSQL server during the run"
  "tests/app/RunSequenceTest.cpp|sets the file's journal mode"
  "tests/db/ChangeRecorderTest.cpp|tests the SQLite change recorder on SQLite files"
  "tests/db/ConnectionTest.cpp|reads the SQLite session the run connection sets up"
  "tests/db/PaddedTextTest.cpp|names rows by their SQLite row number"
  "tests/db/TableTest.cpp|names rows by their SQLite row number"
  "tests/db/ValueCheckTest.cpp|names rows by their SQLite row number and sets the journal mode"
  "tests/e2e/ChangeListTest.cpp|compares the SQLite file before and after a run"
  "tests/e2e/PaddedRunTest.cpp|compares every stored value of two SQLite files"
  "tests/e2e/RowOrderTest.cpp|reorders the rows of an SQLite file"
  "tests/e2e/RunTest.cpp|prepares and inspects the SQLite file the program runs on"
  "tests/e2e/WindowTest.cpp|prepares the SQLite file the window runs on"
  "tests/passes/ColumnsReadTest.cpp|watches the run's reads with SQLite's authorizer"
  "tests/passes/customers/CustomerSampleTest.cpp|checks the figures with SQL of its own on the SQLite file"
  "tests/passes/orders/OrderPassE2ETest.cpp|checks the figures with SQL of its own on the SQLite file"
  "tests/passes/raw/RawPassE2ETest.cpp|checks the figures with SQL of its own on the SQLite file"
  "tests/sql/TextIndexUseTest.cpp|reads the statements SQLite holds prepared"
  "tests/sql/TieBreakTest.cpp|names rows by their SQLite row number"
  "tests/tools/CliTest.cpp|inspects the SQLite files quorvane-db makes"
  "tests/tools/NewDatabaseTest.cpp|inspects the SQLite file quorvane-db create makes"
  "tests/tools/PaddedTextTest.cpp|inspects the SQLite file the tool pads"
  "tests/tools/SampleDataTest.cpp|inspects the SQLite file quorvane-db sample makes"
  "tests/tools/SchemaCheckTest.cpp|makes SQLite files with other schemas to check")

if(NOT CMAKE_SCRIPT_MODE_FILE)
  return()
endif()

set(exceptions "")
foreach(entry IN LISTS backend_known_exceptions)
  string(REGEX REPLACE "\\|.*" "" file "${entry}")
  list(APPEND exceptions "${file}")
endforeach()

set(found "")
set(stale "")
foreach(glob IN LISTS backend_checked_globs)
  file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${glob})
  foreach(f IN LISTS files)
    set(in_backend FALSE)
    foreach(folder IN LISTS backend_folders)
      string(FIND "${f}" "${folder}" at)
      if(at EQUAL 0)
        set(in_backend TRUE)
      endif()
    endforeach()
    if(in_backend)
      continue()
    endif()
    file(STRINGS ${SOURCE_DIR}/${f} hits REGEX "sqlite3|SqliteDatabase|SqliteStatement|PRAGMA|rowid|sqlite_master|PostgresDatabase|PostgresStatement|libpq|pg_conn|pg_result")
    list(FIND exceptions "${f}" known)
    if(hits AND known EQUAL -1)
      list(APPEND found "${f}: ${hits}")
    elseif(NOT hits AND NOT known EQUAL -1)
      list(APPEND stale "${f}")
    endif()
  endforeach()
endforeach()
if(stale)
  list(JOIN stale ", " names)
  message(WARNING "known exceptions that name no backend any more (strike them from tests/BackendNames.cmake): ${names}")
endif()
if(found)
  list(JOIN found "\n" report)
  message(FATAL_ERROR "backend names outside db/sqlite/ and db/postgres/:\n${report}")
endif()
