// The road of rud-ev's read-only pipeline routes (the country snapshot's and the rollout map's): behind
// the failure guard the session gate (without an active login the failure envelope, nothing read), JSON
// output, the payload decoded into the route's request record (a decoding error is the failure answer),
// the pipeline built from it, run over a connection of its own on one collection and fetched whole, and
// the rows answered as Data of a success ResultInfo (shaped by the route when it wraps them). A failed
// connection, pipeline or fetch is the failure ResultInfo with the error's text, Total 0 and no data.
//
//   return PipelineRoute<MapParamNew>(*Base, k, "MasterTask", map::SummaryPipeline);
//   return PipelineRoute<MapParamwYear>(*Base, k, "MasterTask", map::WavesPipeline,
//                                       [](List rows) { return Value(List{Value(M{{"trainings", ...}})}); });
//
// Stateless; safe from any thread as the base is.
#pragma once

#include <functional>
#include <utility>

#include "apps/rud-ev/controllers/base/base_controller.h"
#include "toolkit/value.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

// What the route answers as Data for the fetched rows; the rows unchanged when empty.
using PipelineShape = std::function<toolkit::Value(toolkit::List rows)>;

// The part after the payload: connection, pipeline, fetch and answer.
toolkit::Value RunPipelineAnswer(const BaseController& base, const char* table, const toolkit::List& stages,
                                 const PipelineShape& shape = {});

// Who reads a pipeline route: every signed-in account, or only the accounts that hold a rud-ev role
// (any other gets "Access denied" after the session gate, and nothing is read).
enum class PipelineReaders { SignedIn, RudevUsers };

template <class Param, class Build>
toolkit::Value PipelineRoute(const BaseController& base, wefta::WebContext& k, const char* table, Build&& build,
                             const PipelineShape& shape = {}, PipelineReaders readers = PipelineReaders::SignedIn) {
  return base.AvoidPanic([&]() -> toolkit::Value {
    auto guard = base.LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    if (readers == PipelineReaders::RudevUsers && !base.IsUser(k)) return toolkit::Value(base.ErrorResultInfo(kAccessDenied));
    Param p;
    if (auto err = k.GetPayload(&p)) return toolkit::Value(base.ErrorResultInfo(err.Text()));
    return RunPipelineAnswer(base, table, build(p), shape);
  });
}

}  // namespace rudev::controllers
