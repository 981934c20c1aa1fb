// Datasets: the declarations of the run's sixteen table datasets.
//
// Each dataset is named by its component ("TblOrder", "bltran", ...) and declared by
// its table, its index (a tag or leading fields), its master fields and every column
// it binds. The master sources themselves are set by the window, which owns the
// datasets; TblInHead, TblOrdFinish and BolTran name master fields but have no master
// source, so they see their whole table.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db/Table.h"

namespace quorvane {

// The declaration of COMPONENT. Throws DatabaseError for an unknown name.
db::TableDef DatasetDefinition(std::string_view component);

// Every dataset component, in declaration order.
const std::vector<std::string>& DatasetComponents();

}  // namespace quorvane
