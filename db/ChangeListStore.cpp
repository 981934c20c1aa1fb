#include "db/ChangeListStore.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "db/Catalog.h"
#include "db/DatabaseError.h"
#include "db/DatabaseFactory.h"
#include "db/SqlQuote.h"

namespace quorvane::db {
namespace {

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

// The rows' file: one line per row that a run inserted or deleted, or of a table it
// refilled, with the row's content before the run and after it (null: not there).
struct ChangeListStore::Store {
  std::unique_ptr<Database> db;
  std::unique_ptr<Statement> upsert;
};

ChangeListStore::ChangeListStore(ChangeListSettings settings)
    : settings_(std::move(settings)), store_(std::make_unique<Store>()) {
  try {
    store_->db = OpenDatabase(SqliteUri(settings_.storePath), OpenMode::Create);
    // A scratch file of this process only, removed at the end: no journal, no sync,
    // one transaction that is never committed.
    store_->db->BeginDisposableLoad();
    store_->db->Exec("CREATE TABLE rows(tbl INTEGER, row INTEGER, before, after, PRIMARY KEY(tbl, row)); BEGIN");
    store_->upsert =
        store_->db->Prepare("INSERT INTO rows VALUES(?1, ?2, ?3, ?4) ON CONFLICT DO UPDATE SET after = excluded.after");
  } catch (const DatabaseError& e) {
    throw DatabaseError("change list: cannot create " + settings_.storePath + ": " + e.what());
  }
  // Cell changes go to a log of their own beside the store.
  cells_ = std::make_unique<ChangeCellLog>(settings_.storePath + "-cells");
}

ChangeListStore::~ChangeListStore() {
  if (store_) store_->upsert.reset();
}

int ChangeListStore::TableId(const std::string& name) {
  if (const auto it = tableIds_.find(name); it != tableIds_.end()) return it->second;
  Table table;
  table.name = name;
  for (const std::string& t : settings_.refilledTables)
    if (NamesEqual(t, name)) table.refilled = true;
  tables_.push_back(std::move(table));
  return tableIds_[name] = static_cast<int>(tables_.size() - 1);
}

void ChangeListStore::SetColumns(int id, std::vector<std::string> columns) {
  Table& table = At(id);
  table.columns = std::move(columns);
  table.keyColumns.clear();
  for (const auto& [name, keyColumns] : settings_.keys) {
    if (!NamesEqual(name, table.name)) continue;
    for (const std::string& k : keyColumns)
      for (std::size_t i = 0; i < table.columns.size(); ++i)
        if (NamesEqual(table.columns[i], k)) table.keyColumns.push_back(static_cast<int>(i));
  }
}

std::string ChangeListStore::ColumnName(int id, int column) const {
  const Table& table = At(id);
  return column < static_cast<int>(table.columns.size()) ? table.columns[static_cast<std::size_t>(column)]
                                                         : "#" + std::to_string(column);
}

void ChangeListStore::AddCell(int table, std::int64_t row, int column, std::int64_t run,
                              std::span<const CellValue> key, const CellValue& before, const CellValue& after) {
  cells_->Add(static_cast<std::uint32_t>(table), row, static_cast<std::uint32_t>(column), run, key, before, after);
}

void ChangeListStore::NoteRow(int table, std::int64_t row, std::optional<std::string_view> before,
                              std::optional<std::string_view> after) {
  Statement& up = *store_->upsert;
  up.Reset();
  up.Bind(1, Value(table));
  up.Bind(2, Value(row));
  up.Bind(3, before ? Value(std::string(*before)) : Value());
  up.Bind(4, after ? Value(std::string(*after)) : Value());
  up.Run();
}

void ChangeListStore::ForgetRowsAfter(int table) {
  store_->db->Exec("UPDATE rows SET after = NULL WHERE tbl = " + std::to_string(table));
}

void ChangeListStore::AppendRow(std::string& out, const std::vector<std::string>& columns,
                                std::span<const CellValue> values) {
  out += '{';
  for (std::size_t i = 0; i < columns.size() && i < values.size(); ++i) {
    if (i) out += ',';
    AppendJsonString(out, columns[i].data(), static_cast<int>(columns[i].size()));
    out += ':';
    AppendJsonValue(out, values[i]);
  }
  out += '}';
}

void ChangeListStore::WriteList(const std::function<bool(std::int64_t run)>& undone, const ReadNow& readNow) {
  std::FILE* out = nullptr;
  if (!settings_.outputPath.empty()) {
    out = std::fopen(settings_.outputPath.c_str(), "wb");
    if (!out) throw DatabaseError("cannot write the change list " + settings_.outputPath + ": " + std::strerror(errno));
  }
  struct Closer {
    std::FILE*& f;
    ~Closer() {
      if (f) std::fclose(f);
    }
  } closer{out};

  counts_.assign(tables_.size(), TableChangeCount{});
  std::vector<std::map<int, std::int64_t>> columnCounts(tables_.size());
  for (std::size_t i = 0; i < tables_.size(); ++i) counts_[i].table = tables_[i].name;
  // Lines gather in LINE and go to the file a megabyte at a time.
  std::string line;
  auto emit = [&](bool all = false) {
    if (line.size() < (1u << 20) && !all) return;
    if (out && std::fwrite(line.data(), 1, line.size(), out) != line.size())
      throw DatabaseError("cannot write the change list " + settings_.outputPath + ": " + std::strerror(errno));
    line.clear();
  };

  std::int64_t lastRow = -1;
  std::uint32_t lastTable = ~0u;
  // The fixed parts of a line, made once per table and column: {"table":T,"row": and
  // ,"column":C,"old":
  std::vector<std::string> tableParts(tables_.size());
  auto tablePart = [&](std::size_t id) -> const std::string& {
    std::string& part = tableParts[id];
    if (part.empty()) {
      part = "{\"table\":";
      AppendJsonString(part, tables_[id].name.data(), static_cast<int>(tables_[id].name.size()));
      part += ",\"row\":";
    }
    return part;
  };
  std::vector<std::vector<std::string>> columnParts(tables_.size());
  cells_->Fold([&](const ChangeCellLog::Cell& cell) {
    // The logged new value may be one the database undid: the value there now is the
    // one the run left.
    const CellValue after = undone(cell.run) ? readNow(cell) : cell.after;
    if (cell.before == after) return;
    line += tablePart(cell.table);
    AppendJsonInteger(line, cell.row);
    if (!cell.key.empty()) {
      line += ",\"key\":";
      if (cell.key.size() > 1) line += '[';
      for (std::size_t k = 0; k < cell.key.size(); ++k) {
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
      const std::string name = ColumnName(static_cast<int>(cell.table), static_cast<int>(cell.column));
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
    if (cell.table != lastTable || cell.row != lastRow) ++counts_[cell.table].rows;
    lastTable = cell.table;
    lastRow = cell.row;
  });

  auto rows = store_->db->Prepare("SELECT tbl, row, before, after FROM rows WHERE before IS NOT after ORDER BY tbl, row");
  while (rows->Step()) {
    const auto id = static_cast<std::size_t>(rows->ColumnInteger(0));
    for (int side : {2, 3}) {
      const Value content = rows->Column(side);
      if (content.IsNull()) continue;
      line += tablePart(id);
      AppendJsonInteger(line, rows->ColumnInteger(1));
      line += side == 2 ? ",\"removed\":" : ",\"added\":";
      line += content.Text();
      line += "}\n";
      emit();
      ++(side == 2 ? counts_[id].removed : counts_[id].added);
    }
  }

  for (std::size_t i = 0; i < tables_.size(); ++i)
    for (const auto& [col, n] : columnCounts[i])
      counts_[i].columns.emplace_back(ColumnName(static_cast<int>(i), col), n);
  counts_.erase(std::remove_if(counts_.begin(), counts_.end(),
                               [](const TableChangeCount& t) { return t.columns.empty() && !t.removed && !t.added; }),
                counts_.end());
  std::sort(counts_.begin(), counts_.end(), [](const auto& a, const auto& b) { return a.table < b.table; });
  emit(/*all=*/true);
  if (out) {
    const int rc = std::fclose(out);
    out = nullptr;
    if (rc != 0)
      throw DatabaseError("cannot write the change list " + settings_.outputPath + ": " + std::strerror(errno));
  }
}

}  // namespace quorvane::db
