// The activity grid translator lives in the shared library of the business applications; duv-ev's
// reports name it here.
#pragma once

#include "apps/shared/activity_grid.h"

namespace duvev::controllers::reports {

using appshared::reports::ActivityGridRequest;
using appshared::reports::AuditLogStoredKeys;
using appshared::reports::CheckGridFields;
using appshared::reports::DecodeActivityGridRequest;
using appshared::reports::ReadActivityGridRequest;
using appshared::reports::kDefaultGridTake;
using appshared::reports::kMaxGridTake;
using appshared::reports::FullNameRule;
using appshared::reports::GridCondition;
using appshared::reports::GridDateTime;
using appshared::reports::GridDialect;
using appshared::reports::GridEntry;
using appshared::reports::GridFilter;
using appshared::reports::GridSort;
using appshared::reports::ReportTitleCase;
using appshared::reports::SelectionFilters;
using appshared::reports::SelectionKeys;
using appshared::reports::SessionStoredKeys;
using appshared::reports::SortKeys;
using appshared::reports::TreeFilters;

}  // namespace duvev::controllers::reports
