// The sixteen dataset declarations against the schema: each opens on a database made
// from it, and a database without one of the bound columns is refused at the open.
#include <gtest/gtest.h>

#include "app/Datasets.h"
#include "db/Connection.h"
#include "db/DatabaseError.h"
#include "tests/support/Fixture.h"

namespace quorvane {
namespace {
using testing::Fixture;

TEST(Datasets, EveryDeclarationOpensOnTheSchema) {
  Fixture db;
  db::Connection connection;
  connection.SetDatabasePath(db.Path());
  connection.Connect();
  ASSERT_EQ(DatasetComponents().size(), 16u);
  for (const std::string& component : DatasetComponents()) {
    SCOPED_TRACE(component);
    db::Table table(connection, DatasetDefinition(component));
    EXPECT_NO_THROW(table.Open());
    EXPECT_TRUE(table.Eof());
  }
}

TEST(Datasets, AMissingBoundColumnIsRefusedAtTheOpen) {
  const struct {
    const char* component;
    const char* table;
    const char* column;
  } cases[] = {
      {"TblCustomer", "Customer", "Fax"},      // only bound
      {"TblOrder", "Order", "Totproduct"},     // written by the order pass
      {"BolTran", "Btran", "LONGDESC"},        // only bound, by a dataset with no master
      {"TblOrderExt", "OrderExt", "RPNote"},   // the last of a long list
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.column);
    Fixture db;
    db.Exec(std::string("ALTER TABLE \"") + c.table + "\" DROP COLUMN \"" + c.column + "\"");
    db::Connection connection;
    connection.SetDatabasePath(db.Path());
    connection.Connect();
    db::Table table(connection, DatasetDefinition(c.component));
    try {
      table.Open();
      ADD_FAILURE() << "opened without " << c.column;
    } catch (const db::DatabaseError& e) {
      EXPECT_NE(std::string(e.what()).find(c.component), std::string::npos) << e.what();
    }
  }
}

TEST(Datasets, AColumnOfAnotherKindIsRefusedAtTheOpen) {
  const struct {
    const char* component;
    const char* declared;  // the schema's declaration of the column
    const char* changed;   // the same column declared as another kind
  } cases[] = {
      {"TblOrder", "\"Lipat\"        CHAR(5)", "\"Lipat\"        DOUBLE"},
      {"TblOrder", "\"Quantity\"     DOUBLE", "\"Quantity\"     CHAR(10)"},
      {"TblSysOptions", "\"Plant\"         LOGICAL", "\"Plant\"         DATE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.changed);
    std::string schema = Fixture::SchemaText();
    const auto at = schema.find(c.declared);
    ASSERT_NE(at, std::string::npos) << "the schema no longer declares " << c.declared;
    schema.replace(at, std::string(c.declared).size(), c.changed);
    Fixture db(schema);
    db::Connection connection;
    connection.SetDatabasePath(db.Path());
    connection.Connect();
    db::Table table(connection, DatasetDefinition(c.component));
    EXPECT_THROW(table.Open(), db::DatabaseError);
  }
}

TEST(Datasets, UnknownComponentIsAnError) { EXPECT_THROW(DatasetDefinition("TblNothing"), db::DatabaseError); }

}  // namespace
}  // namespace quorvane
