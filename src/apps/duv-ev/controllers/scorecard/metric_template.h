// The metric workbook templates: the owner and finance templates that the metric upload reads back, and
// the older single-metric template. The pieces here are plain functions; the routes are
// GetBMFileTemplateMultiple and GetBMFileTemplate of ScorecardController. Safe from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "apps/shared/metric_templates.h"

namespace duvev::controllers {
class BaseController;
}

namespace duvev::controllers::scorecard {

// The rows, labels, formats and name cleaning of the templates are the business applications' shared
// ones (apps/shared/metric_templates.h); duv-ev labels letter-valued metrics "Alphabetical".
using appshared::CellNumberFormat;
using appshared::DecimalLabel;
using appshared::GeographyRows;
using appshared::SpaceMap;
using appshared::TemplateGeography;
using appshared::TemplateRow;
inline std::string TypeLabel(const std::string& metricType) { return appshared::TypeLabel(metricType, true); }

// Metric id -> MetricType / DecimalFormat of the key metrics of the year's categories (the collection
// without year for year 0); empty when the store cannot be read.
std::map<std::string, std::string> loadMasterBusinessL1Type(const BaseController& base, const std::string& key,
                                                            int64_t year);
std::map<std::string, std::string> loadMasterBusinessL1DecimalType(const BaseController& base,
                                                                   const std::string& key, int64_t year);

// What follows the last "/assets/" of the folder; empty when it holds none.
std::string AssetsPathOf(const std::string& folder);

}  // namespace duvev::controllers::scorecard
