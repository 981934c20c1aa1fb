# Fails when a name of the SQLite backend (its types, its handle, PRAGMA, rowid,
# sqlite_master) appears in a file that must work on any backend. Run by CTest with
# -DSOURCE_DIR=<the repository>. The files listed are those already behind the
# backend interface (db/Database.h); the list grows as the rest moves behind it.
set(backend_free_globs
  passes/*.cpp passes/*.h
  db/Database.h db/Statement.h db/Dialect.h db/RowId.h db/Connection.h db/Connection.cpp
  db/Table.h db/Table.cpp db/TableImpl.h db/TableSql.cpp db/TableKeptReads.cpp
  db/Catalog.h db/Catalog.cpp db/CatalogSource.h db/TableInfo.h db/ChangeTracker.h db/ChangeRecorder.h
  db/sql/*.h db/sql/*.cpp db/SchemaCheck.h db/SchemaCheck.cpp
  db/ValueCheck.h db/ValueCheck.cpp db/BackgroundValueCheck.h db/BackgroundValueCheck.cpp
  db/SchemaText.h db/SchemaText.cpp db/Database.cpp db/DatabaseUri.h db/DatabaseUri.cpp
  app/*.h app/*.cpp tools/SqlConsole.cpp)
set(found "")
foreach(glob IN LISTS backend_free_globs)
  file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${glob})
  foreach(f IN LISTS files)
    file(STRINGS ${SOURCE_DIR}/${f} hits REGEX "sqlite3|SqliteDatabase|SqliteStatement|PRAGMA|rowid|sqlite_master")
    if(hits)
      list(APPEND found "${f}: ${hits}")
    endif()
  endforeach()
endforeach()
if(found)
  list(JOIN found "\n" report)
  message(FATAL_ERROR "backend names outside db/sqlite/:\n${report}")
endif()
