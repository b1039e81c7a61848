// The processing of uploaded metric values: one upload job per non-empty period cell of a row, applied
// to the staged record of its key (metric, country, period and FX) in "BusinessMetricsDataTemp"; the
// global roll-up into the seven region codes; the mirroring of the "na" values of numeric metrics into
// their "constant" and "respective" records; and two small list helpers of the package.
//
// Threads: the functions keep no state of their own; ProcessingSaveUpload is called by many workers at
// once, each with the shared map of staged records (guarded inside).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <set>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "apps/rud-ev/models/scorecard.h"
#include "apps/shared/string_lists.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/value.h"

namespace rudev::controllers {

class MetricUploadController;

// The seven region-level codes, in roll-up order.
const std::vector<std::string>& RollupRegionCodes();
// The twenty period names of an uploaded row, in processing order ("YTD", "Jan" ... "Dec", "Q1" ... "FY").
const std::vector<std::string>& UploadPeriodNames();

// The short period number of a year text and a period number: the two written together, a "0" between
// them when they would be shorter than six characters (2017 and 3 give 201703), read as a whole number.
int64_t UploadShortPeriodNumber(const std::string& yearText, int64_t period);
// The row key: metric, code, period name "-" year text and the FX word in upper case, joined by "|".
std::string UploadKeyId(const std::string& bmId, const std::string& code, const std::string& periodLabel,
                        const std::string& fxWord);
// The text up to the first blank (the whole text without one), in lower case.
std::string UploadFxWord(const std::string& fx);

// The staged records of one upload by KeyId, shared by the handler and its workers, and the hand-out
// order of the jobs of each key: a job applies only once the jobs of its key handed out before it are
// done, so that the jobs of one key meet the record as the job before saved it.
struct StagedRecordMap {
  std::mutex Lock;
  // One per key: a job counted off wakes only the workers waiting on its own key's turn, not every
  // worker of the upload.
  std::map<std::string, std::condition_variable> Turn;
  std::map<std::string, BusinessMetricsDataModel> Records;
  std::map<std::string, int64_t> Done;  // key to the number of its jobs applied so far
  std::set<std::string> Written;        // the keys this processing changed, stored as one unit at its end
  int64_t Failed = 0;                   // jobs that could not be applied
  std::string FirstError;
};

// One value to stage ("value", "SessionUsername", "monthString", "countryCode", "fx", "bmId", "year",
// "scenario", "uploadType", "reportingMonth") with its key and its place among the jobs of the key.
struct UploadJob {
  toolkit::M Job;
  const std::map<std::string, RegionModel>* RegionDataMap = nullptr;
  std::string KeyId;
  int64_t Turn = 0;
};

// Applies the job to the record of its key and saves it; on a failed save the map keeps what it held,
// the failure is counted and printed ("error metic upload (saving data) :"). The job is counted off
// (its key's turn passed on) in every case.
void ProcessingSaveUpload(MetricUploadController& c, const UploadJob& job, StagedRecordMap& existing);

// The names (the id where a metric has none) of the posted metrics whose definitions are not summed
// into region totals (no "IsRollUp"), each once in the order posted: the processing answer names them,
// since their region and GLOBAL views stay without figures.
std::vector<std::string> MetricsWithoutRollup(MetricUploadController& c, const toolkit::List& metrics);

// The global roll-up: for every roll-up metric, year, FX and period with staged rows, the sums of the
// rows of each major region into the seven region codes and "GLOBAL"; seven total rows saved unrounded,
// from one read of the staged rows, in units of a thousand rows. A unit that fails stores none of its
// rows; failures are printed and the roll-up goes on; the first one is the answer.
toolkit::Error ProcessingCalculateTotalandGlobal(MetricUploadController& c, const toolkit::List& metrics,
                                       const toolkit::List& countries, const toolkit::List& years,
                                       const toolkit::List& fxs, const toolkit::List& region,
                                       const std::string& sessionUsername);

// The roll-ups a processing owes, kept across a crash. The processing's unit stores, beside its staged
// values, one record of this table naming what the roll-ups need (metrics, countries, years, FX words,
// regions, the numeric metrics to mirror and the user); the record goes once both roll-ups and the "na"
// mirroring are done. A processing cut short after its unit (the process killed, a roll-up write
// failed) leaves it, and the next start runs that record's roll-ups again (FinishOwedRollups): the
// totals are sums of the staged country rows, so running them twice gives the same totals.
inline constexpr const char* kOwedRollupTable = "BusinessMetricsRollupOwed";

// The owed-roll-up record of a processing, with this process as its writer.
toolkit::M OwedRollupRecord(const toolkit::ObjectId& id, const toolkit::List& metrics, const toolkit::List& countries,
                            const toolkit::List& years, const toolkit::List& fxs, const toolkit::List& region,
                            const std::vector<std::string>& naMetrics, const std::string& user);

// Both roll-ups and the "na" mirroring of an owed-roll-up record, under the application's roll-up lock,
// then the record removed. The error's text says which step failed ("The region totals could not be
// calculated: ...", "The na values could not be mirrored: ..."); the record then stays.
toolkit::Error RunOwedRollups(MetricUploadController& c, const toolkit::M& owed);

// The start-up step: runs the roll-ups of every owed-roll-up record whose writer no longer runs (one of
// another host once it is an hour old); gives the number finished. The first failure ends the step.
std::pair<int, toolkit::Error> FinishOwedRollups(MetricUploadController& c);

// The "na" values of the numeric metrics of the years copied into their "constant" and "respective"
// records, or twins of the "na" records made when a metric has none of those in a year. Each year is a
// text holding a decimal whole number; any other entry (a JSON number included) ends the mapping with
// an error, the years before it mapped. The writes of one metric and year are one unit: a failure or a
// kill leaves that metric's year as it was, and a second run gives what one whole run gives.
toolkit::Error MapNANumericData(MetricUploadController& c, const std::vector<std::string>& metrics,
                                const toolkit::List& years);

// The country map of the staged records: "GLOBAL" (all four fields "GLOBAL"), then each region record
// under its country code, a later record replacing an earlier one of the same code.
std::map<std::string, RegionModel> StagingCountryMap(std::vector<RegionModel> regions);

// The values a mirrored staged row takes from its counterpart: actual, budget, forecast, latest month
// and the created and updated stamps; the row keeps its other fields.
void TakeStagedValues(BusinessMetricsDataModel& row, const BusinessMetricsDataModel& from);

// A staged row's key with its FX part (the text after the last "|") replaced by `to` when that part is
// one of `from`; otherwise the key unchanged. A key without "|" is all FX part when `bareKeyIsPart`
// (the upload's NA mirror), and is kept as it is otherwise (the validation grid's save).
std::string WithFxPart(const std::string& key, const std::vector<std::string>& from, const std::string& to,
                       bool bareKeyIsPart);

// True when the text equals an element of the list (the shared test).
using appshared::stringInSlice;
// The list without the repeats of a text after its first occurrence, in order.
std::vector<std::string> removeDuplicates(const std::vector<std::string>& list);

}  // namespace rudev::controllers
