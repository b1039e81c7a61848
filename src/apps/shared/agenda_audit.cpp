/*
 * Refuses a posted agenda at its first fault, the body's outer shape before the items of its list,
 * and reports the differences between two agenda items through the caller's writer.
 */
#include "apps/shared/agenda_audit.h"

#include "apps/shared/write_body.h"
#include "toolkit/m.h"
#include "toolkit/text_case.h"
#include "wefta/web_context.h"

namespace appshared {

std::string AgendaSaveFault(const wefta::JsonBodyTree& body) {
  if (std::string fault = WriteBodyFault(body, {{"SharedAgendaList", BodyType::ObjectList}}); !fault.empty()) return fault;
  static const std::vector<BodyKey> kItem = {
      {"BDId", BodyType::Text},        {"Name", BodyType::Text},
      {"RAG", BodyType::Text, false},  {"Leads", BodyType::List, false},
      {"SCId", BodyType::Text, false}, {"SCName", BodyType::Text, false},
      {"BusinessDriverName", BodyType::Text, false}, {"Seq", BodyType::Number, false},
      {"IsDeleted", BodyType::Flag, false}};
  // The key is matched in lower case, so a list posted as "sharedAgendaList" has its items checked
  // too; the loop goes on after a clean match, as two spellings of the key are two entries.
  for (const auto& e : body.Tree.AsM().Entries())
    if (toolkit::LowerText(e.key) == "sharedagendalist")
      if (std::string fault = ListItemsFault(e.value, "SharedAgendaList", kMaxAgendaItems, kItem); !fault.empty())
        return fault;
  return {};
}

std::string AgendaJoin(const std::vector<std::string>& texts) {
  std::string out;
  for (size_t i = 0; i < texts.size(); ++i) out += (i ? "," : "") + texts[i];
  return out;
}

int AuditAgendaItem(const AgendaAuditItem& before, const AgendaAuditItem& after, const AgendaAuditTexts& texts,
                    const AgendaAuditWriter& write) {
  int written = 0;
  // Every entry goes through here, so the count returned is the number of calls made to the
  // writer.
  auto entry = [&](const std::string& oldValue, const std::string& newValue) {
    write(texts.Module, texts.Action, texts.Label, oldValue, newValue);
    ++written;
  };
  if (after.Name != before.Name) entry(before.Name, after.Name);
  // Both sides are joined the same way, so two empty lists compare equal and write nothing.
  const std::string leads = AgendaJoin(after.Leads), oldLeads = AgendaJoin(before.Leads);
  if (leads != oldLeads) entry(oldLeads, leads);
  if (after.RAG != before.RAG) entry(before.RAG, after.RAG);
  return written;
}

}  // namespace appshared
