/*
 * Looks tables up through the backend's CatalogSource, temporary before permanent, and caches each
 * answer by folded name until Invalidate clears it.
 */
#include "db/Catalog.h"

#include <algorithm>
#include <cctype>

#include "db/CatalogSource.h"
#include "db/Database.h"

namespace quorvane::db {

const ColumnInfo* TableInfo::FindColumn(std::string_view column) const {
  for (const auto& c : columns)
    if (NamesEqual(c.name, column)) return &c;
  return nullptr;
}

const IndexInfo* TableInfo::FindIndex(std::string_view index) const {
  for (const auto& i : indexes)
    if (NamesEqual(i.name, index)) return &i;
  return nullptr;
}

const IndexInfo* TableInfo::FindIndexByFields(const std::vector<std::string>& fields) const {
  for (const auto& i : indexes) {
    // FIELDS must be a prefix of the index's columns: fields (A) match an index on (A, B), and the
    // first such index listed wins.
    if (i.columns.size() < fields.size()) continue;
    bool match = true;
    for (size_t k = 0; k < fields.size() && match; ++k) match = NamesEqual(i.columns[k], fields[k]);
    if (match) return &i;
  }
  return nullptr;
}

Catalog::Catalog(Database& db) : source_(db.MakeCatalogSource()) {}

Catalog::Catalog(std::unique_ptr<CatalogSource> source) : source_(std::move(source)) {}

Catalog::~Catalog() = default;

void Catalog::Invalidate() { cache_.clear(); }

const TableInfo* Catalog::FindTable(std::string_view name) {
  const std::string key = FoldName(name);
  if (auto it = cache_.find(key); it != cache_.end()) return it->second.get();
  std::optional<TableInfo> info = source_->Load(name, true);
  if (!info) info = source_->Load(name, false);
  // Marks each column that is in an index but not its last column: for an index on (A, B, C), A
  // and B are marked.
  if (info)
    for (const IndexInfo& index : info->indexes)
      for (std::size_t k = 0; k + 1 < index.columns.size(); ++k)
        for (ColumnInfo& c : info->columns)
          if (NamesEqual(c.name, index.columns[k])) c.leadsIndexColumns = true;
  // A missing table is cached as null, so later lookups of that name skip the source.
  auto& slot = cache_[key];
  if (info) slot = std::make_unique<TableInfo>(std::move(*info));
  return slot.get();
}

std::vector<std::string> Catalog::TableNames() { return source_->TableNames(); }

}  // namespace quorvane::db
