// LayerFixture: a small database of the shapes the datasets work on, and a connected
// Connection on it, for the data-access layer's tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "db/Connection.h"
#include "db/Table.h"
#include "tests/support/Fixture.h"

namespace quorvane::testing {

// Only the columns and indexes the layer's cases need.
inline const char* kLayerSchema = R"sql(
CREATE TABLE "Order" ("Order" INTEGER, "Code" INTEGER, "Shipped" DOUBLE, "Billed" DOUBLE,
                      "Lipat" CHAR(5), "Price" MONEY, "Due" DATE, "CommPaid" LOGICAL);
CREATE INDEX "Order_by_Order_Code" ON "Order" ("Order", "Code");
CREATE TABLE "Btran" ("ORDER" DOUBLE, "BOL" DOUBLE, "QUANTITY" DOUBLE,
                      "OutSourced" LOGICAL, "ForStock" LOGICAL, "FromStock" LOGICAL);
CREATE INDEX "Btran_by_Order" ON "Btran" ("ORDER");
CREATE TABLE "BlHead" ("BOL" DOUBLE, "SHIPPED" CHAR(5));
CREATE INDEX "BlHead_BOL" ON "BlHead" ("BOL");
CREATE TABLE "Customer" ("CODE" INTEGER, "Name" CHAR(20), "Stockstart" DATE);
CREATE INDEX "Customer_by_Code" ON "Customer" ("CODE");
CREATE TABLE "System" ("Serial" CHAR(25), "Company" CHAR(2));
)sql";

// A table definition with only the parts a case sets.
inline db::TableDef Def(std::string component, std::string table, std::string indexName,
                        std::vector<std::string> indexFields, std::vector<std::string> masterFields = {},
                        std::vector<std::string> columns = {}) {
  db::TableDef d;
  d.component = std::move(component);
  d.table = std::move(table);
  d.indexName = std::move(indexName);
  d.indexFields = std::move(indexFields);
  d.masterFields = std::move(masterFields);
  d.columns = std::move(columns);
  return d;
}

struct LayerDb {
  explicit LayerDb(const std::string& schema = kLayerSchema) : fx(schema), conn() {
    conn.SetDatabasePath(fx.Path());
    conn.Connect();
  }
  Fixture fx;
  db::Connection conn;
};

}  // namespace quorvane::testing
