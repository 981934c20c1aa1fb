// The pre-update hook is declared by sqlite3.h only for builds that have it; the
// system's SQLite library is built with it (PRAGMA compile_options lists it).
#define SQLITE_ENABLE_PREUPDATE_HOOK 1
#include "db/sqlite/SqliteChangeRecorder.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <unordered_map>

#include "db/Catalog.h"
#include "db/ChangeCellLog.h"
#include "db/DatabaseError.h"
#include "db/SqlQuote.h"
#include "db/sqlite/SqliteDatabase.h"
#include "db/sqlite/SqliteError.h"
#include "db/sqlite/SqliteStatementObserver.h"

namespace quorvane::db {
namespace {

// One prepared statement on a raw handle, finalized with its owner.
class RawStatement {
 public:
  RawStatement(sqlite3* db, const std::string& sql) {
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt_, nullptr) != SQLITE_OK) {
      const std::string message = sqlite3_errmsg(db);
      sqlite3_finalize(stmt_);
      throw SqliteError("change list: " + message, sqlite3_extended_errcode(db), sql);
    }
  }
  ~RawStatement() { sqlite3_finalize(stmt_); }
  RawStatement(const RawStatement&) = delete;
  RawStatement& operator=(const RawStatement&) = delete;
  sqlite3_stmt* get() const { return stmt_; }
  bool Step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) {
      sqlite3* db = sqlite3_db_handle(stmt_);
      throw SqliteError(std::string("change list: ") + sqlite3_errmsg(db), sqlite3_extended_errcode(db));
    }
    return false;
  }
  void Run() {
    Step();
    sqlite3_reset(stmt_);
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

void Exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    const std::string message = err ? err : "error";
    sqlite3_free(err);
    throw SqliteError("change list: " + message, sqlite3_extended_errcode(db), sql);
  }
}

// A value of SQLite's as the change log keeps it; text and blob are views into V.
CellValue ToCell(sqlite3_value* v) {
  CellValue c;
  switch (sqlite3_value_type(v)) {
    case SQLITE_NULL: break;
    case SQLITE_INTEGER: c.kind = CellValue::Kind::Integer; c.integer = sqlite3_value_int64(v); break;
    case SQLITE_FLOAT: c.kind = CellValue::Kind::Real; c.real = sqlite3_value_double(v); break;
    case SQLITE_TEXT: {
      c.kind = CellValue::Kind::Text;
      const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
      c.bytes = std::string_view(text, static_cast<size_t>(sqlite3_value_bytes(v)));
      break;
    }
    default: {
      c.kind = CellValue::Kind::Blob;
      const auto* blob = static_cast<const char*>(sqlite3_value_blob(v));
      c.bytes = std::string_view(blob, blob ? static_cast<size_t>(sqlite3_value_bytes(v)) : 0);
    }
  }
  return c;
}

// The length of the well-formed UTF-8 sequence at S[I] (of N bytes), or 0 when the
// byte there does not begin one (RFC 3629: no overlong forms, no surrogates, nothing
// above U+10FFFF).
int Utf8SequenceLength(const unsigned char* s, int i, int n) {
  const unsigned char c = s[i];
  int length;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) length = 2;
  else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (i + length > n || s[i + 1] < low || s[i + 1] > high) return 0;
  for (int k = 2; k < length; ++k)
    if (s[i + k] < 0x80 || s[i + k] > 0xBF) return 0;
  return length;
}

// A text as a JSON string. JSON text is UTF-8: a byte that is not part of a
// well-formed sequence (text stored in another encoding) becomes U+FFFD, as in the run
// report, so that every line stays readable by any JSON reader.
void AppendJsonString(std::string& out, const char* s, int n) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(s);
  out += '"';
  for (int i = 0; i < n; ++i) {
    // Plain characters go in whole runs.
    int plain = i;
    while (plain < n && bytes[plain] >= 0x20 && bytes[plain] < 0x80 && bytes[plain] != '"' && bytes[plain] != '\\')
      ++plain;
    if (plain > i) {
      out.append(s + i, static_cast<size_t>(plain - i));
      i = plain;
      if (i == n) break;
    }
    const unsigned char c = bytes[i];
    if (c >= 0x80) {
      if (const int length = Utf8SequenceLength(bytes, i, n); length > 0) {
        out.append(s + i, static_cast<size_t>(length));
        i += length - 1;
      } else {
        out += "\xEF\xBF\xBD";
      }
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    }
  }
  out += '"';
}

// A value as JSON, as the database holds it: numbers as numbers (a real in its
// shortest form that reads back to the same double), text as a string, null as null,
// a blob as {"blob":"<hex>"}; a real always has a point or an exponent. JSON has no infinity: it is written as a string.
void AppendJsonValue(std::string& out, const CellValue& v) {
  char buffer[40];
  switch (v.kind) {
    case CellValue::Kind::Null: out += "null"; return;
    case CellValue::Kind::Integer: {
      const auto r = std::to_chars(buffer, buffer + sizeof buffer, v.integer);
      out.append(buffer, r.ptr);
      return;
    }
    case CellValue::Kind::Real: {
      const double d = v.real;
      if (!std::isfinite(d)) {
        out += d > 0 ? "\"Infinity\"" : "\"-Infinity\"";
        return;
      }
      const auto r = std::to_chars(buffer, buffer + sizeof buffer, d);
      out.append(buffer, r.ptr);
      // A real keeps a point, so that a reader can tell it from an integer of the
      // same value (the file holds them as different values).
      if (std::find_if(buffer, r.ptr, [](char c) { return c == '.' || c == 'e'; }) == r.ptr)
        out += ".0";
      return;
    }
    case CellValue::Kind::Text:
      AppendJsonString(out, v.bytes.data(), static_cast<int>(v.bytes.size()));
      return;
    case CellValue::Kind::Blob: {
      out += "{\"blob\":\"";
      for (const char byte : v.bytes) {
        std::snprintf(buffer, sizeof buffer, "%02x", static_cast<unsigned char>(byte));
        out += buffer;
      }
      out += "\"}";
    }
  }
}

void AppendJsonInteger(std::string& out, std::int64_t n) {
  char buffer[24];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, n);
  out.append(buffer, r.ptr);
}

}  // namespace

struct SqliteChangeRecorder::Impl final : SqliteStatementObserver {
  struct TableInfo {
    std::string name;
    std::vector<std::string> columns;  // empty for a table created after Attach
    std::vector<int> keyColumns;
    bool refilled = false;
    // SQLite names no row of a table without rowid (the hook gets 0 for every row, so
    // their cells would fold into one): such a table is left out of the list.
    bool withoutRowid = false;
  };

  ChangeListSettings settings;
  sqlite3* store = nullptr;
  std::unique_ptr<ChangeCellLog> cells;
  std::unique_ptr<RawStatement> upsertRow;
  std::vector<TableInfo> tables;
  std::unordered_map<std::string, int> tableIds;
  // The columns each prepared UPDATE statement assigns in its table (by the authorizer,
  // see Prepared); a statement not here is compared in every column.
  struct Assigned {
    int table = -1;
    std::vector<int> columns;
  };
  std::vector<std::pair<std::string, std::string>> pendingAssigned;  // table, column
  std::unordered_map<sqlite3_stmt*, Assigned> assigned;
  sqlite3_stmt* current = nullptr;             // the statement of the run going on
  const Assigned* currentAssigned = nullptr;   // and what it assigns, if known
  std::int64_t run = 0;                        // runs of statements started so far
  std::set<std::int64_t> failedRuns;           // runs that failed (SQLite undid them)
  bool attached = false;
  bool failedAll = false;
  bool finished = false;
  std::string error;
  std::vector<TableChangeCount> counts;
  std::string scratch;  // reused text buffer of the hook
  std::vector<CellValue> keyScratch;  // and the key of the row it sees
  int lastHookTable = -1;             // see HookTableId

  ~Impl() {
    upsertRow.reset();
    if (store) sqlite3_close_v2(store);
  }

  void OpenStore() {
    if (sqlite3_open_v2(settings.storePath.c_str(), &store,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK)
      throw SqliteError("change list: cannot create " + settings.storePath + ": " + sqlite3_errmsg(store),
                        sqlite3_extended_errcode(store));
    // A scratch file of this process only, removed at the end: no journal, no sync.
    Exec(store,
         "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA locking_mode=EXCLUSIVE;"
         "PRAGMA cache_size=-16384; PRAGMA temp_store=FILE;"
         "CREATE TABLE rows(tbl INTEGER, row INTEGER, before, after, PRIMARY KEY(tbl, row)) WITHOUT ROWID;"
         "BEGIN");
    // Cell changes go to a log of their own beside the store, folded at Finish.
    cells = std::make_unique<ChangeCellLog>(settings.storePath + "-cells");
    upsertRow = std::make_unique<RawStatement>(
        store, "INSERT INTO rows VALUES(?1, ?2, ?3, ?4) ON CONFLICT DO UPDATE SET after = excluded.after");
  }

  int TableId(const std::string& name) {
    if (auto it = tableIds.find(name); it != tableIds.end()) return it->second;
    TableInfo info;
    info.name = name;
    for (const std::string& t : settings.refilledTables)
      if (NamesEqual(t, name)) info.refilled = true;
    tables.push_back(std::move(info));
    return tableIds[name] = static_cast<int>(tables.size() - 1);
  }

  void LoadColumns(sqlite3* db, TableInfo& info) {
    RawStatement columns(db, "SELECT name FROM pragma_table_info(?1, 'main') ORDER BY cid");
    sqlite3_bind_text(columns.get(), 1, info.name.c_str(), -1, SQLITE_TRANSIENT);
    info.columns.clear();
    while (columns.Step()) info.columns.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(columns.get(), 0)));
    info.keyColumns.clear();
    for (const auto& [table, keyColumns] : settings.keys) {
      if (!NamesEqual(table, info.name)) continue;
      for (const std::string& k : keyColumns)
        for (size_t i = 0; i < info.columns.size(); ++i)
          if (NamesEqual(info.columns[i], k)) info.keyColumns.push_back(static_cast<int>(i));
    }
  }

  // TableId for the hook, which sees long runs of changes of one table: the last name
  // it was given is compared before the name is looked up.
  int HookTableId(const char* name) {
    if (lastHookTable < 0 || std::strcmp(name, tables[lastHookTable].name.c_str()) != 0) lastHookTable = TableId(name);
    return lastHookTable;
  }

  std::string ColumnName(const TableInfo& info, int i) const {
    return i < static_cast<int>(info.columns.size()) ? info.columns[i] : "#" + std::to_string(i);
  }

  // The rows of refilled table ID as they are now, as BEFORE or AFTER.
  void ReadRefilledRows(sqlite3* db, int id, bool before) {
    TableInfo& info = tables[id];
    RawStatement exists(db, "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = ?1");
    sqlite3_bind_text(exists.get(), 1, info.name.c_str(), -1, SQLITE_TRANSIENT);
    if (!exists.Step()) return;
    LoadColumns(db, info);
    RawStatement rows(db, "SELECT rowid, * FROM main." + QuoteName(info.name));
    std::string json;
    while (rows.Step()) {
      json.clear();
      json += '{';
      for (size_t i = 0; i < info.columns.size(); ++i) {
        if (i) json += ',';
        AppendJsonString(json, info.columns[i].data(), static_cast<int>(info.columns[i].size()));
        json += ':';
        AppendJsonValue(json, ToCell(sqlite3_column_value(rows.get(), static_cast<int>(i) + 1)));
      }
      json += '}';
      sqlite3_stmt* up = upsertRow->get();
      sqlite3_bind_int(up, 1, id);
      sqlite3_bind_int64(up, 2, sqlite3_column_int64(rows.get(), 0));
      if (before)
        sqlite3_bind_text(up, 3, json.data(), static_cast<int>(json.size()), SQLITE_TRANSIENT);
      else
        sqlite3_bind_null(up, 3);
      // Before the run a row is also as it is after, until the run changes it.
      sqlite3_bind_text(up, 4, json.data(), static_cast<int>(json.size()), SQLITE_TRANSIENT);
      upsertRow->Run();
    }
  }

  // The row of a change as a JSON object, from the hook's old or new values.
  void RowJson(sqlite3* db, const TableInfo& info, bool useNew, std::string& out) {
    out.clear();
    out += '{';
    const int n = sqlite3_preupdate_count(db);
    for (int i = 0; i < n; ++i) {
      sqlite3_value* v = nullptr;
      if ((useNew ? sqlite3_preupdate_new(db, i, &v) : sqlite3_preupdate_old(db, i, &v)) != SQLITE_OK) continue;
      if (i) out += ',';
      const std::string name = ColumnName(info, i);
      AppendJsonString(out, name.data(), static_cast<int>(name.size()));
      out += ':';
      AppendJsonValue(out, ToCell(v));
    }
    out += '}';
  }

  void OnChange(sqlite3* db, int op, const char* database, const char* table, sqlite3_int64 oldRow,
                sqlite3_int64 newRow) {
    if (std::strcmp(database, "main") != 0 || !error.empty()) return;
    try {
      const int id = HookTableId(table);
      const TableInfo& info = tables[id];
      if (info.refilled) return;  // listed from its rows before and after
      if (info.withoutRowid) return;
      if (op == SQLITE_UPDATE && oldRow == newRow) {
        // A statement's own update changes no column it does not assign; an update of
        // a trigger, or of a statement whose assignments are not known, may change any.
        const std::vector<int>* only = nullptr;
        if (currentAssigned && currentAssigned->table == id && sqlite3_preupdate_depth(db) == 0 &&
            sqlite3_stmt_busy(current))
          only = &currentAssigned->columns;
        const int n = only ? static_cast<int>(only->size()) : sqlite3_preupdate_count(db);
        bool keyDone = false;
        for (int k = 0; k < n; ++k) {
          const int i = only ? (*only)[k] : k;
          sqlite3_value* before = nullptr;
          sqlite3_value* after = nullptr;
          if (sqlite3_preupdate_old(db, i, &before) != SQLITE_OK || sqlite3_preupdate_new(db, i, &after) != SQLITE_OK)
            continue;
          const CellValue old = ToCell(before);
          const CellValue now = ToCell(after);
          if (old == now) continue;
          if (!keyDone) {
            KeyValues(db, info, keyScratch);
            keyDone = true;
          }
          cells->Add(static_cast<std::uint32_t>(id), oldRow, static_cast<std::uint32_t>(i), run, keyScratch, old, now);
        }
        return;
      }
      // A row deleted, inserted (or given another rowid: both).
      if (op == SQLITE_DELETE || op == SQLITE_UPDATE) RowEvent(db, id, oldRow, /*useNew=*/false, /*present=*/false);
      if (op == SQLITE_INSERT || op == SQLITE_UPDATE) RowEvent(db, id, newRow, /*useNew=*/true, /*present=*/true);
    } catch (const std::exception& e) {
      error = e.what();
    }
  }

  void RowEvent(sqlite3* db, int id, sqlite3_int64 row, bool useNew, bool present) {
    RowJson(db, tables[id], useNew, scratch);
    sqlite3_stmt* up = upsertRow->get();
    sqlite3_bind_int(up, 1, id);
    sqlite3_bind_int64(up, 2, row);
    // The first event of a row says how it was before the run: there (a deletion) or
    // not (an insertion).
    if (present)
      sqlite3_bind_null(up, 3);
    else
      sqlite3_bind_text(up, 3, scratch.data(), static_cast<int>(scratch.size()), SQLITE_STATIC);
    if (present)
      sqlite3_bind_text(up, 4, scratch.data(), static_cast<int>(scratch.size()), SQLITE_STATIC);
    else
      sqlite3_bind_null(up, 4);
    upsertRow->Run();
  }

  // The natural key of the changing row, as it was before the change.
  void KeyValues(sqlite3* db, const TableInfo& info, std::vector<CellValue>& out) {
    out.clear();
    for (const int column : info.keyColumns) {
      sqlite3_value* v = nullptr;
      out.push_back(sqlite3_preupdate_old(db, column, &v) == SQLITE_OK ? ToCell(v) : CellValue{});
    }
  }

  void WriteList(sqlite3* db);

  // The authorizer, called while a statement is prepared: the columns an UPDATE of the
  // main database assigns itself (not those of its triggers, which name themselves).
  static int Authorize(void* self, int action, const char* table, const char* column, const char* database,
                       const char* trigger) {
    if (action == SQLITE_UPDATE && !trigger && table && column && database && std::strcmp(database, "main") == 0)
      static_cast<Impl*>(self)->pendingAssigned.emplace_back(table, column);
    return SQLITE_OK;
  }

  void Preparing() override { pendingAssigned.clear(); }

  void Prepared(sqlite3_stmt* statement) override {
    assigned.erase(statement);
    if (pendingAssigned.empty()) return;
    Assigned a;
    a.table = TableId(pendingAssigned.front().first);
    const TableInfo& info = tables[a.table];
    for (const auto& [table, column] : pendingAssigned) {
      if (!NamesEqual(table, info.name)) return;  // several tables: compare every column
      int index = -1;
      for (size_t i = 0; i < info.columns.size(); ++i)
        if (NamesEqual(info.columns[i], column)) index = static_cast<int>(i);
      if (index < 0) return;  // a column not known at Attach
      if (std::find(a.columns.begin(), a.columns.end(), index) == a.columns.end()) a.columns.push_back(index);
    }
    assigned.emplace(statement, std::move(a));
    pendingAssigned.clear();
  }

  void Starting(sqlite3_stmt* statement) override {
    ++run;
    current = statement;
    const auto it = statement ? assigned.find(statement) : assigned.end();
    currentAssigned = it != assigned.end() ? &it->second : nullptr;
  }

  // Only a statement that writes undoes anything, and it is always the one started
  // last (a write runs to its end within one step); a failed read marks a run that
  // needs no second look, which costs a read and nothing else.
  void Failed(sqlite3_stmt*) override { failedRuns.insert(run); }

  void Finalizing(sqlite3_stmt* statement) override {
    if (statement == current) {
      current = nullptr;
      currentAssigned = nullptr;
    }
    assigned.erase(statement);
  }
};

SqliteChangeRecorder::SqliteChangeRecorder(ChangeListSettings settings) : impl_(std::make_unique<Impl>()) {
  impl_->settings = std::move(settings);
}

SqliteChangeRecorder::~SqliteChangeRecorder() = default;

namespace {
SqliteDatabase& SqliteOf(Database& db) {
  auto* sqlite = dynamic_cast<SqliteDatabase*>(&db);
  if (!sqlite) throw DatabaseError("change list: the database is not an SQLite database");
  return *sqlite;
}
}  // namespace

void SqliteChangeRecorder::Attach(Database& db) { Attach(SqliteOf(db)); }

void SqliteChangeRecorder::Finish(Database& db) {
  auto* sqlite = dynamic_cast<SqliteDatabase*>(&db);
  if (!sqlite) {
    impl_->error = "change list: the database is not an SQLite database";
    return;
  }
  Finish(*sqlite);
}

void SqliteChangeRecorder::Attach(SqliteDatabase& database) {
  sqlite3* db = database.Handle();
  if (!impl_->store) {
    impl_->OpenStore();
    RawStatement names(db, "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite!_%' ESCAPE '!'");
    while (names.Step()) {
      Impl::TableInfo& info =
          impl_->tables[impl_->TableId(reinterpret_cast<const char*>(sqlite3_column_text(names.get(), 0)))];
      impl_->LoadColumns(db, info);
    }
    RawStatement withoutRowid(db, "SELECT name FROM pragma_table_list WHERE schema = 'main' AND wr");
    while (withoutRowid.Step())
      impl_->tables[impl_->TableId(reinterpret_cast<const char*>(sqlite3_column_text(withoutRowid.get(), 0)))]
          .withoutRowid = true;
    for (const std::string& t : impl_->settings.refilledTables) impl_->ReadRefilledRows(db, impl_->TableId(t), true);
  }
  impl_->finished = false;
  // Statements prepared from now on have their assignments noted (setting an
  // authorizer makes the statements already prepared prepare themselves again).
  sqlite3_set_authorizer(db, &Impl::Authorize, impl_.get());
  database.SetStatementObserver(impl_.get());
  sqlite3_preupdate_hook(
      db,
      [](void* self, sqlite3* handle, int op, const char* database, const char* table, sqlite3_int64 oldRow,
         sqlite3_int64 newRow) { static_cast<Impl*>(self)->OnChange(handle, op, database, table, oldRow, newRow); },
      impl_.get());
  impl_->attached = true;
}

void SqliteChangeRecorder::NoteFailedStatement() { impl_->failedAll = true; }

void SqliteChangeRecorder::Finish(SqliteDatabase& database) {
  if (!impl_->attached) return;
  sqlite3* db = database.Handle();
  sqlite3_preupdate_hook(db, nullptr, nullptr);
  sqlite3_set_authorizer(db, nullptr, nullptr);
  database.SetStatementObserver(nullptr);
  impl_->assigned.clear();
  impl_->current = nullptr;
  impl_->currentAssigned = nullptr;
  impl_->attached = false;
  try {
    if (!impl_->error.empty()) throw DatabaseError(impl_->error);
    for (Impl::TableInfo& info : impl_->tables) {
      if (!info.refilled) continue;
      const int id = static_cast<int>(&info - impl_->tables.data());
      RawStatement clear(impl_->store, "UPDATE rows SET after = NULL WHERE tbl = " + std::to_string(id));
      clear.Run();
    }
    for (const std::string& t : impl_->settings.refilledTables)
      impl_->ReadRefilledRows(db, impl_->TableId(t), false);
    // Tables created after Attach get their column names now.
    for (Impl::TableInfo& info : impl_->tables)
      if (info.columns.empty() && !info.refilled) impl_->LoadColumns(db, info);
    impl_->WriteList(db);
    impl_->finished = true;
  } catch (const std::exception& e) {
    impl_->error = e.what();
  }
}

void SqliteChangeRecorder::Impl::WriteList(sqlite3* db) {
  std::FILE* out = nullptr;
  if (!settings.outputPath.empty()) {
    out = std::fopen(settings.outputPath.c_str(), "wb");
    if (!out) throw DatabaseError("cannot write the change list " + settings.outputPath + ": " + std::strerror(errno));
  }
  struct Closer {
    std::FILE*& f;
    ~Closer() {
      if (f) std::fclose(f);
    }
  } closer{out};

  counts.assign(tables.size(), TableChangeCount{});
  std::vector<std::map<int, std::int64_t>> columnCounts(tables.size());
  for (size_t i = 0; i < tables.size(); ++i) counts[i].table = tables[i].name;
  // Lines gather in LINE and go to the file a megabyte at a time.
  std::string line;
  auto emit = [&](bool all = false) {
    if (line.size() < (1u << 20) && !all) return;
    if (out && std::fwrite(line.data(), 1, line.size(), out) != line.size())
      throw DatabaseError("cannot write the change list " + settings.outputPath + ": " + std::strerror(errno));
    line.clear();
  };

  // After a failed statement the logged new value may be one SQLite undid: the value
  // in the database now is the one the run left.
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::unique_ptr<RawStatement>> current;
  std::int64_t lastRow = -1;
  std::uint32_t lastTable = ~0u;
  // The fixed parts of a line, made once per table and column: {"table":T,"row": and
  // ,"column":C,"old":
  std::vector<std::string> tableParts(tables.size());
  auto tablePart = [&](std::size_t id) -> const std::string& {
    std::string& part = tableParts[id];
    if (part.empty()) {
      part = "{\"table\":";
      AppendJsonString(part, tables[id].name.data(), static_cast<int>(tables[id].name.size()));
      part += ",\"row\":";
    }
    return part;
  };
  std::vector<std::vector<std::string>> columnParts(tables.size());
  cells->Fold([&](const ChangeCellLog::Cell& cell) {
    const TableInfo& info = tables[cell.table];
    CellValue after = cell.after;
    RawStatement* now = nullptr;
    if (failedAll || failedRuns.count(cell.run)) {
      auto& st = current[{cell.table, cell.column}];
      if (!st)
        st = std::make_unique<RawStatement>(db, "SELECT " + QuoteName(ColumnName(info, static_cast<int>(cell.column))) +
                                                 " FROM main." + QuoteName(info.name) + " WHERE rowid = ?1");
      now = st.get();
      sqlite3_bind_int64(now->get(), 1, cell.row);
      // A row no longer there leaves null.
      after = now->Step() ? ToCell(sqlite3_column_value(now->get(), 0)) : CellValue{};
    }
    if (!(cell.before == after)) {
      line += tablePart(cell.table);
      AppendJsonInteger(line, cell.row);
      if (!cell.key.empty()) {
        line += ",\"key\":";
        if (cell.key.size() > 1) line += '[';
        for (size_t k = 0; k < cell.key.size(); ++k) {
          if (k) line += ',';
          AppendJsonValue(line, cell.key[k]);
        }
        if (cell.key.size() > 1) line += ']';
      }
      std::vector<std::string>& parts = columnParts[cell.table];
      if (parts.size() <= cell.column) parts.resize(cell.column + 1);
      std::string& columnPart = parts[cell.column];
      if (columnPart.empty()) {
        columnPart = ",\"column\":";
        const std::string name = ColumnName(info, static_cast<int>(cell.column));
        AppendJsonString(columnPart, name.data(), static_cast<int>(name.size()));
        columnPart += ",\"old\":";
      }
      line += columnPart;
      AppendJsonValue(line, cell.before);
      line += ",\"new\":";
      AppendJsonValue(line, after);
      line += "}\n";
      emit();
      ++columnCounts[cell.table][static_cast<int>(cell.column)];
      if (cell.table != lastTable || cell.row != lastRow) ++counts[cell.table].rows;
      lastTable = cell.table;
      lastRow = cell.row;
    }
    if (now) sqlite3_reset(now->get());
  });

  RawStatement rows(store,
                 "SELECT tbl, row, before, after FROM rows WHERE before IS NOT after ORDER BY tbl, row");
  while (rows.Step()) {
    sqlite3_stmt* r = rows.get();
    const int id = sqlite3_column_int(r, 0);
    for (int side : {2, 3}) {
      if (sqlite3_column_type(r, side) == SQLITE_NULL) continue;
      line += tablePart(static_cast<std::size_t>(id));
      AppendJsonInteger(line, sqlite3_column_int64(r, 1));
      line += side == 2 ? ",\"removed\":" : ",\"added\":";
      line.append(reinterpret_cast<const char*>(sqlite3_column_text(r, side)), sqlite3_column_bytes(r, side));
      line += "}\n";
      emit();
      ++(side == 2 ? counts[id].removed : counts[id].added);
    }
  }

  for (size_t i = 0; i < tables.size(); ++i)
    for (const auto& [col, n] : columnCounts[i]) counts[i].columns.emplace_back(ColumnName(tables[i], col), n);
  counts.erase(std::remove_if(counts.begin(), counts.end(),
                              [](const TableChangeCount& t) { return t.columns.empty() && !t.removed && !t.added; }),
               counts.end());
  std::sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.table < b.table; });
  emit(/*all=*/true);
  if (out) {
    const int rc = std::fclose(out);
    out = nullptr;
    if (rc != 0) throw DatabaseError("cannot write the change list " + settings.outputPath + ": " + std::strerror(errno));
  }
}

bool SqliteChangeRecorder::Finished() const { return impl_->finished; }

const std::vector<TableChangeCount>& SqliteChangeRecorder::Counts() const { return impl_->counts; }

const std::string& SqliteChangeRecorder::Error() const { return impl_->error; }

}  // namespace quorvane::db
