// ChangeList: what the run's change list (--changes FILE, and the dry run's counts)
// knows of this database: the natural key of each table the run writes, the tables it
// empties and fills again, and how the counts read in the summary.
#pragma once

#include <string>
#include <vector>

#include "db/ChangeRecorder.h"

namespace quorvane {

// The recorder's settings for a run: its store at STOREPATH, the list to OUTPUTPATH
// ("" for counts only).
db::ChangeListSettings RunChangeListSettings(const std::string& storePath, const std::string& outputPath);

// The summary's part on changes: for a dry run that nothing was written; per table
// the rows and per column the values that changed (or would change).
std::string FormatChangeCounts(const std::vector<db::TableChangeCount>& counts, bool dryRun);

}  // namespace quorvane
